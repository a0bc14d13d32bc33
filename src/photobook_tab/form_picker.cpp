/*
 * Offers the choice of a row's form (a kind number) as a combo box whose drop-down is a popup of
 * cards, each sketching one page of that form. KindCombo::showPopup gathers the kind numbers from
 * its items, builds a FormPopup with one FormCard per kind and places it under itself. A card
 * click, or Enter on the keyboard highlight, emits picked, which the combo turns into its current
 * index before the popup closes. form_shape supplies each card's columns and rows, and
 * draw_form_page paints the miniature. KindCell wraps the combo with margins and forwards its data
 * calls to it.
 */
#include "photobook_tab/form_picker.h"

#include <QEnterEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>
#include <QVBoxLayout>
#include <algorithm>

#include "core/photos.h"
#include "photobook_tab/photo_grid.h"
#include "theme/theme.h"

namespace photobook_tab {

namespace {

// A translucent fill shown behind the border of a hovered or keyboard-highlighted card.
const QColor HOVER_FILL(102, 187, 106, 40);

}  // namespace

std::pair<int, int> form_shape(const FormShapes& shapes, int kind) {
    const auto it = shapes.find(kind);
    if (it != shapes.end()) {
        return it->second;
    }
    // A kind missing from shapes becomes one column of kind rows: kind 6 with no entry gives {1,
    // 6}, six frames stacked downwards.
    return {1, kind};
}

void draw_form_page(QPainter& painter, const QRect& rect, int cols, int rows) {
    // Saved and restored so the caller's pen, brush and render hints survive the sketch.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(FORM_EDGE), 1));
    painter.setBrush(QColor(FORM_PAPER));
    painter.drawRect(rect);

    // Example: a 60 px wide rect gives a 48 px wide inner area; the 4 px bar at its top stands for
    // the heading line, and the grid starts 10 px below the inner top.
    const QRect inner = rect.adjusted(6, 6, -6, -6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(FORM_TEXT_LINE));
    painter.drawRect(QRect(inner.left(), inner.top(), inner.width(), 4));

    const int top = inner.top() + 10;
    const double area_h = inner.bottom() - top;
    // max(1, ...) keeps a zero count from dividing by zero; with zero rows or columns the loops
    // draw nothing.
    const double cell_h = area_h / std::max(1, rows);
    const double cell_w = double(inner.width()) / std::max(1, cols);
    const QPen frame_pen(QColor(FORM_FRAME_EDGE), 1);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            // Each cell's position is truncated from the exact double step, so rounding does not
            // add up along a row; frames are 3 px short of their cell to leave a gap.
            const int x = static_cast<int>(inner.left() + j * cell_w);
            const int y = static_cast<int>(top + i * cell_h);
            const int w = static_cast<int>(cell_w - 3);
            const int h = static_cast<int>(cell_h - 3);
            // The photo frame keeps at least 4 px of height, with 5 px under it for the short
            // caption line at 70% of the width.
            const int photo_h = std::max(4, h - 5);
            painter.setPen(frame_pen);
            painter.setBrush(QColor(FORM_FRAME));
            painter.drawRect(QRect(x, y, w, photo_h));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(FORM_TEXT_LINE));
            painter.drawRect(QRect(x, y + photo_h + 2, static_cast<int>(w * 0.7), 2));
        }
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------

