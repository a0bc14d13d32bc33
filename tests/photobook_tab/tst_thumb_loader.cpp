// Thumbnails decoded off the GUI thread: upright, reduced, skipping what cannot be read.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "photobook_tab/thumb_loader.h"
#include "support/linux_tools.h"
#include "support/photo_fixtures.h"

using namespace photobook_tab;

namespace {

// The thresholds are loose because JPEG compression and downscaling shift the fixture's colours;
// each check only needs to tell the red quarter from the blue one.
bool is_red(const QColor& c) {
    return c.red() > 180 && c.blue() < 80;
}
bool is_blue(const QColor& c) {
    return c.blue() > 180 && c.red() < 80;
}

}  // namespace

// initTestCase writes the fixtures once into a temporary folder, and every test shares them. Tests
// decode them either directly with load_thumbnail or through a ThumbLoader thread.
class TestThumbLoader : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString upright;   // 400 x 300, red top-left quarter
    QString on_side;   // the same, stored with EXIF orientation 6
    QString corrupt;   // a JPEG header followed by rubbish
    QString portrait;  // 300 x 400 stored upright

    // Runs a loader to its end on its own thread; the results as they reached this thread.
    QList<std::pair<QString, QImage>> run_loader(const QStringList& paths, QSize target) {
        QList<std::pair<QString, QImage>> got;
        ThumbLoader loader(paths, target.width(), target.height());
        bool on_gui_thread = true;
        // The connection names this as receiver, so each loaded signal emitted on the loader's
        // thread is queued and the lambda runs on this object's thread. on_gui_thread stays true
        // only if every call did.
        connect(&loader, &ThumbLoader::loaded, this, [&](const QString& path, const QImage& image) {
            on_gui_thread = on_gui_thread && QThread::currentThread() == thread();
            got.append({path, image});
        });
        QSignalSpy finished(&loader, &QThread::finished);
        loader.start();
        // The spy's wait spins the event loop, so results can already arrive while it waits;
        // twenty seconds bounds a hung decode.
        if (!finished.wait(20000)) {
            qFatal("loader did not finish");
        }
        // Signals queued just before the thread ended may still be pending, and this pass delivers
        // them, in emission order, before the list is returned.
        QCoreApplication::processEvents();
        if (!on_gui_thread) {
            qFatal("results must arrive on the receiving thread");
        }
        return got;
    }

  private Q_SLOTS:
    void initTestCase() {
        // The on-side fixture needs exiftool to write its orientation tag.
        KANAMIRU_QTEST_NEEDS_LINUX_TOOLS(QStringLiteral("exiftool (a photo stored on its side)"));
        QVERIFY(dir.isValid());
        upright = dir.filePath(QStringLiteral("upright.jpg"));
        on_side = dir.filePath(QStringLiteral("on_side.jpg"));
        corrupt = dir.filePath(QStringLiteral("corrupt.jpg"));
        portrait = dir.filePath(QStringLiteral("portrait.jpg"));
        test_support::write_marked_photo(upright, 400, 300);
        test_support::write_marked_photo(on_side, 400, 300);
        test_support::write_marked_photo(portrait, 300, 400);
        // -n passes 6 as a raw number: EXIF orientation 6 means the stored image is shown turned a
        // quarter clockwise.
        QVERIFY(test_support::exiftool_write(
            {{on_side, {QStringLiteral("-n"), QStringLiteral("-Orientation=6")}}}));
        test_support::write_bytes(
            corrupt, QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF") + QByteArray(3000, '\x5a'));
    }

    // Each expected size fits the upright picture inside the target while keeping its ratio. 400 x
    // 300 into 160 x 120 scales by 0.4. The on-side photo is 300 x 400 once turned, so its height
    // limits it: 120 / 400 = 0.3 gives 90 x 120, and into 480 x 360 the factor 0.9 gives 270 x
    // 360.
    void sizes_and_orientation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red_at");  // a point in the red quarter, as fractions of 8
        QTest::newRow("landscape")
            << "upright.jpg" << QSize(160, 120) << QSize(160, 120) << QPoint(2, 2);
        // Turning a quarter clockwise carries the red top-left quarter to the top right, hence the
        // point 6/8 across and 2/8 down.
        QTest::newRow("orientation 6 comes upright")
            << "on_side.jpg" << QSize(160, 120) << QSize(90, 120) << QPoint(6, 2);
        QTest::newRow("portrait") << "portrait.jpg" << QSize(160, 120) << QSize(90, 120)
                                  << QPoint(2, 2);
        QTest::newRow("page size, never enlarged")
            << "on_side.jpg" << QSize(480, 360) << QSize(270, 360) << QPoint(6, 2);
    }
    void sizes_and_orientation() {
        QFETCH(QString, name);
        QFETCH(QSize, target);
        QFETCH(QSize, size);
        QFETCH(QPoint, red_at);
        const QImage image = load_thumbnail(dir.filePath(name), target);
        QCOMPARE(image.size(), size);
        // For the 90 x 120 on-side thumbnail, the red point is (67, 30). Its mirror through the
        // centre, (22, 89), must be blue, so the colour and the turn are both checked.
        const QPoint red(image.width() * red_at.x() / 8, image.height() * red_at.y() / 8);
        const QPoint blue(image.width() - 1 - red.x(), image.height() - 1 - red.y());
        QVERIFY2(is_red(image.pixelColor(red)), qPrintable(image.pixelColor(red).name()));
        QVERIFY(is_blue(image.pixelColor(blue)));
    }

    void loader_sends_readable_photos_in_order() {
        // The corrupt file comes first and the missing path third, so skipping them must neither
        // disturb the order nor end the run.
        const auto got =
            run_loader({corrupt, on_side, dir.filePath("missing.jpg"), upright}, QSize(160, 120));
        QCOMPARE(got.size(), 2);  // nothing for the corrupt and the missing file
        QCOMPARE(got[0].first, on_side);
        QCOMPARE(got[0].second.size(), QSize(90, 120));
        QCOMPARE(got[1].first, upright);
        QCOMPARE(got[1].second.size(), QSize(160, 120));
    }

    // A large folder: the loader starts at once, and a stop ends it after one more photo at
    // most, while this thread never waits for a decode.
    void stop_ends_a_long_run() {
        QStringList many;
        for (int i = 0; i < 1000; ++i) {
            many << (i % 2 ? upright : portrait);
        }
        ThumbLoader loader(many);
        int got = 0;
        connect(&loader, &ThumbLoader::loaded, this, [&] { ++got; });
        QElapsedTimer started;
        started.start();
        loader.start();
        // start must hand the work to the thread and return within 500 ms, without decoding on
        // this thread.
        QVERIFY(started.elapsed() < 500);
        // QTRY_VERIFY spins the event loop until at least three queued results have arrived.
        QTRY_VERIFY(got >= 3);
        QVERIFY(!loader.is_stopped());
        loader.stop();
        // The stop flag reads true at once, before the thread has acted on it.
        QVERIFY(loader.is_stopped());
        QVERIFY(loader.wait(3000));
        // The first pass delivers results emitted before the thread ended. A second pass that adds
        // none shows that nothing was emitted after wait returned.
        QCoreApplication::processEvents();
        const int at_stop = got;
        QCoreApplication::processEvents();
        QCOMPARE(got, at_stop);
        QVERIFY(got < 1000);
    }

    // The stop issued before start must be honoured by the thread's first check. The loader lives
    // inside the lambda, so it is destroyed before the count is compared.
    void stopped_before_start_sends_nothing() {
        const auto got = [&] {
            ThumbLoader loader({upright, portrait});
            int n = 0;
            connect(&loader, &ThumbLoader::loaded, this, [&] { ++n; });
            loader.stop();
            loader.start();
            loader.wait(3000);
            QCoreApplication::processEvents();
            return n;
        }();
        QCOMPARE(got, 0);
    }

    // The test passes only if deleting a loader mid-run returns without aborting and fewer than
    // all 200 results ever arrive.
    void destroying_a_running_loader_is_safe() {
        QStringList many;
        for (int i = 0; i < 200; ++i) {
            many << upright;
        }
        auto* loader = new ThumbLoader(many);
        int got = 0;
        connect(loader, &ThumbLoader::loaded, this, [&] { ++got; });
        loader->start();
        QTRY_VERIFY(got >= 1);
        delete loader;  // must not abort; the thread ends after its current photo
        QCoreApplication::processEvents();
        QVERIFY(got < 200);
    }

    void placeholder() {
        const QPixmap pixmap = make_placeholder_pixmap();
        QCOMPARE(pixmap.size(), QSize(160, 120));
        const QImage image = pixmap.toImage();
        // Pixel (2, 2) must be bare background. Text is counted in rows 50 to 69 across all 160
        // columns, 3200 pixels, of which more than 30 must differ from the background.
        QCOMPARE(image.pixelColor(2, 2), QColor(PLACEHOLDER_BG));
        // The text "読み込み中..." in the middle band.
        int text_pixels = 0;
        for (int x = 0; x < 160; ++x) {
            for (int y = 50; y < 70; ++y) {
                text_pixels += image.pixelColor(x, y) != QColor(PLACEHOLDER_BG);
            }
        }
        QVERIFY(text_pixels > 30);
    }
};

QTEST_MAIN(TestThumbLoader)
#include "tst_thumb_loader.moc"
