// Photos with electronic blackboard data in the photobook tab's grid: the mark on the
// thumbnail, the fields in the tooltip, the caption the blackboard gives when the user asks
// for it, and the same caption in the build.
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/sheet_assembly.h"
#include "photobook_tab/page_layout.h"
#include "photobook_tab/photo_list_model.h"
#include "photobook_tab/photobook_session.h"
#include "photobook_tab/thumb_cache.h"
#include "settings_store/settings.h"
#include "support/blackboard_fixtures.h"
#include "support/exif_photos.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"

using namespace photobook_tab;
using test_support::BlackboardLayout;

class TestBlackboardPhotos : public QObject {
    Q_OBJECT

    test_support::SettingsSandbox sandbox;
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<settings_store::Settings> settings;
    std::unique_ptr<PhotobookSession> session;
    ThumbCache thumbs;
    std::unique_ptr<PhotoListModel> model;

    QString path(const QString& name) const {
        return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
    }
    QString label(int row) const { return model->index(row).data(Qt::DisplayRole).toString(); }
    QString tooltip(int row) const { return model->index(row).data(Qt::ToolTipRole).toString(); }
    // The icon's colour where the mark goes: the top right corner of the picture.
    QColor corner(int row) const {
        const QImage icon = model->index(row)
                                .data(Qt::DecorationRole)
                                .value<QIcon>()
                                .pixmap(QSize(THUMB_W, THUMB_H))
                                .toImage();
        return icon.pixelColor(THUMB_W - 6, 7);
    }
    void apply_settings() {
        model->set_strip_dup(settings->strip_dup());
        model->set_caption_field(settings->caption_field());
    }

