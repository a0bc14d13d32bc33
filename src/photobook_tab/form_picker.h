#pragma once

#include <QComboBox>
#include <QPointer>
#include <QWidget>
#include <map>
#include <utility>
#include <vector>

class QPainter;

namespace photobook_tab {

// Form kind -> (photos across, rows down), as measured from the template.
using FormShapes = std::map<int, std::pair<int, int>>;

inline constexpr const char* FORM_PAPER = "#ffffff";
inline constexpr const char* FORM_EDGE = "#90a4ae";
inline constexpr const char* FORM_FRAME = "#cfd8dc";
inline constexpr const char* FORM_FRAME_EDGE = "#78909c";
inline constexpr const char* FORM_TEXT_LINE = "#b0bec5";

inline constexpr int CARD_W = 108;
inline constexpr int CARD_H = 182;
inline constexpr int PAGE_W = 88;
inline constexpr int PAGE_H = 124;

// The shape of a kind: measured, else one photo across and kind rows down.
std::pair<int, int> form_shape(const FormShapes& shapes, int kind);

// One printed page of cols photos across and rows down, sketched into rect.
void draw_form_page(QPainter& painter, const QRect& rect, int cols, int rows);

// One form of the popup: its page sketch, name and shape.
class FormCard : public QWidget {
    Q_OBJECT

  public:
    FormCard(int kind, int cols, int rows, bool chosen, QWidget* parent = nullptr);

    int kind() const { return _kind; }
    bool chosen() const { return _chosen; }
    bool hover() const { return _hover; }
    void set_hover(bool on);

  Q_SIGNALS:
    void picked(int kind);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int _kind;
    int _cols;
    int _rows;
    bool _chosen;
    bool _hover = false;
};

// A popup of one card per form; deleted when closed.
class FormPopup : public QWidget {
    Q_OBJECT

  public:
    FormPopup(const std::vector<int>& kinds, const FormShapes& shapes, int current,
              QWidget* parent = nullptr);

    // Takes its natural size, opens under widget (above it near the screen's bottom,
    // moved left near its right edge) and highlights the keyboard's card.
    void show_under(QWidget* widget);

    const std::vector<FormCard*>& cards() const { return _cards; }
    int key_index() const { return _index; }

  Q_SIGNALS:
    void picked(int kind);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void _highlight();
    void _on_picked(int kind);

    std::vector<FormCard*> _cards;
    int _index = 0;
};

// Where the popup goes: under the widget (bottom-left at below), held inside the available
// screen area, or above the widget (top edge at above) when it would leave the bottom.
QPoint popup_position(const QPoint& below, int above, const QSize& popup, const QRect& screen);

// The form column's combo box: opens the popup of page sketches instead of a plain list.
class KindCombo : public QComboBox {
    Q_OBJECT

  public:
    KindCombo(const std::vector<int>& kinds, const FormShapes& shapes, int kind,
              QWidget* parent = nullptr);

    void showPopup() override;
    // The popup while it is open.
    FormPopup* form_popup() const { return _popup; }

  private:
    FormShapes _shapes;
    QPointer<FormPopup> _popup;
};

// The table cell around a KindCombo, with margins that keep the row's frame visible.
class KindCell : public QWidget {
    Q_OBJECT

  public:
    KindCell(const std::vector<int>& kinds, const FormShapes& shapes, int kind,
             QWidget* parent = nullptr);

    KindCombo* combo;

    QVariant currentData() const;
    int findData(const QVariant& value) const;
    void setCurrentIndex(int index);
};

}  // namespace photobook_tab
