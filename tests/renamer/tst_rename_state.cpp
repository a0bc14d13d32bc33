/*
 * These tests cover how the rename window saves and restores its state as JSON. to_state writes
 * the root, the shown folder, the sort index, the current name and the pending entries; from_state
 * reads them back through WindowFixture. Missing folders, unknown names, wrong value types, bad
 * dates and names that try to leave their folder each fall back to a default. A missing or
 * malformed root is refused and leaves the window unchanged. Further tests check that clear_all
 * returns to a fresh window's state and that closing asks a question only when changes are
 * pending.
 */
#include <QComboBox>
#include <QDir>
#include <QStatusBar>
#include <QtTest>

#include "support/json_qtest.h"
#include "window_fixture.h"

using namespace rename_test;
using namespace test_support;
using json = nlohmann::ordered_json;

namespace {

json entry_of(const json& state, const QString& path) {
    // Linear search of the "pending" array. A match needs a string value equal to the path, and
    // when nothing matches a null json is returned.
    for (const json& e : state["pending"]) {
        if (e["path"] == path.toStdString()) {
            return e;
        }
    }
    return nullptr;
}

}  // namespace

class TestRenameState : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void fresh_window_gives_the_empty_section() {
        WindowFixture f;
        // ordered_json keeps insertion order, so comparing the dumps checks the key order as well
        // as the values.
        const json expected = json::parse(
            R"({"root_dir": null, "directory": null, "sort_index": 0, "current": "", "pending": []})");
        QCOMPARE(QString::fromStdString(f.window->to_state().dump()),
                 QString::fromStdString(expected.dump()));
    }

    void round_trip_through_the_file_text() {
        WindowFixture f;
        for (const char* name : {"a/1.jpg", "a/4.jpg", "a/5.jpg", "b/2.jpg", "c/3.jpg"}) {
            f.photo(QString::fromLatin1(name));
        }
        // The pending entries cover a rename, a deletion in b, a move from c into a, a date-time
        // with microseconds plus ftime, and a date-time given in whole seconds.
        const json saved = {
            {"root_dir", f.root().toStdString()},
            {"directory", f.path("a").toStdString()},
            {"sort_index", 1},
            {"current", "4.jpg"},
            {"pending",
             {{{"path", f.path("a/1.jpg").toStdString()}, {"stem", "一"}},
              {{"path", f.path("b/2.jpg").toStdString()}, {"delete", true}},
              {{"path", f.path("c/3.jpg").toStdString()}, {"move", f.path("a").toStdString()}},
              {{"path", f.path("a/4.jpg").toStdString()},
               {"dt", "2021-02-03T04:05:06.000007"},
               {"ftime", true}},
              {{"path", f.path("a/5.jpg").toStdString()}, {"dt", "2021-02-03T04:05:06"}}}}};
        QVERIFY(f.window->from_state(saved));
        f.settle();
        // Sort index 1 is restored in the combo box, and the cursor sits on the saved current
        // name.
        QCOMPARE(f.sort_combo()->currentIndex(), 1);
        QCOMPARE(f.current_name(), QStringLiteral("4.jpg"));
        // The incoming photo is listed in its target folder; name order descending.
        QCOMPARE(f.rows(), (QStringList{"..", "5.jpg", "4.jpg", "3.jpg", "1.jpg"}));
        // The moved photo keeps its own stem, since only a move was planned for it.
        QCOMPARE(f.proposed_stem(QStringLiteral("3.jpg")), QStringLiteral("3"));

        const json first = f.window->to_state();
        // dump(1) writes indented text, so the reload also goes through real file text rather than
        // the json object itself.
        const json again = json::parse(first.dump(1));
        WindowFixture g;
        QVERIFY(g.window->from_state(again));
        g.settle();
        const json second = g.window->to_state();
        QCOMPARE(QString::fromStdString(second.dump()), QString::fromStdString(first.dump()));
        QCOMPARE(second["pending"].size(), 5u);
        // The microsecond fraction survives the round trip, while a whole-second date-time is
        // written without any fraction.
        QCOMPARE(QString::fromStdString(entry_of(second, f.path("a/4.jpg"))["dt"]),
                 QStringLiteral("2021-02-03T04:05:06.000007"));
        QCOMPARE(QString::fromStdString(entry_of(second, f.path("a/5.jpg"))["dt"]),
                 QStringLiteral("2021-02-03T04:05:06"));
        const json moved = entry_of(second, f.path("c/3.jpg"));
        QCOMPARE(QString::fromStdString(moved["move"]), f.path("a"));
        // A move entry is written out in full, with stem, orig_stem and ext taken from the photo
        // itself.
        QCOMPARE(moved["stem"], "3");
        QCOMPARE(moved["orig_stem"], "3");
        QCOMPARE(moved["ext"], ".jpg");
        // Entries with no move write it as null.
        QVERIFY(entry_of(second, f.path("a/1.jpg"))["move"].is_null());

        // Deleted and moved photos are hidden where they lie.
        QVERIFY(g.window->from_state(json{{"root_dir", f.root().toStdString()},
                                          {"directory", f.path("b").toStdString()},
                                          {"pending", second["pending"]}}));
        g.settle();
        // These states have no sort_index or current key, and they still load.
        QCOMPARE(g.rows(), (QStringList{"..", "[2.jpg]"}));
        QVERIFY(g.window->from_state(json{{"root_dir", f.root().toStdString()},
                                          {"directory", f.path("c").toStdString()},
                                          {"pending", second["pending"]}}));
        g.settle();
        QCOMPARE(g.rows(), (QStringList{"..", "[3.jpg]"}));
    }

    void missing_folders_and_names_fall_back() {
        WindowFixture f;
        f.photo("a/1.jpg");
        f.photo("a/2.jpg");
        const QString gone = f.folder("gone");
        QDir(gone).removeRecursively();
        QTemporaryDir elsewhere;
        // Three bad shown folders: one removed, one outside the root, and an empty string. Each
        // falls back to the root, and the unknown current name falls back to the first row, folder
        // a.
        for (const QString& shown : {gone, elsewhere.path(), QString()}) {
            QVERIFY(f.window->from_state(json{{"root_dir", f.root().toStdString()},
                                              {"directory", shown.toStdString()},
                                              {"current", "none.jpg"}}));
            f.settle();
            QCOMPARE(f.window->directory(), f.root());
            QCOMPARE(f.current_name(), QStringLiteral("a"));
        }
        // A top folder that is not there: refused, nothing changes.
        QVERIFY(!f.window->from_state(json{{"root_dir", gone.toStdString()}}));
        f.settle();
        // The refused state leaves the earlier root in place.
        QCOMPARE(f.window->root_dir(), f.root());
    }

    // Values of the wrong type anywhere read with the fallbacks and never crash.
    void wrong_types_read_with_fallbacks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("sort_index");
        QTest::addColumn<QString>("pending");  // dump of to_state's pending, ROOT for the root

        // A document that is not an object, or whose root is not a string, is refused (taken
        // false).
        QTest::newRow("array") << "[]" << false << 0 << "";
        QTest::newRow("root number") << R"({"root_dir": 5})" << false << 0 << "";
        QTest::newRow("root null") << R"({"root_dir": null, "pending": []})" << false << 0 << "";
        QTest::newRow("everything else wrong")
            << R"({"root_dir": "ROOT", "directory": 7, "sort_index": "2", "current": false, "pending": {}})"
            << true << 0 << "[]";
        QTest::newRow("sort 2.5") << R"({"root_dir": "ROOT", "sort_index": 2.5})" << true << 0
                                  << "[]";
        // A sort index that is out of range, fractional or boolean reads as 0, while 3 is
        // accepted.
        QTest::newRow("sort 7") << R"({"root_dir": "ROOT", "sort_index": 7})" << true << 0 << "[]";
        QTest::newRow("sort true")
            << R"({"root_dir": "ROOT", "sort_index": true})" << true << 0 << "[]";
        QTest::newRow("sort 3") << R"({"root_dir": "ROOT", "sort_index": 3})" << true << 3 << "[]";
        // Elements that are not objects, a non-string path and a path to a missing photo are all
        // skipped, which leaves no pending entries.
        QTest::newRow("elements not objects")
            << R"({"root_dir": "ROOT", "pending": [5, "x", null, [1, 2, 3], {"path": 9}, {"path": "ROOT/none.jpg", "delete": true}]})"
            << true << 0 << "[]";
        // Only q appears in the expected output. Its stem and ext come from the file, delete 1
        // reads as false, an empty move reads as null, month 13 makes dt null, and its ftime true
        // is kept.
        QTest::newRow("fields of wrong types")
            << R"({"root_dir": "ROOT", "pending": [{"path": "ROOT/p.jpg", "stem": 3, "orig_stem": 4, "ext": [], "delete": "yes", "move": 4, "dt": 5, "ftime": "true"},
                  {"path": "ROOT/q.jpg", "stem": ["x"], "delete": 1, "move": "", "dt": "2021-13-01T00:00:00", "ftime": true}]})"
            << true << 0
            << R"([{"path":"ROOT/q.jpg","stem":"q","orig_stem":"q","ext":".jpg","delete":false,"move":null,"dt":null,"ftime":true}])";
        // A move into the photo's own folder becomes null, so only ftime keeps the entry.
        QTest::newRow("move into its own folder")
            << R"({"root_dir": "ROOT", "pending": [{"path": "ROOT/p.jpg", "move": "ROOT", "ftime": true}]})"
            << true << 0
            << R"([{"path":"ROOT/p.jpg","stem":"p","orig_stem":"p","ext":".jpg","delete":false,"move":null,"dt":null,"ftime":true}])";
        // The "../" parts are removed from the stem, leaving "outside" inside the photo's own
        // folder.
        QTest::newRow("names never leave their folder")
            << R"({"root_dir": "ROOT", "pending": [{"path": "ROOT/p.jpg", "stem": "../../outside"}]})"
            << true << 0
            << R"([{"path":"ROOT/p.jpg","stem":"outside","orig_stem":"p","ext":".jpg","delete":false,"move":null,"dt":null,"ftime":false}])";
    }

    void wrong_types_read_with_fallbacks() {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(int, sort_index);
        QFETCH(QString, pending);
        WindowFixture f;
        f.photo("p.jpg");
        f.photo("q.jpg");
        const json state = json::parse(
            QString(text).replace("ROOT", test_support::json_escaped(f.root())).toStdString());
        QCOMPARE(f.window->from_state(state), taken);
        f.settle();
        QCOMPARE(f.sort_combo()->currentIndex(), sort_index);
        if (taken) {
            QCOMPARE(f.window->directory(), f.root());
            QCOMPARE(QString::fromStdString(f.window->to_state()["pending"].dump()),
                     QString(pending)
                         .replace("ROOT/", test_support::json_escaped(f.root() + QDir::separator()))
                         .replace("ROOT", test_support::json_escaped(f.root())));
        } else {
            // Without an accepted state, the window never gets a root.
            QVERIFY(f.window->root_dir().isEmpty());
        }
    }

    void clear_all_gives_the_empty_window() {
        WindowFixture f;
        f.photo("a.jpg");
        QVERIFY(f.window->from_state(
            json{{"root_dir", f.root().toStdString()},
                 {"sort_index", 2},
                 {"pending", {{{"path", f.path("a.jpg").toStdString()}, {"stem", "b"}}}}}));
        // clear_all follows a loaded state that had sort index 2 and a pending rename, so every
        // part of it has to be reset.
        f.window->clear_all();
        f.settle();
        QCOMPARE(f.count(), 0);
        QCOMPARE(f.window->pending_count(), 0);
        QCOMPARE(f.sort_combo()->currentIndex(), 0);
        QCOMPARE(f.status(), QStringLiteral("フォルダを開いてください"));
        WindowFixture fresh;
        // After clearing, the state matches a fresh window's state exactly.
        QCOMPARE(QString::fromStdString(f.window->to_state().dump()),
                 QString::fromStdString(fresh.window->to_state().dump()));
    }

    void closing_with_pending_changes_asks() {
        WindowFixture f;
        f.photo("a.jpg");
        QVERIFY(f.open());
        {
            // Nothing pending: closes without a question.
            ModalAnswer none(reject_dialog(), 300);
            // With nothing pending, close succeeds and no dialog is answered.
            QVERIFY(f.window->close());
            QVERIFY(!none.answered());
        }
        f.window->show();
        f.rename(QStringLiteral("a.jpg"), QStringLiteral("b"));
        ModalAnswer answer(reject_dialog());
        // Once a rename is pending, the rejected question cancels the close and the window stays
        // visible.
        QVERIFY(!f.window->close());
        QVERIFY(answer.answered());
        QCOMPARE(answer.title(), QStringLiteral("未書き込みの変更"));
        QVERIFY(f.window->isVisible());
    }
};

// QTEST_MAIN creates the application object that the widget-based fixture needs.
QTEST_MAIN(TestRenameState)
#include "tst_rename_state.moc"
