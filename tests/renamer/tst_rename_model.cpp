// The rename list's model over a session, and the list that shows it: every change of the
// session's rows reaches views as the model signal that says it, the roles read the
// session's rows, and the list hides the rows the model calls hidden.
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "base/path_text.h"
#include "renamer/file_list_widget.h"
#include "renamer/rename_list_model.h"
#include "renamer/rename_session.h"
#include "renamer/row_data.h"
#include "support/photo_fixtures.h"

using renamer::RenameListModel;
using renamer::RenameSession;

namespace {

// A top folder with the folder "sub" and photos a, b and c.
class Tree {
  public:
    // Makes "sub" first and then the three photos, all inside a fresh temporary folder that is
    // removed when the Tree is destroyed, so each test starts from the same four entries.
    Tree() {
        QDir(root()).mkpath(QStringLiteral("sub"));
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            test_support::write_marked_photo(path(QString::fromLatin1(name)), 16, 12);
        }
    }
    QString root() const { return base::path_text::absolute(dir.path()); }
    QString path(const QString& rel) const {
        return QDir::toNativeSeparators(base::path_text::join(root(), rel));
    }
    QTemporaryDir dir;
};

// open_root and relist finish in the background. settle polls busy() until it turns false, or for
// at most 20 seconds, and returns false on timeout so QVERIFY fails instead of reading a
// half-filled model.
bool settle(const RenameSession& s) {
    return QTest::qWaitFor([&s] { return !s.busy(); }, 20000);
}

QStringList names(const RenameListModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        out.append(model.index(r).data(renamer::NAME_ROLE).toString());
    }
    return out;
}

QColor colour(const RenameListModel& model, int row) {
    const QVariant brush = model.index(row).data(Qt::ForegroundRole);
    return brush.isValid() ? brush.value<QBrush>().color() : QColor();
}

}  // namespace

class TestRenameModel : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void relays_the_session_and_reads_its_rows() {
        Tree tree;
        RenameSession session;
        RenameListModel model(session);
        // The tester checks the model's consistency on each change it sees and reports through
        // QtTest, so a wrong begin/end pairing fails the test by itself.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        session.open_root(tree.root());
        QVERIFY(settle(session));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(names(model), (QStringList{"sub", "a.jpg", "b.jpg", "c.jpg"}));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("[sub]"));
        QCOMPARE(model.index(0).data(renamer::KIND_ROLE).toString(),
                 QLatin1String(renamer::KIND_DIR));
        QCOMPARE(colour(model, 0), QColor(renamer::FOLDER_COLOR));
        QVERIFY(!colour(model, 1).isValid());
        QCOMPARE(model.index(1).data(renamer::PATH_ROLE).toString(), tree.path("a.jpg"));

        // One stem edit must give exactly one dataChanged, and both its top-left and bottom-right
        // indexes must be row 1, so only that row is repainted.
        session.set_stem(1, QStringLiteral("x"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("x.jpg"));
        QCOMPARE(model.index(1).data(renamer::STEM_ROLE).toString(), QStringLiteral("x"));
        QCOMPARE(colour(model, 1), QColor(renamer::PENDING_COLOR));

        // Each call adds one dataChanged, bringing the total to three. Deleted row 2 then reads as
        // hidden, while marked row 3 does not.
        session.mark_deleted({2});
        session.set_mark(3, true);
        QCOMPARE(changed.count(), 3);
        QVERIFY(model.index(2).data(renamer::DELETE_ROLE).toBool());
        QVERIFY(model.index(2).data(renamer::HIDDEN_ROLE).toBool());
        QVERIFY(model.index(3).data(renamer::MARK_ROLE).toBool());
        QVERIFY(!model.index(3).data(renamer::HIDDEN_ROLE).toBool());

        QVERIFY(QDir(tree.root()).mkdir(QStringLiteral("new")));
        // insert_dir_row returns the row it chose. rowsInserted's second argument, the first
        // inserted row, must equal that row, and the listing shows "new" ahead of "sub".
        const int place = session.insert_dir_row(tree.path("new"), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), place);
        QCOMPARE(names(model), (QStringList{"new", "sub", "a.jpg", "b.jpg", "c.jpg"}));
        session.remove_row(place);
        QVERIFY(QDir(tree.root()).rmdir(QStringLiteral("new")));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(names(model), (QStringList{"sub", "a.jpg", "b.jpg", "c.jpg"}));

        // A listing replaces every row; the pending ones come back as they were.
        session.relist();
        QVERIFY(settle(session));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("x.jpg"));
        QVERIFY(model.index(2).data(renamer::HIDDEN_ROLE).toBool());
        // clear also resets the model, making the third reset, and leaves it with no rows.
        session.clear();
        QCOMPARE(resets.count(), 3);
        QCOMPARE(model.rowCount(), 0);
    }

    void the_list_hides_the_rows_the_model_calls_hidden() {
        Tree tree;
        RenameSession session;
        RenameListModel model(session);
        renamer::FileListWidget list;
        list.setModel(&model);
        // Collects the names of the rows the view hides, reading them through the view's own
        // model.
        const auto hidden = [&list] {
            QStringList out;
            for (int r = 0; r < list.count(); ++r) {
                if (list.isRowHidden(r)) {
                    out.append(list.model()->index(r, 0).data(renamer::NAME_ROLE).toString());
                }
            }
            return out;
        };
        session.open_root(tree.root());
        QVERIFY(settle(session));
        QVERIFY(hidden().isEmpty());
        session.mark_deleted({2});
        QCOMPARE(hidden(), QStringList{"b.jpg"});
        // A reset forgets the view's hidden rows; they are hidden again from the model.
        session.relist();
        QVERIFY(settle(session));
        QCOMPARE(hidden(), QStringList{"b.jpg"});
        QVERIFY(QDir(tree.root()).mkdir(QStringLiteral("new")));
        // With "new" inserted at the top, b.jpg shifts from row 2 to row 3 (new, sub, a, b, c),
        // and its hidden flag must move with it.
        session.insert_dir_row(tree.path("new"), 0);
        QCOMPARE(hidden(), QStringList{"b.jpg"});
        QVERIFY(list.isRowHidden(3));
    }
};

QTEST_MAIN(TestRenameModel)
#include "tst_rename_model.moc"