  private Q_SLOTS:
    // Four photos, their facts read as the tab reads them: the full blackboard, a partial
    // one, a broken one and an ordinary photo.
    void init() {
        folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("site/A")));
        QDir().mkpath(folder);
        const std::pair<const char*, std::optional<BlackboardLayout>> photos[] = {
            {"全景_1.jpg", BlackboardLayout::full},
            {"擁壁_2.jpg", BlackboardLayout::partial},
            {"壊れ_3.jpg", BlackboardLayout::broken},
            {"普通_4.jpg", std::nullopt}};
        PhotoList list;
        for (const auto& [name, layout] : photos) {
            const QString p = path(QString::fromUtf8(name));
            const QByteArray plain = test_support::exif_photo_bytes(p);
            test_support::write_bytes(
                p, layout ? test_support::with_blackboard(plain, *layout) : plain);
            list << PhotoEntry{p, true, std::nullopt};
        }
        settings = std::make_unique<settings_store::Settings>();
        session = std::make_unique<PhotobookSession>(*settings);
        model = std::make_unique<PhotoListModel>(*session, thumbs);
        connect(session.get(), &PhotobookSession::factsReady, model.get(),
                &PhotoListModel::facts_arrived);
        // Loaded as the tab loads it, for a row to build; the order as listed here.
        QVERIFY(
            session->load(QDir::toNativeSeparators(dir.filePath(QStringLiteral("site"))), false));
        QTRY_VERIFY(!session->loading());
        QCOMPARE(session->rows().size(), std::size_t(1));
        folder = session->rows()[0].folder;
        for (PhotoEntry& e : list) {
            e.path = path(QFileInfo(e.path).fileName());
        }
        session->set_photo_order(folder, list);
        model->set_icon_turn_ms(60000);
        model->show(folder, PhotoView::Thumb);
        QPixmap white(THUMB_W, THUMB_H);
        white.fill(Qt::white);
        QStringList paths;
        for (const PhotoEntry& e : list) {
            thumbs.insert(model->thumb_key(e.path), white);
            paths << e.path;
        }
        QSignalSpy ready(session.get(), &PhotobookSession::factsReady);
        session->request_facts(paths);
        // Every photo's date and size come first, the blackboards after them.
        QTRY_VERIFY(session->facts(paths.last()) != nullptr && !session->reading_facts());
        apply_settings();
    }
    void cleanup() {
        model.reset();
        session.reset();
        settings.reset();
        thumbs.clear();
    }

    void mark_and_tooltip() {
        // The mark is the blackboard's green on the white picture; broken XMP and an
        // ordinary photo have none.
        for (int row : {0, 1}) {
            const QColor c = corner(row);
            QVERIFY2(c.green() > c.red() + 20 && c.green() < 200, qPrintable(c.name()));
        }
        QCOMPARE(corner(2), QColor(Qt::white));
        QCOMPARE(corner(3), QColor(Qt::white));

        QVERIFY(tooltip(0).startsWith(path(QStringLiteral("全景_1.jpg"))));
        QVERIFY(tooltip(0).contains(QStringLiteral("電子小黒板:\n")));
        QVERIFY(tooltip(0).contains(QStringLiteral("写真タイトル: 床掘り完了 測点No.3")));
        QVERIFY(tooltip(0).contains(QStringLiteral("工種: 道路土工")));
        QVERIFY(tooltip(1).contains(QStringLiteral("写真タイトル: 擁壁 基礎砕石")));
        QVERIFY(!tooltip(1).contains(QStringLiteral("工種")));
        // The broken one says why it has no mark.
        QVERIFY(!tooltip(2).contains(QStringLiteral("電子小黒板")));
        QVERIFY(tooltip(2).contains(QStringLiteral("XMP を読み取れない")));
        QCOMPARE(tooltip(3), path(QStringLiteral("普通_4.jpg")));
    }

    // Off by default: books made before keep their captions. On, the blackboard's title
    // (or the chosen field) is the caption, a typed caption still wins, and the build
    // writes what the grid shows.
    void captions_follow_the_setting() {
        const QStringList by_name{QStringLiteral("全景"), QStringLiteral("擁壁"),
                                  QStringLiteral("壊れ"), QStringLiteral("普通")};
        QVERIFY(!settings->blackboard_caption());
        QCOMPARE((QStringList{label(0), label(1), label(2), label(3)}), by_name);

        settings->set_blackboard_caption(true);
        apply_settings();
        QCOMPARE(
            (QStringList{label(0), label(1), label(2), label(3)}),
            (QStringList{QStringLiteral("床掘り完了 測点No.3"), QStringLiteral("擁壁 基礎砕石"),
                         QStringLiteral("壊れ"), QStringLiteral("普通")}));

        settings->set_blackboard_caption_field(QStringLiteral("shooting_spot"));
        apply_settings();
        QCOMPARE(label(0), QStringLiteral("No.3+10.0"));
        QCOMPARE(label(1), QStringLiteral("擁壁"));  // no spot on this board

        session->set_caption(folder, path(QStringLiteral("全景_1.jpg")), QStringLiteral("手書き"));
        QCOMPARE(label(0), QStringLiteral("手書き"));

        // The build's captions are the grid's.
        settings->set_blackboard_caption_field(QStringLiteral("title"));
        apply_settings();
        session->set_caption(folder, path(QStringLiteral("全景_1.jpg")), std::nullopt);
        const auto jobs = session->jobs();
        QCOMPARE(jobs.size(), std::size_t(1));
        QCOMPARE(jobs[0].caption_field, QStringLiteral("title"));
        for (int row = 0; row < 4; ++row) {
            const auto values =
                photobook_core::photo_text_values(jobs[0], jobs[0].photos[std::size_t(row)], true);
            QCOMPARE(values[2].second, label(row));
        }
    }

    // 代表写真 and 提出頻度写真 as the grid shows and toggles them: the blackboard's flag
    // until the user chooses, a choice equal to the blackboard's stored as none, and the
    // marks in the bottom left corner following every change, the dialog's included.
    void delivery_flags_start_from_the_blackboard() {
        const auto flag = [this](int row, DeliveryFlag f) {
            return session->delivery_flag(model->path_at(row), f);
        };
        const auto edits = [this](int row) {
            return session->delivery_inputs().photos.value(model->path_at(row));
        };
        const auto mark = [this](int row) {
            const QImage icon = model->index(row)
                                    .data(Qt::DecorationRole)
                                    .value<QIcon>()
                                    .pixmap(QSize(THUMB_W, THUMB_H))
                                    .toImage();
            return icon.pixelColor(9, THUMB_H - 12);
        };
        const auto gold = [](const QColor& c) { return c.red() > 150 && c.blue() < 80; };
        const auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 80; };
        QSignalSpy changed(session.get(), &PhotobookSession::deliveryFlagsChanged);

        // The full blackboard says representative, not frequency; the ordinary photo nothing.
        QVERIFY(flag(0, DeliveryFlag::representative));
        QVERIFY(!flag(0, DeliveryFlag::frequency));
        QVERIFY(!flag(3, DeliveryFlag::representative));
        QVERIFY2(gold(mark(0)), qPrintable(mark(0).name()));
        QCOMPARE(mark(3), QColor(Qt::white));

        model->toggle_delivery_flag({0}, DeliveryFlag::representative);
        QVERIFY(!flag(0, DeliveryFlag::representative));
        QCOMPARE(edits(0).representative, std::optional<bool>(false));
        QCOMPARE(mark(0), QColor(Qt::white));
        model->toggle_delivery_flag({0}, DeliveryFlag::representative);
        QVERIFY(flag(0, DeliveryFlag::representative));
        QVERIFY(!session->delivery_inputs().photos.contains(model->path_at(0)));
        QCOMPARE(changed.size(), 2);

        // Several at once: the first photo's state decides.
        model->toggle_delivery_flag({3, 1}, DeliveryFlag::frequency);
        QVERIFY(flag(3, DeliveryFlag::frequency) && flag(1, DeliveryFlag::frequency));
        QCOMPARE(edits(3).frequency, std::optional<bool>(true));
        QVERIFY2(blue(mark(3)), qPrintable(mark(3).name()));

        // What the dialog stores shows in the grid as well.
        session->set_photo_edits(model->path_at(3), {});
        QVERIFY(!flag(3, DeliveryFlag::frequency));
        QCOMPARE(mark(3), QColor(Qt::white));
        QCOMPARE(changed.size(), 4);
    }

    void unknown_field_reads_as_the_title() {
        settings->set_blackboard_caption(true);
        settings->set_blackboard_caption_field(QStringLiteral("Title; drop table"));
        QCOMPARE(settings->blackboard_caption_field(), QStringLiteral("title"));
        QCOMPARE(settings->caption_field(), QStringLiteral("title"));
        settings->set_blackboard_caption(false);
        QCOMPARE(settings->caption_field(), QString());
    }
};

QTEST_MAIN(TestBlackboardPhotos)
#include "tst_blackboard_photos.moc"
