#pragma once

#include <QString>

class QGuiApplication;
class QApplication;
class QPalette;

namespace theme {

inline constexpr const char* ACCENT = "#228c5a";
inline constexpr const char* ACCENT_HOVER = "#2aa268";
inline constexpr const char* ACCENT_PRESSED = "#186b45";
inline constexpr const char* ACCENT_TEXT_LIGHT = "#1b7049";
inline constexpr const char* ACCENT_TEXT_DARK = "#57c98d";
inline constexpr const char* DANGER = "#c62828";
inline constexpr const char* DANGER_HOVER = "#d64040";
inline constexpr const char* DANGER_PRESSED = "#a01c1c";
inline constexpr const char* DANGER_TEXT_LIGHT = "#c62828";
inline constexpr const char* DANGER_TEXT_DARK = "#ef6b6b";

// The colours that depend on the scheme's background.
struct Colors {
    QString border;
    QString border_soft;
    QString surface;
    QString surface_hi;
    QString surface_hover;
    QString bar;
    QString text;
    QString text_dim;
    QString head;
};

Colors scheme_colors(bool dark);

// Whether the system runs a dark colour scheme; without an answer from the platform,
// a window background darker than the middle counts as dark.
bool is_dark(const QGuiApplication& app);
bool is_dark_palette(const QPalette& palette);

QString stylesheet(bool dark);

// For the one button of a tab's main, safe action, and of an irreversible one.
QString primary_button();
QString danger_button();

// Sets stylesheet(is_dark(app)) on the application, once at start-up.
void apply(QApplication& app);

}  // namespace theme
