#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <atomic>

#include "photobook_tab/page_layout.h"

namespace photobook_tab {

inline constexpr const char* PLACEHOLDER_BG = "#37474f";
inline constexpr const char* PLACEHOLDER_TEXT = "#b0bec5";

// One thumbnail: decoded at reduced size, upright per its EXIF orientation, fitting within
// target. Null when the file cannot be read.
QImage load_thumbnail(const QString& path, const QSize& target);

// The THUMB_W x THUMB_H picture items show until their thumbnail arrives.
QPixmap make_placeholder_pixmap();

// Decodes thumbnails of a list of photos off the GUI thread, on a few threads at once
// (worker_count), and sends them from its own thread in the order given: the photos first
// in the list are the first shown. Sends images (never pixmaps) by queued signals; shares
// nothing with the GUI thread but its stop flag.
class ThumbLoader : public QThread {
    Q_OBJECT

  public:
    ThumbLoader(const QStringList& paths, int width = THUMB_W, int height = THUMB_H,
                QObject* parent = nullptr);
    // Destroying a running thread would abort the program: stops it and waits for the photo
    // it is decoding.
    ~ThumbLoader() override;

    // Asks the thread to end; it sends nothing more and ends after at most one more photo
    // on each of its threads.
    void stop() { _stop.store(true); }
    bool is_stopped() const { return _stop.load(); }
    QSize target() const { return _target; }

    // The threads that decode a list of this many photos on this machine.
    static int worker_count(int photos);
    static constexpr int MAX_WORKERS = 8;

  Q_SIGNALS:
    void loaded(const QString& path, const QImage& image);

  protected:
    void run() override;

  private:
    const QStringList _paths;
    const QSize _target;
    std::atomic<bool> _stop{false};
};

}  // namespace photobook_tab
