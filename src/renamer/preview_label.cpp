#include "renamer/preview_label.h"

#include <QResizeEvent>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace renamer {

namespace {

bool covers(QSize read_for, QSize shown) {
    return read_for.width() >= shown.width() && read_for.height() >= shown.height();
}

}  // namespace

PreviewLabel::PreviewLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setMinimumSize(420, 320);
    setStyleSheet(QStringLiteral("background:#222; color:#ccc;"));
    setText(QStringLiteral("フォルダを開いてください"));
    connect(&read_watcher_, &QFutureWatcher<PreviewPicture>::finished, this,
            &PreviewLabel::_on_read_finished);
}

void PreviewLabel::set_image(const QImage& image) {
    _drop_requests();
    source_.clear();
    full_ = image;
    _rescale();
}

void PreviewLabel::clear_image() {
    show_text(QStringLiteral("画像がありません"));
}

void PreviewLabel::show_file(const QString& path) {
    if (!reading_) {
        _start_read(path);
        return;
    }
    if (path == reading_path_ && covers(reading_size_, size())) {
        // Asked again while it is being read (the info line refreshes the current photo
        // when its date arrives): the read under way serves.
        reading_wanted_ = true;
        next_path_.reset();
        return;
    }
    reading_wanted_ = false;
    next_path_ = path;
}

void PreviewLabel::show_text(const QString& text) {
    _drop_requests();
    source_.clear();
    full_ = QImage();
    setPixmap(QPixmap());
    setText(text);
}

QImage PreviewLabel::read_for_display(const QString& path, bool* reduced) const {
    const PreviewPicture picture = read_preview_picture(path, size());
    if (reduced) {
        *reduced = picture.reduced;
    }
    return picture.image;
}

void PreviewLabel::_start_read(const QString& path) {
    reading_ = true;
    reading_path_ = path;
    // The size when the read starts, not when it was asked for: the label may have grown
    // while the request waited.
    reading_size_ = size();
    reading_wanted_ = true;
    read_watcher_.setFuture(QtConcurrent::run(read_preview_picture, path, reading_size_));
}

void PreviewLabel::_on_read_finished() {
    reading_ = false;
    const PreviewPicture picture = read_watcher_.result();
    if (next_path_) {
        const QString next = *next_path_;
        next_path_.reset();
        _start_read(next);
        return;
    }
    if (!reading_wanted_) {
        return;
    }
    const QString path = reading_path_;
    if (picture.image.isNull()) {
        clear_image();
    } else {
        set_image(picture.image);
        if (picture.reduced) {
            source_ = path;
        }
    }
    Q_EMIT shown(path);
}

void PreviewLabel::_drop_requests() {
    reading_wanted_ = false;
    next_path_.reset();
}

void PreviewLabel::_rescale() {
    if (full_.isNull()) {
        return;
    }
    setPixmap(
        QPixmap::fromImage(full_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PreviewLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A picture read for a smaller label is read again rather than enlarged; meanwhile the
    // one there is scaled up.
    if (next_path_) {
        // Starts at the size the label has then.
    } else if (reading_ && reading_wanted_) {
        show_file(reading_path_);
    } else if (!source_.isEmpty() && full_.width() < width() && full_.height() < height()) {
        show_file(source_);
    }
    _rescale();
}

void PreviewLabel::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy != 0) {
        Q_EMIT stepped(dy < 0 ? 1 : -1);
    }
    event->accept();
}

}  // namespace renamer
