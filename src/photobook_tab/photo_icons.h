#pragma once

#include <QPixmap>
#include <QSize>

namespace photobook_tab {

// A thumbnail with its number badge, on a canvas of the landscape thumbnail's shape with
// the picture centred: the grid sizes every item like the first, and a narrow portrait
// icon in front would cut every landscape one after it. scale (1 to 4) grows the badge;
// a number of 0 draws none.
QPixmap numbered_icon(const QPixmap& base, int number, double scale);

// The icon of a page-view item: base scaled down once to the box the grid draws it in
// (logical pixels, times pixel_ratio device pixels), badged so that the badge looks as
// large as in thumbnail view.
QPixmap numbered_page_icon(const QPixmap& base, int number, const QSize& box, qreal pixel_ratio);

// The icon with the mark of a photo that carries an electronic blackboard drawn into its
// top right corner; scale as for the badge.
QPixmap with_blackboard_mark(const QPixmap& icon, double scale);

// The icon with the marks of the delivery flags a photo has, 代表 and 頻度, side by side in
// its bottom left corner; the icon itself when it has neither. scale as for the badge.
QPixmap with_delivery_marks(const QPixmap& icon, bool representative, bool frequency,
                            double scale);

}  // namespace photobook_tab
