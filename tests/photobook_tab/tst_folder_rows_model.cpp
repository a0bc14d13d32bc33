// The folder table's model over a session, without a display: every change of the session
// reaches the views as a consistent model signal, and edits land in the session.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "photobook_tab/folder_columns.h"
#include "photobook_tab/folder_rows_model.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photobook_session.h"
#include "settings_store/settings.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"

using namespace photobook_tab;

namespace {

// Members are built in declaration order and destroyed in reverse. The sandbox exists before
// Settings is constructed. The session is built over the settings, the model over the session and
// the tester over the model, so the model and tester go before the session they read.
struct Site {
    test_support::SettingsSandbox sandbox;
    QTemporaryDir dir;
    settings_store::Settings settings;
    PhotobookSession session{settings};
    FolderRowsModel model{session};
    // Checks the model's answers and signals after each change.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    // Every path the tests compare against is built from this, with native separators, so expected
    // values match the tooltip and PATH_ROLE text; the parent folder's name is not ASCII.
    QString root() const { return QDir::toNativeSeparators(dir.filePath("現場")); }
    // Folders A, B, C ... under the parent folder, one photo more in each.
    void make_folders(int count) const {
        // Folder i holds i + 1 photos: with count 2, A gets 0.jpg and B gets 0.jpg and 1.jpg,
        // which is why row B reads "2 / 2". Names run on from 'A' by character code.
        for (int i = 0; i < count; ++i) {
            const QString folder = QDir(root()).filePath(QString(QChar('A' + i)));
            QDir().mkpath(folder);
            for (int n = 0; n <= i; ++n) {
                test_support::write_marked_photo(QDir(folder).filePath(QString::number(n) + ".jpg"),
                                                 16, 12);
            }
        }
    }
    // The load ends on its own schedule; this polls the session for up to 30 seconds and returns
    // false on timeout, so a QVERIFY around it fails instead of reading half-loaded rows. keep is
    // handed to the session unchanged.
    bool load(bool keep) {
        session.load(root(), keep);
        return QTest::qWaitFor([this] { return !session.loading(); }, 30000);
    }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return model.index(row, column).data(role);
    }
    // Folder-column text of each row in model order; the move and reload tests compare row order
    // through it.
    QStringList names() const {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            out << cell(row, COL_FOLDER).toString();
        }
        return out;
    }
};

}  // namespace

// Each slot builds its own Site, so no folders, settings or signal spies carry over between tests.
class TestFolderRowsModel : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void shows_the_session_s_rows();
    void edits_go_into_the_session();
    void moved_rows_keep_their_indexes_data();
    void moved_rows_keep_their_indexes();
    void loads_commits_and_clears_reset_the_rows();
};

