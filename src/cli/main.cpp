#include <QGuiApplication>
#include <iostream>

#include "cli/command_line.h"

#include "base/windows_api.h"

int main(int argc, char** argv) {
#ifndef _WIN32
    // The PDF needs fonts, which come with a GUI application; the command line shows no
    // window and must run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QGuiApplication app(argc, argv);
#ifdef _WIN32
    // The messages are Japanese UTF-8; the console shows them only in the UTF-8 code page.
    SetConsoleOutputCP(CP_UTF8);
#endif
    return photobook_cli::run_command_line(QGuiApplication::arguments(), std::cout);
}
