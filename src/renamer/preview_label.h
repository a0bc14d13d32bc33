#pragma once

#include <QImage>
#include <QLabel>

namespace renamer {

// The picture of the current photo, scaled to the label with its aspect ratio kept. The
// wheel steps through the photos of the list.
class PreviewLabel : public QLabel {
    Q_OBJECT

  public:
    explicit PreviewLabel(QWidget* parent = nullptr);

    void set_image(const QImage& image);
    // Shows the picture of path read for the label's size; false (and "画像がありません")
    // when it cannot be read. A later growth of the label reads it again.
    bool show_file(const QString& path);
    // Drops the picture and shows "画像がありません".
    void clear_image();
    // Drops the picture and shows text.
    void show_text(const QString& text);
    bool has_image() const { return !full.isNull(); }

    // Reads path at no more than the label's size (EXIF orientation applied), which shows
    // the same as scaling the full picture and costs a fraction of it. A null image when
    // the file cannot be read.
    // reduced (when given) tells whether it was read smaller than it is.
    QImage read_for_display(const QString& path, bool* reduced = nullptr) const;

  Q_SIGNALS:
    // +1: next photo, -1: previous one.
    void stepped(int delta);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void _rescale();
    QImage full;
    // The file shown, while it was read smaller than it is.
    QString source;
};

}  // namespace renamer
