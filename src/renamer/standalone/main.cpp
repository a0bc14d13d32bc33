/*
 * Runs the rename window as a program on its own: a Qt application with Japanese Qt texts and the
 * theme, one settings store, and the main window built on that store.
 */
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "renamer/main_window.h"
#include "settings_store/settings.h"
#include "theme/qt_texts.h"
#include "theme/theme.h"

// The rename tab on its own, without projects or the photobook.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("ファイル名の整理"));
    application.setApplicationDisplayName(QStringLiteral("ファイル名の整理"));
    theme::install_japanese_qt_texts(application);
    theme::apply(application);

    settings_store::Settings settings;
    renamer::MainWindow window(settings);
    const auto tell = [&window](const QString& message) {
        QMessageBox::warning(&window, QStringLiteral("設定"), message);
    };
    // From here on, a settings failure shows as a warning dialog over the window.
    settings.set_failure_handler(tell);
    window.show();
    if (const QStringList warnings = settings.start_warnings(); !warnings.isEmpty()) {
        // A zero timer shows the start warnings as one dialog only once the event loop runs, after
        // the window is shown.
        QTimer::singleShot(0, &window,
                           [tell, warnings] { tell(warnings.join(QStringLiteral("\n\n"))); });
    }
    return application.exec();
}
