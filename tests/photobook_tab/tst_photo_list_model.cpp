// The grid's model over the session, without a view: what it shows, what it writes to the
// session, and how the session's changes come back.
#include <QDir>
#include <QFileInfo>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "photobook_tab/item_roles.h"
#include "photobook_tab/page_layout.h"
#include "photobook_tab/photo_list_model.h"
#include "photobook_tab/photobook_session.h"
#include "photobook_tab/thumb_cache.h"
#include "settings_store/settings.h"
#include "support/settings_sandbox.h"

using namespace photobook_tab;

class TestPhotoListModel : public QObject {
    Q_OBJECT

    test_support::SettingsSandbox sandbox;
    std::unique_ptr<settings_store::Settings> settings;
    std::unique_ptr<PhotobookSession> session;
    ThumbCache thumbs;
    std::unique_ptr<PhotoListModel> model;
    const QString folder = QDir::toNativeSeparators(QStringLiteral("/site/A"));

    QString path(const char* name) const {
        return QDir::toNativeSeparators(folder + QStringLiteral("/") + QString::fromLatin1(name));
    }

    // Photos P1..P5 of one folder, P2 left out, shown in view.
    void make(PhotoView view) {
        settings = std::make_unique<settings_store::Settings>();
        session = std::make_unique<PhotobookSession>(*settings);
        model = std::make_unique<PhotoListModel>(*session, thumbs);
        PhotoList photos;
        for (const char* name : {"P1.jpg", "P2.jpg", "P3.jpg", "P4.jpg", "P5.jpg"}) {
            photos << PhotoEntry{path(name), QByteArray(name) != "P2.jpg", std::nullopt};
        }
        session->set_photo_order(folder, photos);
        model->show(folder, view);
    }

