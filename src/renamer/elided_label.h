#pragma once

#include <QLabel>
#include <QString>

namespace renamer {

// A label that never asks for more width than it is given: each line of its text is
// shortened in the middle to fit, and the whole text shows in the tool tip when anything
// was cut. A long photo name or folder path therefore never widens the window.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_; }
    // The tool tip while nothing is cut.
    void set_hint(const QString& hint);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();
    QString full_;
    QString hint_;
};

}  // namespace renamer
