#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>
#include <optional>

#include "renamer/preview_read.h"

namespace renamer {

// The picture of the current photo, scaled to the label with its aspect ratio kept. The
// wheel steps through the photos of the list.
//
// Photos are read off the GUI thread, one at a time: while a read runs, only the latest
// request waits behind it, and the results of superseded reads are dropped. The read holds
// nothing of the label, so the label may go at any time without waiting for it.
class PreviewLabel : public QLabel {
    Q_OBJECT

  public:
    explicit PreviewLabel(QWidget* parent = nullptr);

    void set_image(const QImage& image);
    // Asks for the picture of path, read for the label's size off the GUI thread. The picture
    // shown so far stays until the new one is there (or "画像がありません", when the file
    // cannot be read); shown() tells when. A later request, or other content set meanwhile,
    // drops this one. A later growth of the label reads it again.
    void show_file(const QString& path);
    // Drops the picture and shows "画像がありません".
    void clear_image();
    // Drops the picture and shows text.
    void show_text(const QString& text);
    bool has_image() const { return !full_.isNull(); }

    // Reads path at no more than the label's size on the calling thread (see
    // read_preview_picture). reduced (when given) tells whether it was read smaller than it
    // is.
    QImage read_for_display(const QString& path, bool* reduced = nullptr) const;

  Q_SIGNALS:
    // +1: next photo, -1: previous one.
    void stepped(int delta);
    // The read of path asked for by show_file ended and its outcome is on the label: the
    // picture, or "画像がありません".
    void shown(const QString& path);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void _start_read(const QString& path);
    void _on_read_finished();
    void _drop_requests();
    void _rescale();

    QImage full_;
    // The file shown, while it was read smaller than it is.
    QString source_;

    QFutureWatcher<PreviewPicture> read_watcher_;
    // From the start of a read until its result has been taken (which is later than the
    // end of the worker's run).
    bool reading_ = false;
    QString reading_path_;
    QSize reading_size_;
    // The running read is the latest request: its result is to be shown.
    bool reading_wanted_ = false;
    // The latest request, when it came while another read was running.
    std::optional<QString> next_path_;
};

}  // namespace renamer