void TestFolderRowsModel::shows_the_session_s_rows() {
    Site s;
    s.make_folders(2);
    QVERIFY(s.load(false));
    // B's full native path is what both the folder tooltip and the use column's PATH_ROLE return.
    const QString b = QDir::toNativeSeparators(QDir(s.root()).filePath("B"));
    QCOMPARE(s.model.rowCount(), 2);
    QCOMPARE(s.model.columnCount(), COL_COUNT_ALL);
    QCOMPARE(s.names(), (QStringList{"A", "B"}));
    QCOMPARE(s.cell(1, COL_FOLDER, Qt::ToolTipRole).toString(), b);
    QCOMPARE(s.cell(1, COL_USE, PATH_ROLE).toString(), b);
    // After a load the subtitle column shows the folder's own name with its box ticked, while the
    // date box starts unticked.
    QCOMPARE(s.cell(1, COL_MINOR).toString(), QStringLiteral("B"));
    QCOMPARE(s.cell(1, COL_MINOR, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(s.cell(1, COL_DATE, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(s.cell(1, COL_KIND, Qt::EditRole).toInt(), s.settings.default_kind());
    // Counts read used / total; both of B's photos start in use.
    QCOMPARE(s.cell(1, COL_COUNT).toString(), QStringLiteral("2 / 2"));
    QCOMPARE(s.model.headerData(COL_FOLDER, Qt::Horizontal).toString(), QStringLiteral("フォルダ"));
    // Only the subtitle's text and the form are edited in place; the folder is not a box.
    QVERIFY(s.model.flags(s.model.index(0, COL_MINOR)) & Qt::ItemIsEditable);
    QVERIFY(!(s.model.flags(s.model.index(0, COL_FOLDER)) & Qt::ItemIsEditable));
    QVERIFY(!(s.model.flags(s.model.index(0, COL_FOLDER)) & Qt::ItemIsUserCheckable));
    // Rows can be dragged, and dropped between rows only.
    QVERIFY(s.model.flags(s.model.index(0, COL_FOLDER)) & Qt::ItemIsDragEnabled);
    QVERIFY(!(s.model.flags(s.model.index(0, COL_FOLDER)) & Qt::ItemIsDropEnabled));
    // The invalid root index accepts drops while items do not, so a drop lands between rows rather
    // than onto one.
    QVERIFY(s.model.flags({}) & Qt::ItemIsDropEnabled);
}

void TestFolderRowsModel::edits_go_into_the_session() {
    Site s;
    s.make_folders(2);
    QVERIFY(s.load(false));
    QSignalSpy changed(&s.model, &QAbstractItemModel::dataChanged);
    // Each of these four edits changes one cell and emits one dataChanged, giving the count of 4
    // checked below.
    QVERIFY(s.model.setData(s.model.index(1, COL_USE), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(s.model.setData(s.model.index(1, COL_MINOR), QStringLiteral("床付け")));
    QVERIFY(s.model.setData(s.model.index(1, COL_KIND), 2));
    QVERIFY(s.model.setData(s.model.index(1, COL_DATE), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(s.session.rows()[1],
             (RowState{s.session.rows()[1].folder, 2, "床付け", true, true, true, true, false}));
    QCOMPARE(changed.size(), 4);
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
    // Nothing to change, nothing told; a column without a box takes no tick.
    QVERIFY(s.model.setData(s.model.index(1, COL_KIND), 2));
    QVERIFY(!s.model.setData(s.model.index(1, COL_FOLDER), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changed.size(), 4);

    // Bulk changes and photo choices of the session reach the cells they change.
    s.session.edit_rows({0, 1}, [](RowState& row) { row.with_major = false; });
    QCOMPARE(s.cell(0, COL_MAJOR, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(changed.size(), 6);
    const QString b = s.session.rows()[1].folder;
    // Unmarking B's first photo is reported for row 1's count cell only, and its text drops from
    // "2 / 2" to "1 / 2".
    s.session.set_used(b, {s.session.photos().list(b)[0].path}, false);
    QCOMPARE(changed.size(), 7);
    QCOMPARE(changed.last().at(0).toModelIndex(), s.model.index(1, COL_COUNT));
    QCOMPARE(s.cell(1, COL_COUNT).toString(), QStringLiteral("1 / 2"));
}

void TestFolderRowsModel::moved_rows_keep_their_indexes_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("order");
    // With folders A to D, target is an insertion position in the old order: row 0 moved to 2
    // lands just before C. Moved rows keep their relative order however they are listed, and rows
    // {1, 2} dropped at 2 leave the order as it was.
    QTest::newRow("one down") << QList<int>{0} << 2 << QStringList{"B", "A", "C", "D"};
    QTest::newRow("two apart, to the top")
        << QList<int>{1, 3} << 0 << QStringList{"B", "D", "A", "C"};
    QTest::newRow("to the end, in any order")
        << QList<int>{2, 0} << 4 << QStringList{"B", "D", "A", "C"};
    QTest::newRow("onto itself") << QList<int>{1, 2} << 2 << QStringList{"A", "B", "C", "D"};
}

// Views hold rows by persistent indexes (current row, selection, pickers): after a move each
// still points at its folder.
void TestFolderRowsModel::moved_rows_keep_their_indexes() {
    QFETCH(QList<int>, rows);
    QFETCH(int, target);
    QFETCH(QStringList, order);
    Site s;
    s.make_folders(4);
    QVERIFY(s.load(false));
    // Persistent indexes on the subtitle column, whose text is the folder letter, so after any
    // move held[i] should still read 'A' + i.
    std::vector<QPersistentModelIndex> held;
    for (int row = 0; row < 4; ++row) {
        held.emplace_back(s.model.index(row, COL_MINOR));
    }
    QSignalSpy resets(&s.model, &QAbstractItemModel::modelReset);
    s.session.move_rows(rows, target);
    QCOMPARE(s.names(), order);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(held[row].data().toString(), QString(QChar('A' + row)));
        QCOMPARE(held[row].column(), COL_MINOR);
    }
    s.session.move_row(0, +1);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(held[row].data().toString(), QString(QChar('A' + row)));
    }
    // Neither move resets the model; a reset would drop these persistent indexes, so moves have to
    // arrive as row-move signals.
    QCOMPARE(resets.size(), 0);
}

void TestFolderRowsModel::loads_commits_and_clears_reset_the_rows() {
    Site s;
    s.make_folders(2);
    QSignalSpy resets(&s.model, &QAbstractItemModel::modelReset);
    QVERIFY(s.load(false));
    QCOMPARE(s.names(), (QStringList{"A", "B"}));
    // Loading resets the model at least once; the later check counts from here.
    const int after_load = int(resets.size());
    QVERIFY(after_load >= 1);

    const QString b = s.session.rows()[1].folder;
    const QString b2 = QDir::toNativeSeparators(QDir(s.root()).filePath("B2"));
    // The folder is renamed on disk first, and apply_moves then updates the row's path, so the
    // name reads B2 before any reload.
    QVERIFY(QDir().rename(b, b2));
    s.session.apply_moves({{b, b2}});
    QCOMPARE(s.names(), (QStringList{"A", "B2"}));
    // Reloading with keep set leaves the order as A, B2, and B2's two photos are found again under
    // the new name.
    QVERIFY(s.load(true));
    QCOMPARE(s.names(), (QStringList{"A", "B2"}));
    QCOMPARE(s.cell(1, COL_COUNT).toString(), QStringLiteral("2 / 2"));

    s.session.clear();
    QCOMPARE(s.model.rowCount(), 0);
    // Between them, apply_moves, the reload and clear add at least three more resets.
    QVERIFY(int(resets.size()) >= after_load + 3);
}

// Runs under QCoreApplication, with no widgets and no display.
QTEST_GUILESS_MAIN(TestFolderRowsModel)
#include "tst_folder_rows_model.moc"
