#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "cli/command_line.h"

#include "base/malloc_arenas.h"
#include "base/windows_api.h"

namespace {

// Only the PDF needs fonts, which come with a GUI application and its platform plugin; a
// workbook alone is made by a plain application that needs neither a display nor a plugin.
bool wants_pdf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--") {
            return false;
        }
        if (arg == "--pdf") {
            return true;
        }
    }
    return false;
}

QtMessageHandler qt_handler = nullptr;

// Qt tells on standard error that it made a runtime folder of its own whenever the session
// has none, as under cron, ssh or a service: no news for a script reading this program's
// lines. Every other message of Qt still reaches standard error.
void without_runtime_notice(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (qt_handler) {
        qt_handler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n",
                     qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
}

int run(const QStringList& arguments) {
#ifdef _WIN32
    // The messages are Japanese UTF-8; the console shows them only in the UTF-8 code page.
    SetConsoleOutputCP(CP_UTF8);
#endif
    return photobook_cli::run_command_line(arguments, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    base::limit_malloc_arenas();
    if (!wants_pdf(argc, argv)) {
        QCoreApplication app(argc, argv);
        return run(QCoreApplication::arguments());
    }
#ifndef _WIN32
    // The command line shows no window and must run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    qt_handler = qInstallMessageHandler(without_runtime_notice);
    QGuiApplication app(argc, argv);
    return run(QGuiApplication::arguments());
}
