#include "renamer/main_window.h"

#include <QStatusBar>

#include "settings_store/app_settings.h"
#include "settings_store/rename_keys.h"

namespace renamer {

QString dup_suffix(const QString& style, int n) {
    for (const settings_store::DupStyle& s : settings_store::DUP_STYLES) {
        if (style == QLatin1String(s.key)) {
            return QString::fromUtf8(s.suffix).replace(QStringLiteral("{n}"), QString::number(n));
        }
    }
    return QStringLiteral("_%1").arg(n);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    settings = settings_store::app_settings();
    dup_style = settings_store::read_dup_style(*settings);
    dup_start = settings_store::read_dup_start(*settings);
    words = settings_store::read_list(*settings, QStringLiteral("words"));
    name_history = settings_store::read_list(*settings, QStringLiteral("name_history"));
    dir_history = settings_store::read_list(*settings, QStringLiteral("dir_history"));
    _build_ui();
    _connect_keys();
}

}  // namespace renamer
