// The preview of the current photo, read off the GUI thread: upright and in proportion, only
// the latest of a burst of requests read and shown, the old picture kept until the new one
// is there, and the label free to go while a read runs.
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <memory>
#include <stdexcept>
#include <thread>

#include "renamer/preview_label.h"
#include "support/exif_segment.h"
#include "support/photo_fixtures.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using renamer::PreviewLabel;
using namespace test_support;

namespace {

bool is_red(const QColor& c) {
    return c.red() > 180 && c.blue() < 80;
}
bool is_blue(const QColor& c) {
    return c.blue() > 180 && c.red() < 80;
}

// A marked photo (blue, red top-left quarter as stored) with an EXIF orientation, 0 for none.
void write_oriented_photo(const QString& path, int w, int h, int orientation) {
    write_marked_photo(path, w, h);
    if (orientation == 0) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read fixture " + path.toStdString());
    }
    const QByteArray plain = file.readAll();
    file.close();
    write_bytes(path,
                jpeg_with_exif(plain, {ExifEntry::short_value(ExifEntry::ifd0, TAG_ORIENTATION,
                                                              quint16(orientation))}));
}

// Lets every read under way end and every result reach the label.
void settle_reads() {
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
}

// Asks for path and waits for the outcome on the label.
bool show_and_wait(PreviewLabel& label, const QString& path) {
    QSignalSpy shown(&label, &PreviewLabel::shown);
    label.show_file(path);
    return shown.wait(20000) && shown.last().at(0).toString() == path;
}

QImage shown_picture(const PreviewLabel& label) {
    return label.pixmap().toImage();
}

#ifndef _WIN32
// A named pipe standing for a photo on a slow share: a read of it blocks in opening the
// file until the test lets it go on (to an empty, unreadable file).
class SlowFile {
  public:
    explicit SlowFile(const QString& path) : path_(path) {
        ok_ = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    ~SlowFile() { has_reader(); }
    SlowFile(const SlowFile&) = delete;
    SlowFile& operator=(const SlowFile&) = delete;

    bool ok() const { return ok_; }
    const QString& path() const { return path_; }

    // Whether a read is waiting at the file now; one that is goes on and ends.
    bool has_reader() const {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }
    // Waits up to timeout_ms for a read to come to the file and lets it go on.
    bool release(int timeout_ms) const {
        QElapsedTimer clock;
        clock.start();
        while (!has_reader()) {
            if (clock.elapsed() > timeout_ms) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

  private:
    QString path_;
    bool ok_ = false;
};
#endif

}  // namespace

class TestPreviewLabel : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

  private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void shows_the_picture_upright_in_proportion_data() {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("red_at");  // a point in the red quarter, in eighths
        // The label is 500 x 400.
        QTest::newRow("camera photo, read reduced")
            << QSize(4000, 3000) << 0 << QSize(500, 375) << QPoint(2, 2);
        QTest::newRow("stored on its side (6), read reduced")
            << QSize(4000, 3000) << 6 << QSize(300, 400) << QPoint(6, 2);
        QTest::newRow("small, upside down (3), scaled up")
            << QSize(200, 150) << 3 << QSize(500, 375) << QPoint(6, 6);
    }
    void shows_the_picture_upright_in_proportion() {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        QFETCH(QPoint, red_at);
        const QString path = dir.filePath(QStringLiteral("%1x%2_%3.jpg")
                                              .arg(stored.width())
                                              .arg(stored.height())
                                              .arg(orientation));
        write_oriented_photo(path, stored.width(), stored.height(), orientation);
        PreviewLabel label;
        label.resize(500, 400);
        QVERIFY(show_and_wait(label, path));
        QVERIFY(label.has_image());
        const QImage image = shown_picture(label);
        QCOMPARE(image.size(), shown);
        const QPoint red(image.width() * red_at.x() / 8, image.height() * red_at.y() / 8);
        const QPoint blue(image.width() - 1 - red.x(), image.height() - 1 - red.y());
        QVERIFY2(is_red(image.pixelColor(red)), qPrintable(image.pixelColor(red).name()));
        QVERIFY2(is_blue(image.pixelColor(blue)), qPrintable(image.pixelColor(blue).name()));
    }

    void reads_large_pictures_at_about_the_label_size() {
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        write_marked_photo(path, 4000, 3000);
        PreviewLabel label;
        label.resize(500, 400);
        bool reduced = false;
        const QImage image = label.read_for_display(path, &reduced);
        QVERIFY(reduced);
        // Enough pixels for a smooth scaling to the label, far fewer than stored.
        QVERIFY(image.width() <= 1000 && image.width() >= 500);
        QCOMPARE(image.width() * 3, image.height() * 4);
        QVERIFY(qRed(image.pixel(image.width() / 8, image.height() / 8)) > 200);
        QVERIFY(qBlue(image.pixel(image.width() * 7 / 8, image.height() * 7 / 8)) > 200);
    }

    // A grown label reads the picture again instead of enlarging the small read; a shrunk
    // one only scales what it has.
    void a_grown_label_reads_the_picture_again() {
        const QString path = dir.filePath(QStringLiteral("grow.jpg"));
        write_marked_photo(path, 4000, 3000);
        // A child on a shown window, so that a resize reaches the label at once.
        QWidget window;
        window.resize(1300, 1100);
        auto* label = new PreviewLabel(&window);
        label->resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(show_and_wait(*label, path));
        QSignalSpy shown(label, &PreviewLabel::shown);
        label->resize(1200, 1000);
        // The small read, scaled up, stays until the new one is there.
        QVERIFY(label->has_image());
        QCOMPARE(shown_picture(*label).size(), QSize(1200, 900));
        QVERIFY(shown.wait(20000));
        QCOMPARE(shown.last().at(0).toString(), path);
        QCOMPARE(shown_picture(*label).size(), QSize(1200, 900));
        label->resize(600, 500);
        settle_reads();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown_picture(*label).size(), QSize(600, 450));
    }

