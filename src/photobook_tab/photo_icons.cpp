/*
 * Draws the grid's item icons. A thumbnail is centred on a transparent canvas and gets a red
 * number badge; copies of such icons then get a green blackboard mark at the top right and gold or
 * blue delivery marks along the bottom left. Every size is given for scale 1 and multiplied by
 * scale, which is clamped to 1 to 4. numbered_page_icon passes the device pixel ratio as that
 * scale and then tags the icon with the ratio, so marks drawn on it afterwards at scale 1 land in
 * logical pixels.
 */
#include "photobook_tab/photo_icons.h"

#include <QPainter>
#include <algorithm>

#include "photobook_tab/page_layout.h"

namespace photobook_tab {

QPixmap numbered_icon(const QPixmap& base, int number, double scale) {
    scale = std::clamp(scale, 1.0, 4.0);
    // A null base keeps its own empty size. Otherwise the thumbnail shape is grown until it covers
    // base in both directions, so base never overflows: a base narrower than that shape gets extra
    // width, and a flatter one gets extra height.
    const QSize canvas =
        base.isNull() ? base.size()
                      : QSize(THUMB_W, THUMB_H).scaled(base.size(), Qt::KeepAspectRatioByExpanding);
    // Centres base; the margin is zero on the side where the canvas matched base.
    const QPoint at((canvas.width() - base.width()) / 2, (canvas.height() - base.height()) / 2);
    QPixmap copy(canvas);
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(at, base);
    if (number <= 0) {
        painter.end();
        return copy;  // a photo left out of the book has no place in it
    }
    const QString digits = QString::number(number);
    const int height = int(26 * scale);
    // The badge widens with the digit count but is never narrower than it is tall. At scale 1, "5"
    // gives max(26, 25) = 26, a square, and "12" gives 36 × 26.
    const int width = std::max(height, int((14 + 11 * digits.size()) * scale));
    const int offset = int(4 * scale);
    // Offset from the picture's top left corner, not the canvas's, so the badge stays on the photo
    // when margins pad it.
    const QRectF badge(at.x() + offset, at.y() + offset, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(211, 47, 47, 225));
    painter.drawRoundedRect(badge, 6 * scale, 6 * scale);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(std::max(6, int(12 * scale)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, digits);
    painter.end();
    return copy;
}

QPixmap numbered_page_icon(const QPixmap& base, int number, const QSize& box, qreal pixel_ratio) {
    // Ratios below 1 count as 1. A 200×150 box at ratio 2 gives a 400×300 device box: a 4000×3000
    // base shrinks to 400×300, and a base already within the box is kept as it is.
    pixel_ratio = std::max<qreal>(1.0, pixel_ratio);
    const QSize device(int(box.width() * pixel_ratio), int(box.height() * pixel_ratio));
    QPixmap picture = base;
    if (!base.isNull() && device.width() > 0 && device.height() > 0 &&
        (base.width() > device.width() || base.height() > device.height())) {
        picture = base.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Passing the ratio as scale draws the badge in device pixels, and tagging the result with the
    // ratio shows it back at logical size: a 52-pixel badge at ratio 2 reads as 26, as in
    // thumbnail view.
    QPixmap icon = numbered_icon(picture, number, pixel_ratio);
    icon.setDevicePixelRatio(pixel_ratio);
    return icon;
}

QPixmap with_blackboard_mark(const QPixmap& icon, double scale) {
    if (icon.isNull()) {
        return icon;
    }
    scale = std::clamp(scale, 1.0, 4.0);
    QPixmap copy = icon;
    const qreal ratio = copy.devicePixelRatio();
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    // The blackboard's own green with a chalk-white rim, so that it reads as one at a glance
    // and never as the red number badge.
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(std::max(6, int(8 * scale)));
    painter.setFont(font);
    const QString text = QStringLiteral("黒板");
    const int pad = int(4 * scale);
    // Width is the measured advance of the text in the bold font, plus padding on each side.
    const int width = painter.fontMetrics().horizontalAdvance(text) + 2 * pad;
    const int height = int(20 * scale);
    // Painting on a pixmap that carries a pixel ratio uses logical coordinates, so the right edge
    // is the pixel width divided by the ratio.
    const qreal logical_width = copy.width() / ratio;
    const QRectF mark(logical_width - width - int(4 * scale), int(4 * scale), width, height);
    painter.setPen(QPen(QColor(240, 240, 232), std::max(1.0, scale)));
    painter.setBrush(QColor(32, 84, 56, 235));
    painter.drawRoundedRect(mark, 4 * scale, 4 * scale);
    painter.setPen(QColor(240, 240, 232));
    painter.drawText(mark, Qt::AlignCenter, text);
    painter.end();
    return copy;
}

QPixmap with_delivery_marks(const QPixmap& icon, bool representative, bool frequency,
                            double scale) {
    // A null icon, or one with neither flag, comes back as it is, unpainted.
    if (icon.isNull() || (!representative && !frequency)) {
        return icon;
    }
    scale = std::clamp(scale, 1.0, 4.0);
    QPixmap copy = icon;
    const qreal ratio = copy.devicePixelRatio();
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(std::max(6, int(8 * scale)));
    painter.setFont(font);
    const int pad = int(4 * scale);
    const int height = int(20 * scale);
    qreal x = int(4 * scale);
    // All marks share one row near the logical bottom edge and are laid out from left to right
    // starting at x.
    const qreal y = copy.height() / ratio - height - int(4 * scale);
    // Colours of their own, away from the red number and the blackboard's green: gold for
    // the photo that stands for its kind, blue for the one the client asked for.
    const struct {
        bool on;
        const char* text;
        QColor fill;
    } marks[] = {
        {representative, "代表", QColor(196, 140, 0, 235)},
        {frequency, "頻度", QColor(30, 96, 180, 235)},
    };
    // Only the flags that are set are drawn, in array order, so a frequency mark alone starts at
    // the left edge. Each mark advances x by its width plus a gap of 3 at scale 1.
    for (const auto& m : marks) {
        if (!m.on) {
            continue;
        }
        const QString text = QString::fromUtf8(m.text);
        const int width = painter.fontMetrics().horizontalAdvance(text) + 2 * pad;
        const QRectF mark(x, y, width, height);
        painter.setPen(QPen(Qt::white, std::max(1.0, scale)));
        painter.setBrush(m.fill);
        painter.drawRoundedRect(mark, 4 * scale, 4 * scale);
        painter.setPen(Qt::white);
        painter.drawText(mark, Qt::AlignCenter, text);
        x += width + int(3 * scale);
    }
    painter.end();
    return copy;
}

}  // namespace photobook_tab