    QStringList shown() const {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row) {
            names << QFileInfo(model->path_at(row)).fileName();
        }
        return names;
    }
    QStringList stored() const {
        QStringList names;
        for (const PhotoEntry& e : session->photos().list(folder)) {
            names << (e.used ? QString() : QStringLiteral("-")) + QFileInfo(e.path).fileName();
        }
        return names;
    }

  private Q_SLOTS:
    void cleanup() {
        model.reset();
        session.reset();
        thumbs.clear();
    }

    void rows_by_view() {
        make(PhotoView::Thumb);
        QCOMPARE(shown(), (QStringList{"P1.jpg", "P2.jpg", "P3.jpg", "P4.jpg", "P5.jpg"}));
        const QModelIndex p2 = model->index(1);
        QCOMPARE(p2.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(p2.data(Qt::DisplayRole).toString(), QStringLiteral("P2"));
        // The number is the paste order: the left-out P2 has none, and P3 is pasted second.
        QCOMPARE(p2.data(NUMBER_ROLE).toInt(), 0);
        QCOMPARE(model->index(2).data(NUMBER_ROLE).toInt(), 2);
        QVERIFY(model->flags(p2).testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(model->flags(p2).testFlag(Qt::ItemIsDragEnabled));
        QVERIFY(model->setData(p2, int(Qt::Checked), Qt::CheckStateRole));
        QCOMPARE(model->index(2).data(NUMBER_ROLE).toInt(), 3);
        QVERIFY(model->setData(p2, int(Qt::Unchecked), Qt::CheckStateRole));
        QCOMPARE(model->index(4).data(NUMBER_ROLE).toInt(), 4);
        model->show(folder, PhotoView::List);
        QCOMPARE(model->index(1).data().toString(), QStringLiteral("P2"));
        QCOMPARE(model->index(2).data().toString(), QStringLiteral("2.  P3"));
        QVERIFY(model->index(2).data(Qt::DecorationRole).isNull());
        model->show(folder, PhotoView::Page);
        QCOMPARE(shown(), (QStringList{"P1.jpg", "P3.jpg", "P4.jpg", "P5.jpg"}));
        QCOMPARE(model->index(0).data(NUMBER_ROLE).toInt(), 1);
        QCOMPARE(model->row_of(path("P2.jpg")), -1);
    }

    // A tick goes to the session; in page view the photo leaves at the next turn.
    void ticks_go_to_the_session() {
        make(PhotoView::Page);
        QVERIFY(model->setData(model->index(1), int(Qt::Unchecked), Qt::CheckStateRole));
        QCOMPARE(stored(), (QStringList{"P1.jpg", "-P2.jpg", "-P3.jpg", "P4.jpg", "P5.jpg"}));
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QTRY_COMPARE(shown(), (QStringList{"P1.jpg", "P4.jpg", "P5.jpg"}));
        // Changes made elsewhere in the session come back at once.
        session->set_all_used(folder, true);
        QCOMPARE(model->rowCount(), 5);
    }

    // A move in page view leaves the left-out photo where it was; a held index (the view's
    // selection) follows its photo to its new row.
    void moves_keep_left_out_photos_and_follow_the_selection() {
        make(PhotoView::Page);
        const QPersistentModelIndex p5(model->index(3));
        QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
        QCOMPARE(model->move_rows({3}, 0), 0);
        QCOMPARE(stored(), (QStringList{"P5.jpg", "-P2.jpg", "P1.jpg", "P3.jpg", "P4.jpg"}));
        QCOMPARE(shown(), (QStringList{"P5.jpg", "P1.jpg", "P3.jpg", "P4.jpg"}));
        QCOMPARE(layout.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(p5.row(), 0);
        QCOMPARE(p5.data(NUMBER_ROLE).toInt(), 1);
        // A scattered block in the other views becomes one, in its order.
        model->show(folder, PhotoView::Thumb);
        QCOMPARE(model->move_rows({0, 4}, 2), 2);
        QCOMPARE(stored(), (QStringList{"-P2.jpg", "P1.jpg", "P5.jpg", "P4.jpg", "P3.jpg"}));
    }

    // Icons come from the cache of the view's size; page icons are made at the size the
    // grid draws them, and an arrival redraws only its own row.
    void icons_follow_the_cache() {
        make(PhotoView::Page);
        model->set_page_icon(QSize(200, 150), 1.0);
        const QIcon waiting = model->index(0).data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(waiting.availableSizes().value(0), QSize(200, 150));
        QPixmap big(PAGE_THUMB_W, PAGE_THUMB_H);
        big.fill(Qt::white);
        thumbs.insert(model->thumb_key(path("P3.jpg")), big);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        model->thumbnail_arrived(path("P3.jpg"), QStringLiteral("t|") + path("P3.jpg"));
        QCOMPARE(changed.count(), 0);  // a thumbnail-view size: not this view's
        model->thumbnail_arrived(path("P3.jpg"), model->thumb_key(path("P3.jpg")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        const QImage icon = model->index(1)
                                .data(Qt::DecorationRole)
                                .value<QIcon>()
                                .pixmap(QSize(200, 150))
                                .toImage();
        QCOMPARE(icon.size(), QSize(200, 150));
        // The number badge, red, in the top-left corner of the white picture.
        const QColor badge = icon.pixelColor(15, 15);
        QVERIFY(badge.red() > 150 && badge.green() < 100);
        QCOMPARE(icon.pixelColor(150, 100), QColor(Qt::white));
    }

    // Icons past the turn's time wait for the next turn: the row shows the placeholder,
    // then is announced again and gets its picture.
    void icons_past_the_turn_wait_for_the_next() {
        make(PhotoView::Thumb);
        model->set_icon_turn_ms(0);
        QPixmap picture(THUMB_W, THUMB_H);
        picture.fill(Qt::white);
        for (const char* name : {"P1.jpg", "P3.jpg"}) {
            thumbs.insert(model->thumb_key(path(name)), picture);
        }
        const auto is_placeholder = [this](int row) {
            const QImage shown = model->index(row)
                                     .data(Qt::DecorationRole)
                                     .value<QIcon>()
                                     .pixmap(QSize(THUMB_W, THUMB_H))
                                     .toImage();
            return shown.pixelColor(THUMB_W / 2, THUMB_H - 5) != QColor(Qt::white);
        };
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(!is_placeholder(0));  // the turn's first icon is always made
        QVERIFY(is_placeholder(2));   // P3, cached, but past the turn's time
        QVERIFY(changed.isEmpty());
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
        QVERIFY(!is_placeholder(2));
    }
};

QTEST_MAIN(TestPhotoListModel)
#include "tst_photo_list_model.moc"