FormCard::FormCard(int kind, int cols, int rows, bool chosen, QWidget* parent)
    : QWidget(parent), _kind(kind), _cols(cols), _rows(rows), _chosen(chosen) {
    // Fixed size keeps every card in the popup's row the same.
    setFixedSize(CARD_W, CARD_H);
    setToolTip(QStringLiteral("1ページに %1 枚並べます(横 %2 枚 × %3 段)")
                   .arg(QString::number(kind), QString::number(cols), QString::number(rows)));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void FormCard::set_hover(bool on) {
    // Repaints only when the state really changes.
    if (_hover != on) {
        _hover = on;
        update();
    }
}

void FormCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chosen card keeps its border without a fill; hovering adds the fill.
    if (_chosen || _hover) {
        painter.setPen(QPen(QColor(SELECT_BORDER), 2));
        painter.setBrush(_hover ? QBrush(HOVER_FILL) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(QRectF(rect().adjusted(1, 1, -2, -2)), 6, 6);
    }
    // The page sketch is centred across the card, 10 px from its top; both text lines below are
    // placed from its bottom edge.
    const QRect sketch((width() - PAGE_W) / 2, 10, PAGE_W, PAGE_H);
    draw_form_page(painter, sketch, _cols, _rows);

    QFont font = this->font();
    font.setBold(_chosen);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(0, sketch.bottom() + 6, width(), 20), Qt::AlignCenter,
                     photobook_core::kind_label(_kind));
    painter.setFont(this->font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(
        QRect(0, sketch.bottom() + 24, width(), 18), Qt::AlignCenter,
        QStringLiteral("横%1 × %2段").arg(QString::number(_cols), QString::number(_rows)));
}

void FormCard::enterEvent(QEnterEvent* event) {
    set_hover(true);
    QWidget::enterEvent(event);
}

void FormCard::leaveEvent(QEvent* event) {
    set_hover(false);
    QWidget::leaveEvent(event);
}

void FormCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press that slides off the card before the release picks nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT picked(_kind);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------

FormPopup::FormPopup(const std::vector<int>& kinds, const FormShapes& shapes, int current,
                     QWidget* parent)
    : QWidget(parent, Qt::Popup) {
    // The popup deletes itself on every close, whether by a pick, Escape or a click outside, so
    // each opening builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    // Focus is needed for the arrow, Enter and Escape keys to reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Style sheets name classes with their namespace ("::" written "--").
    const QString own_class = QString::fromLatin1(metaObject()->className()).replace("::", "--");
    // Example: a class name "photobook_tab::FormPopup" becomes "photobook_tab--FormPopup", so the
    // selector matches this widget's own class.
    setStyleSheet(QStringLiteral("FormPopup{border:1px solid palette(mid); border-radius:6px;}")
                      .replace(QStringLiteral("FormPopup"), own_class));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);

    auto* heading = new QLabel(QStringLiteral("帳票を選ぶ(1ページに並べる枚数)"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    for (int kind : kinds) {
        const auto [cols, rows] = form_shape(shapes, kind);
        auto* card = new FormCard(kind, cols, rows, kind == current, this);
        connect(card, &FormCard::picked, this, &FormPopup::_on_picked);
        row->addWidget(card);
        _cards.push_back(card);
    }
    layout->addLayout(row);

    auto* note = new QLabel(QStringLiteral("押すと決まります(← → と Enter でも選べます)"), this);
    note->setStyleSheet(QStringLiteral("color:#888;"));
    layout->addWidget(note);

    const auto it = std::find(kinds.begin(), kinds.end(), current);
    // The keyboard highlight starts on the current kind, or on the first card when the current
    // kind is not offered.
    _index = it == kinds.end() ? 0 : static_cast<int>(it - kinds.begin());
}

// Puts the popup at below, kept 4 px inside the screen sideways; if its bottom would pass the
// screen's, it goes above the widget instead, ending at above, but no higher than 4 px under the
// screen top.
QPoint popup_position(const QPoint& below, int above, const QSize& popup, const QRect& screen) {
    int x = std::max(below.x(), screen.left() + 4);
    // The right-edge limit is applied after the left one, so it wins when the popup is wider than
    // the screen.
    x = std::min(x, screen.right() - popup.width() - 4);
    int y = below.y();
    // Example: screen bottom 1079, below.y 1000, popup height 200: 1199 > 1079, so y becomes above
    // - 200.
    if (y + popup.height() - 1 > screen.bottom()) {
        y = std::max(screen.top() + 4, above - popup.height());
    }
    return {x, y};
}

void FormPopup::show_under(QWidget* widget) {
    // The style sheet's border counts only once the popup is polished.
    ensurePolished();
    layout()->activate();
    // The layout is activated and the size fitted first, so size() is final before it is used for
    // placing.
    adjustSize();
    const QPoint below = widget->mapToGlobal(widget->rect().bottomLeft());
    const int above = widget->mapToGlobal(QPoint(0, 0)).y();
    QScreen* screen = widget->screen();
    // Without a screen, a very large rectangle leaves the position effectively unclamped.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    move(popup_position(below, above, size(), available));
    show();
    // Marks the card at _index and takes the hover mark off every other card.
    _highlight();
}

void FormPopup::_highlight() {
    for (int i = 0; i < static_cast<int>(_cards.size()); ++i) {
        _cards[i]->set_hover(i == _index);
    }
}

void FormPopup::_on_picked(int kind) {
    Q_EMIT picked(kind);
    // Emitted before closing, so the combo takes the kind while the popup still exists.
    close();
}

void FormPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // PE_Widget is what draws the style sheet's border over the filled background.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void FormPopup::keyPressEvent(QKeyEvent* event) {
    const int last = static_cast<int>(_cards.size()) - 1;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Clamped at the first card with no wrap-around.
            _index = std::max(0, _index - 1);
            _highlight();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            // With no cards, last is -1 and the outer max keeps _index at 0.
            _index = std::max(0, std::min(last, _index + 1));
            _highlight();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!_cards.empty()) {
                _on_picked(_cards[_index]->kind());
            }
            return;
        case Qt::Key_Escape:
            close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void FormPopup::mousePressEvent(QMouseEvent* event) {
    // A click on the combo box that opened the popup only closes it; replayed to the combo
    // box, the same click would open it again at once.
    if (QWidget* opener = parentWidget()) {
        const QPoint at = opener->mapFromGlobal(event->globalPosition().toPoint());
        if (!rect().contains(event->position().toPoint()) && opener->rect().contains(at)) {
            // Set only for a press outside the popup that lands on the opener.
            setAttribute(Qt::WA_NoMouseReplay);
        }
    }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------

KindCombo::KindCombo(const std::vector<int>& kinds, const FormShapes& shapes, int kind,
                     QWidget* parent)
    : QComboBox(parent), _shapes(shapes) {
    for (int k : kinds) {
        // Each item's data holds the kind number; showPopup reads the numbers back from here.
        addItem(photobook_core::kind_label(k), k);
    }
    const int index = findData(kind);
    // A kind not among the items falls back to the first item.
    setCurrentIndex(index >= 0 ? index : 0);
    setToolTip(QStringLiteral(
        "1ページに何枚並べるかを選びます。\n押すと、帳票の見本(ページの絵)が出ます"));
    setStyleSheet(QStringLiteral("QComboBox{background:palette(base); border:1px solid "
                                 "palette(mid);border-radius:4px; padding:2px 4px 2px "
                                 "7px;}QComboBox:hover{border:1px solid %1;}")
                      .arg(QString::fromLatin1(theme::ACCENT)));
}

void KindCombo::showPopup() {
    if (_popup) {
        // While a popup is open, a further request to show one is ignored.
        return;
    }
    std::vector<int> kinds;
    kinds.reserve(count());
    for (int i = 0; i < count(); ++i) {
        kinds.push_back(itemData(i).toInt());
    }
    auto* popup = new FormPopup(kinds, _shapes, currentData().toInt(), this);
    connect(popup, &FormPopup::picked, this, [this](int picked) {
        const int index = findData(picked);
        // A picked kind not among the items leaves the selection as it was.
        if (index >= 0) {
            setCurrentIndex(index);
        }
    });
    _popup = popup;
    popup->show_under(this);
}

// ---------------------------------------------------------------------------------------

KindCell::KindCell(const std::vector<int>& kinds, const FormShapes& shapes, int kind,
                   QWidget* parent)
    : QWidget(parent), combo(new KindCombo(kinds, shapes, kind, this)) {
    auto* layout = new QHBoxLayout(this);
    // The margins keep the combo inset from the edges of the table cell.
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addWidget(combo);
}

QVariant KindCell::currentData() const {
    // Forwarded to the combo, so callers treat the cell like the combo box itself.
    return combo->currentData();
}

int KindCell::findData(const QVariant& value) const {
    return combo->findData(value);
}

void KindCell::setCurrentIndex(int index) {
    combo->setCurrentIndex(index);
}

}  // namespace photobook_tab
