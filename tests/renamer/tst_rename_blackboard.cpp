// Capture dates and photos with electronic blackboard data: a date write would break the
// photo's check value, so the date dialog leaves them out unless the user insists, and the
// commit's question says again what insisting breaks.
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimeEdit>
#include <QtTest>

#include "core/photo_header.h"
#include "renamer/date_time_dialog.h"
#include "renamer/rename_row.h"
#include "support/blackboard_fixtures.h"
#include "support/photo_fixtures.h"
#include "window_fixture.h"

using namespace rename_test;
using namespace test_support;

namespace {

QByteArray hash_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

bool has_pending_dt(const WindowFixture& f, const QString& name) {
    const QVariant dt = f.data(f.row_of(name), renamer::DT_ROLE);
    return dt.canConvert<renamer::LocalDateTime>() && dt.value<renamer::LocalDateTime>().isValid();
}

const QDate NEW_DAY(2024, 5, 6);

// A tree with a blackboard photo and an ordinary one, both marked, and the date dialog
// answered with a new day and the file-time sync; overwrite ticks the dialog's override.
// Returns the warning the dialog showed (empty: none).
QString ask_new_day(WindowFixture& f, bool overwrite) {
    const QString board = f.path(QStringLiteral("bb.jpg"));
    write_bytes(
        board, with_blackboard(exif_photo_bytes(QStringLiteral("bb.jpg")), BlackboardLayout::full));
    // XMP that names the blackboard but cannot be parsed: its check value may be there all
    // the same.
    write_bytes(f.path(QStringLiteral("broken.jpg")),
                with_blackboard(exif_photo_bytes(QStringLiteral("broken.jpg")),
                                BlackboardLayout::broken));
    f.photo(QStringLiteral("plain.jpg"));
    if (!f.open()) {
        return QStringLiteral("not opened");
    }
    f.key(Qt::Key_A);
    QString warning;
    ModalAnswer answer([&](QWidget* w) {
        auto* d = qobject_cast<renamer::DateTimeDialog*>(w);
        QVERIFY(d && d->blackboard_note && d->blackboard_check);
        warning = d->blackboard_note->text();
        QVERIFY(!d->blackboard_check->isChecked());  // by default the photo is kept
        d->date_check->setChecked(true);
        d->date_edit->setDate(NEW_DAY);
        d->time_check->setChecked(false);
        d->ftime_check->setChecked(true);
        d->blackboard_check->setChecked(overwrite);
        d->accept();
    });
    f.trigger("act_datetime");
    return answer.answered() ? warning : QStringLiteral("not answered");
}

}  // namespace

class TestRenameBlackboard : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void date_write_leaves_blackboard_photos_byte_for_byte() {
        WindowFixture f;
        const QString warning = ask_new_day(f, false);
        QVERIFY2(warning.contains(QStringLiteral("電子小黒板のデータがある写真が 2 件")),
                 qPrintable(warning));
        QVERIFY(warning.contains(QStringLiteral("・bb.jpg")));
        QVERIFY(warning.contains(QStringLiteral("・broken.jpg")));
        QVERIFY(!warning.contains(QStringLiteral("plain.jpg")));
        QVERIFY(!has_pending_dt(f, QStringLiteral("bb.jpg")));
        QVERIFY(!has_pending_dt(f, QStringLiteral("broken.jpg")));
        QVERIFY(has_pending_dt(f, QStringLiteral("plain.jpg")));
        // The file times may still follow: they are no part of the bytes.
        QVERIFY(f.data(f.row_of(QStringLiteral("bb.jpg")), renamer::FTIME_ROLE).toBool());
        QVERIFY2(f.status().contains(QStringLiteral("小黒板の写真 2 件は撮影日時を変えません")),
                 qPrintable(f.status()));

        const QString board = f.path(QStringLiteral("bb.jpg"));
        const QByteArray before = hash_of(board);
        TwoAnswers answers;
        f.trigger("act_commit");
        f.settle();
        QCOMPARE(answers.first->text(),
                 QStringLiteral("1 件の撮影日時変更、3 件の作成日時合わせ を実行します。\n"
                                "よろしいですか？"));
        QVERIFY(answers.second && answers.second->answered());
        QCOMPARE(hash_of(board), before);
        const photobook_core::PhotoHeader plain =
            photobook_core::read_photo_header(f.path(QStringLiteral("plain.jpg")));
        QVERIFY(plain.exif_datetime);
        QCOMPARE(plain.exif_datetime->date(), NEW_DAY);
    }

    void override_writes_after_a_second_warning() {
        WindowFixture f;
        ask_new_day(f, true);
        QVERIFY(has_pending_dt(f, QStringLiteral("bb.jpg")));
        const QString board = f.path(QStringLiteral("bb.jpg"));
        const QByteArray before = hash_of(board);

        // Answering No, the default of this question, writes nothing.
        {
            bool no_by_default = false;
            ModalAnswer no([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                no_by_default = box && box->defaultButton() == box->button(QMessageBox::No);
                click_button(QStringLiteral("No"))(w);
            });
            f.trigger("act_commit");
            f.settle();
            QVERIFY(no.answered());
            QVERIFY(no_by_default);
            QVERIFY2(no.text().contains(QStringLiteral(
                         "注意: 電子小黒板のデータがある写真 2 件に撮影日時を書き込みます")),
                     qPrintable(no.text()));
            QVERIFY(no.text().contains(QStringLiteral("・bb.jpg")));
            QVERIFY(no.text().endsWith(QStringLiteral("\nよろしいですか？")));
        }
        QCOMPARE(hash_of(board), before);

        TwoAnswers answers;
        f.trigger("act_commit");
        f.settle();
        QVERIFY(answers.second && answers.second->answered());
        QVERIFY(hash_of(board) != before);
        const photobook_core::PhotoHeader written = photobook_core::read_photo_header(board);
        QVERIFY(written.exif_datetime);
        QCOMPARE(written.exif_datetime->date(), NEW_DAY);
        // Only the EXIF changed: the blackboard is still there to read.
        QVERIFY(written.blackboard);
    }
};

QTEST_MAIN(TestRenameBlackboard)
#include "tst_rename_blackboard.moc"
