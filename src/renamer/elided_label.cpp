/*
 * Keeps the full text apart from the shown text. Every change of text, hint or size reruns
 * relayout, which middle-elides each line to the current width and picks the tool tip.
 */
#include "renamer/elided_label.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace renamer {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // An ignored horizontal policy lets layouts make the label narrower than its hint; the
    // vertical policy stays as it was.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    set_full_text(text);
}

void ElidedLabel::set_full_text(const QString& text) {
    full_ = text;
    relayout();
}

void ElidedLabel::set_hint(const QString& hint) {
    hint_ = hint;
    relayout();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize size = QLabel::minimumSizeHint();
    return {0, size.height()};
}

QSize ElidedLabel::sizeHint() const {
    const QSize size = QLabel::sizeHint();
    // The width asked for is capped at 200 pixels, whatever the text.
    return {std::min(size.width(), 200), size.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLabel::relayout() {
    // Clamped at 0 so a widget narrower than its margins still elides to nothing.
    const int width = std::max(0, contentsRect().width() - 2 * margin());
    const QFontMetrics metrics(font());
    QStringList lines = full_.split(u'\n');
    bool cut = false;
    for (QString& line : lines) {
        const QString shortened = metrics.elidedText(line, Qt::ElideMiddle, width);
        cut = cut || shortened != line;
        line = shortened;
    }
    QLabel::setText(lines.join(u'\n'));
    setToolTip(cut ? full_ : hint_);
}

}  // namespace renamer
