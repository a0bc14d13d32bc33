#include <QApplication>
#include <QIcon>

#include "app/main_window.h"
#include "theme/theme.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QString::fromUtf8(app::APP_TITLE));
    application.setApplicationDisplayName(QString::fromUtf8(app::APP_TITLE));
    if (const std::optional<QString> icon = app::icon_path()) {
        application.setWindowIcon(QIcon(*icon));
    }
    theme::apply(application);

    app::MainWindow window;
    window.show();
    return application.exec();
}
