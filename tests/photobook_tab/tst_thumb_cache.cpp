#include <QImage>
#include <QTest>

#include "photobook_tab/thumb_cache.h"

using photobook_tab::ThumbCache;

namespace {

QPixmap sized(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return QPixmap::fromImage(image);
}

}  // namespace

class TestThumbCache : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void stays_under_its_bound_dropping_the_least_recently_used();
};

void TestThumbCache::stays_under_its_bound_dropping_the_least_recently_used() {
    const qint64 one = ThumbCache::size_of(sized(100, 100));
    QVERIFY(one > 0);
    ThumbCache cache(3 * one);
    cache.insert("a", sized(100, 100));
    cache.insert("b", sized(100, 100));
    cache.insert("c", sized(100, 100));
    QCOMPARE(cache.bytes(), 3 * one);
    // a is used again, so b is the one to go when d comes.
    QVERIFY(!cache.take_look("a").isNull());
    cache.insert("d", sized(100, 100));
    QVERIFY(cache.contains("a"));
    QVERIFY(!cache.contains("b"));
    QVERIFY(cache.contains("c"));
    QVERIFY(cache.contains("d"));

    // Replacing an entry counts its new size only; one too big for the bound is not kept.
    cache.insert("c", sized(50, 100));
    QCOMPARE(cache.bytes(), 2 * one + one / 2);
    cache.insert("huge", sized(400, 400));
    QVERIFY(!cache.contains("huge"));
    QVERIFY(cache.bytes() <= cache.limit());

    // A lower bound applies at once.
    cache.set_limit(one);
    QVERIFY(cache.bytes() <= one);
    QCOMPARE(cache.count(), 1);
    cache.clear();
    QCOMPARE(cache.bytes(), 0);
    QCOMPARE(cache.count(), 0);
}

QTEST_MAIN(TestThumbCache)
#include "tst_thumb_cache.moc"
