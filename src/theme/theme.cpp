/*
 * Builds the application's Qt style sheet for a light or dark scheme, plus the extra sheets for
 * accent and danger buttons. is_dark picks the scheme, scheme_colors supplies the colours that
 * depend on it, and stylesheet merges them with the fixed accent and danger colours from theme.h
 * into one sheet; apply sets that sheet on the application. The functions hold no state.
 */
#include "theme/theme.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleHints>

namespace theme {

Colors scheme_colors(bool dark) {
    // The values fill Colors in field order: border, border_soft, surface, surface_hi,
    // surface_hover, bar, text, text_dim, head.
    if (dark) {
        return {"#4a4a4a", "#3a3a3a", "#2b2b2b", "#353535", "#424242",
                "#282828", "#e6e6e6", "#9a9a9a", "#323232"};
    }
    return {"#c4c4c4", "#e0e0e0", "#ffffff", "#f6f6f6", "#e8e8e8",
            "#eef1ef", "#202020", "#6b6b6b", "#f0f0f0"};
}

bool is_dark_palette(const QPalette& palette) {
    // QColor lightness runs from 0 to 255, so a value below 128 means the darker half.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool is_dark(const QGuiApplication& app) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Only Dark and Light are taken from the platform; an unknown scheme, and any Qt older than
    // 6.5, fall back to the palette's window colour.
    switch (app.styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return true;
        case Qt::ColorScheme::Light:
            return false;
        default:
            break;
    }
#endif
    return is_dark_palette(app.palette());
}

QString stylesheet(bool dark) {
    const Colors c = scheme_colors(dark);
    const QString accent = QString::fromLatin1(ACCENT);
    const QString danger = QString::fromLatin1(DANGER);
    const QString accent_text = QString::fromLatin1(dark ? ACCENT_TEXT_DARK : ACCENT_TEXT_LIGHT);
    // The first arg call fills %1 to %9 in the order border, border_soft, surface_hi,
    // surface_hover, surface, bar, text, text_dim, head, which differs from the field order; the
    // second fills the lowest placeholders left, so %10 is the accent, %11 danger, %12 accent text
    // and %13 danger text. The first tab's selected style thus uses the danger colours while the
    // other tabs use the accent.
    const QString danger_text = QString::fromLatin1(dark ? DANGER_TEXT_DARK : DANGER_TEXT_LIGHT);

    // Spin boxes get no rule: padding squashes their arrows. The combo's drop-down gets
    // a width only, since a border there stops Windows from drawing its native arrow.
    return QStringLiteral(
               "QWidget { font-size: 9pt; }\n"
               "QPushButton { background: %3; border: 1px solid %1; border-radius: 5px;"
               " padding: 5px 12px; min-height: 18px; }\n"
               "QPushButton:hover { background: %4; border-color: %10; }\n"
               "QPushButton:pressed { background: %2; }\n"
               "QPushButton:disabled { color: %8; border-color: %2; }\n"
               "QPushButton::menu-indicator { subcontrol-origin: padding;"
               " subcontrol-position: right center; right: 6px; }\n"
               "QLineEdit, QPlainTextEdit, QComboBox { background: %5; border: 1px solid %1;"
               " border-radius: 5px; padding: 4px 7px; selection-background-color: %10;"
               " selection-color: white; }\n"
               "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus"
               " { border: 1px solid %10; }\n"
               "QLineEdit:disabled, QComboBox:disabled { color: %8; }\n"
               "QComboBox::drop-down { width: 20px; }\n"
               "QTabBar { background: %6; }\n"
               "QTabBar::tab { background: transparent; color: %8; padding: 9px 26px; margin: 0;"
               " border: none; border-bottom: 3px solid transparent; font-size: 10pt; }\n"
               "QTabBar::tab:selected { color: %12; border-bottom: 3px solid %10;"
               " font-weight: bold; }\n"
               "QTabBar::tab:first:selected { color: %13; border-bottom: 3px solid %11; }\n"
               "QTabBar::tab:last:selected { color: %12; border-bottom: 3px solid %10; }\n"
               "QTabBar::tab:hover:!selected { color: %7; background: %4; }\n"
               "QTabWidget::pane { border: none; }\n"
               "QHeaderView::section { background: %9; border: none;"
               " border-right: 1px solid %2; border-bottom: 1px solid %2; padding: 5px 6px;"
               " font-weight: bold; }\n"
               "QTableWidget, QListWidget, QTreeWidget { border: 1px solid %2;"
               " border-radius: 5px; }\n"
               "QGroupBox { border: 1px solid %2; border-radius: 6px; margin-top: 10px;"
               " padding-top: 8px; }\n"
               "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px;"
               " font-weight: bold; color: %12; }\n"
               "QToolBar { background: %6; border: none; border-bottom: 1px solid %2;"
               " padding: 5px 6px; spacing: 3px; }\n"
               "QToolBar QToolButton { padding: 6px 11px; border: 1px solid transparent;"
               " border-radius: 6px; }\n"
               "QToolBar QToolButton:hover { background: %4; border-color: %1; }\n"
               "QToolBar QToolButton:pressed { background: %2; }\n"
               "QToolBar::separator { background: %2; width: 1px; margin: 4px 7px; }\n"
               "QProgressBar { border: 1px solid %2; border-radius: 5px; text-align: center;"
               " height: 16px; }\n"
               "QProgressBar::chunk { background: %10; border-radius: 4px; }\n"
               "QSplitter::handle { background: %2; }\n"
               "QSplitter::handle:horizontal { width: 3px; }\n")
        .arg(c.border, c.border_soft, c.surface_hi, c.surface_hover, c.surface, c.bar, c.text,
             c.text_dim, c.head)
        .arg(accent, danger, accent_text, danger_text);
}

namespace {

QString action_button(const char* normal, const char* hover, const char* pressed, int padding_x) {
    // Placeholders %1 to %3 take the three colours and %4 the horizontal padding in pixels, so
    // primary_button gives "padding: 5px 22px". Disabled buttons get fixed colours whatever the
    // scheme.
    return QStringLiteral(
               "QPushButton { background: %1; color: white; font-weight: bold;"
               " padding: 5px %4px; border: none; border-radius: 5px; }\n"
               "QPushButton:hover { background: %2; }\n"
               "QPushButton:pressed { background: %3; }\n"
               "QPushButton:disabled { background: #9e9e9e; color: #efefef; }\n")
        .arg(QString::fromLatin1(normal), QString::fromLatin1(hover), QString::fromLatin1(pressed))
        .arg(padding_x);
}

}  // namespace

QString primary_button() {
    return action_button(ACCENT, ACCENT_HOVER, ACCENT_PRESSED, 22);
}

QString danger_button() {
    return action_button(DANGER, DANGER_HOVER, DANGER_PRESSED, 18);
}

void apply(QApplication& app) {
    // The scheme is read once here; a later change of the system scheme does not restyle the
    // application unless apply runs again.
    app.setStyleSheet(stylesheet(is_dark(app)));
}

}  // namespace theme