    // A held arrow key: the read under way runs on, only the latest request waits behind
    // it, and only its picture is shown.
    void a_burst_of_requests_shows_only_the_last() {
        const QString first = dir.filePath(QStringLiteral("burst_first.jpg"));
        const QString last = dir.filePath(QStringLiteral("burst_last.jpg"));
        write_marked_photo(first, 400, 300);
        write_marked_photo(last, 300, 400);
        QStringList between;
#ifndef _WIN32
        // Photos a read would hang on: reading any of them would show in has_reader, and
        // would hold the last one up until the test gives up.
        std::vector<std::unique_ptr<SlowFile>> slow;
        for (int i = 0; i < 3; ++i) {
            slow.push_back(
                std::make_unique<SlowFile>(dir.filePath(QStringLiteral("burst_%1.jpg").arg(i))));
            QVERIFY(slow.back()->ok());
            between << slow.back()->path();
        }
#else
        for (int i = 0; i < 3; ++i) {
            between << dir.filePath(QStringLiteral("burst_%1.jpg").arg(i));
            write_marked_photo(between.last(), 400, 300);
        }
#endif
        PreviewLabel label;
        label.resize(500, 400);
        QSignalSpy shown(&label, &PreviewLabel::shown);
        label.show_file(first);
        for (const QString& path : between) {
            label.show_file(path);
        }
        label.show_file(last);
        QVERIFY(shown.wait(20000));
        settle_reads();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), last);
        QCOMPARE(shown_picture(label).size(), QSize(300, 400));
#ifndef _WIN32
        for (const auto& file : slow) {
            QVERIFY2(!file->has_reader(), qPrintable(file->path()));
        }
#endif
    }

    // While the next photo is read the last one stays (no flicker); a file that cannot be
    // read then shows the text.
    void an_unreadable_file_shows_no_picture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");  // null: no such file
        QTest::newRow("gone") << "gone.jpg" << QByteArray();
        QTest::newRow("damaged") << "damaged.jpg"
                                 << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF") +
                                        QByteArray(3000, '\x5a');
        QTest::newRow("not a picture") << "notes.jpg" << QByteArray("site notes");
    }
    void an_unreadable_file_shows_no_picture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString good = dir.filePath(QStringLiteral("good.jpg"));
        write_marked_photo(good, 400, 300);
        const QString bad = dir.filePath(name);
        if (!bytes.isNull()) {
            write_bytes(bad, bytes);
        }
        PreviewLabel label;
        label.resize(500, 400);
        QVERIFY(show_and_wait(label, good));
        const QImage before = shown_picture(label);
        QSignalSpy shown(&label, &PreviewLabel::shown);
        label.show_file(bad);
        QVERIFY(label.has_image());
        QCOMPARE(shown_picture(label), before);
        QVERIFY(shown.wait(20000));
        QCOMPARE(shown.last().at(0).toString(), bad);
        QVERIFY(!label.has_image());
        QCOMPARE(label.text(), QStringLiteral("画像がありません"));
        QVERIFY(label.pixmap().isNull());
    }

    // The cursor moved on to a folder row while the photo was read: the photo must not
    // come back over the folder's text.
    void other_content_drops_the_read_under_way() {
        const QString path = dir.filePath(QStringLiteral("dropped.jpg"));
        write_marked_photo(path, 400, 300);
        PreviewLabel label;
        label.resize(500, 400);
        QSignalSpy shown(&label, &PreviewLabel::shown);
        label.show_file(path);
        label.show_text(QStringLiteral("フォルダです"));
        settle_reads();
        QCOMPARE(shown.count(), 0);
        QVERIFY(!label.has_image());
        QCOMPARE(label.text(), QStringLiteral("フォルダです"));
    }

    // The read holds nothing of the label: the label goes at once, the read runs on to its
    // end, and its result reaches nothing.
    void the_label_may_go_while_a_read_runs() {
        bool arrived = false;
#ifndef _WIN32
        SlowFile slow(dir.filePath(QStringLiteral("slow.jpg")));
        QVERIFY(slow.ok());
        QSemaphore label_gone;
        bool read_came = false;
        // Holds the read until the label is gone, or 10 s: a label that waited for its
        // read would take that long to go.
        std::thread share([&] {
            label_gone.tryAcquire(1, 10000);
            read_came = slow.release(10000);
        });
        const QString path = slow.path();
#else
        const QString path = dir.filePath(QStringLiteral("slow.jpg"));
        write_marked_photo(path, 4000, 3000);
#endif
        auto* label = new PreviewLabel;
        label->resize(500, 400);
        connect(label, &PreviewLabel::shown, this, [&] { arrived = true; });
        label->show_file(path);
        QElapsedTimer clock;
        clock.start();
        delete label;
        const qint64 took = clock.elapsed();
#ifndef _WIN32
        label_gone.release();
        share.join();
        QVERIFY(read_came);
#endif
        settle_reads();
        QVERIFY(!arrived);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    }
};

QTEST_MAIN(TestPreviewLabel)
#include "tst_preview_label.moc"
