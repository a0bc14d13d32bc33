#pragma once

#include <QAction>
#include <QPushButton>
#include <QTabWidget>

#include "app/main_window.h"

// The shell window's own widgets, found by their object names.
namespace shell_parts {

inline QTabWidget* tabs_of(const app::MainWindow& window) {
    return window.findChild<QTabWidget*>(QStringLiteral("tabs"), Qt::FindDirectChildrenOnly);
}

// name: "new_btn", "project_btn", "settings_btn" or "help_btn".
inline QPushButton* corner_button(const app::MainWindow& window, const char* name) {
    QWidget* corner = tabs_of(window)->cornerWidget(Qt::TopRightCorner);
    return corner ? corner->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

// 新規 (Ctrl+N).
inline QAction* new_action(const app::MainWindow& window) {
    return window.findChild<QAction*>(QStringLiteral("act_new"), Qt::FindDirectChildrenOnly);
}

}  // namespace shell_parts
