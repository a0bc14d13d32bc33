#include <QApplication>
#include <QIcon>

#include "app/main_window.h"
#include "base/malloc_arenas.h"
#include "theme/qt_texts.h"
#include "theme/theme.h"

int main(int argc, char** argv) {
    base::limit_malloc_arenas();
    QApplication application(argc, argv);
    // The display name is the application name all the same. Setting it explicitly would
    // make Qt append it to every window title ("カナミル － a — カナミル", and on Windows
    // "プロジェクトを開く - カナミル"), so the titles would no longer read as they should.
    application.setApplicationName(QString::fromUtf8(app::APP_TITLE));
    if (const std::optional<QString> icon = app::icon_path()) {
        application.setWindowIcon(QIcon(*icon));
    }
    theme::install_japanese_qt_texts(application);
    theme::apply(application);

    app::MainWindow window;
    window.show();
    return application.exec();
}
