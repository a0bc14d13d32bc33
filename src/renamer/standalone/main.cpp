#include <QApplication>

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
    window.show();
    return application.exec();
}
