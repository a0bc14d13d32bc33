/*
 * Tests the tab's saved section: to_state() writes an ordered JSON object and restore() reads one
 * back, replacing the tab's work. Because Json is ordered_json, comparing dump() strings checks
 * key order as well as values. The tests cover key order and types, round trips through a second
 * fixture with its own settings, defaults for absent or older keys, clamping of current_row, roots
 * that are refused without changing the tab, values of the wrong type, folders that differ only in
 * letter case, cleared subtitles, and stored paths with redundant separators.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "support/json_qtest.h"
#include "tab_fixture.h"

using namespace photobook_tab;
using Json = nlohmann::ordered_json;

namespace {

// Converts to std::string as UTF-8, the encoding the JSON keys and paths are compared in.
std::string u8(const QString& s) {
    return s.toStdString();
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies rows to the test slot of the same
// name.
class TestTabState : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void section_keys_and_types();
    void a_round_trip_gives_the_same_work();
    void fallbacks_of_an_older_section();
    void current_row_is_clamped_data();
    void current_row_is_clamped();
    void a_missing_parent_folder_is_refused();
    void folders_differing_in_letter_case_stay_apart();
    void an_empty_subtitle_comes_back_as_the_folder_name();
    void a_cleared_subtitle_stays_cleared();
    void stored_paths_are_read_plainly();
    void values_of_the_wrong_type_read_with_fallbacks_data();
    void values_of_the_wrong_type_read_with_fallbacks();
};

// Pins the key order of the section and of a row, the integer and boolean types of kind and use,
// and the shape of photo entries.
void TestTabState::section_keys_and_types() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_caption(f.grid_item("2.jpg"), QStringLiteral("二"));
    const Json s = f.tab->to_state();
    std::vector<std::string> keys;
    for (const auto& [key, value] : s.items()) {
        keys.push_back(key);
    }
    QCOMPARE(keys, (std::vector<std::string>{"root", "major", "out_name", "current_row", "rows",
                                             "photos"}));
    std::vector<std::string> row_keys;
    for (const auto& [key, value] : s["rows"][0].items()) {
        row_keys.push_back(key);
    }
    QCOMPARE(row_keys,
             (std::vector<std::string>{"folder", "kind", "minor", "with_minor", "with_major",
                                       "with_caption", "with_date", "use"}));
    QCOMPARE(s["current_row"].get<int>(), 0);
    QVERIFY(s["rows"][0]["kind"].is_number_integer());
    QVERIFY(s["rows"][0]["use"].is_boolean());
    // Photos are keyed by folder path. Each entry is [path, used, caption], with null for a
    // caption never set and a string once one is.
    const Json photos = s["photos"][u8(a)];
    QCOMPARE(photos.dump(),
             Json::array({Json::array({u8(TabFixture::photo(a, "1.jpg")), true, nullptr}),
                          Json::array({u8(TabFixture::photo(a, "2.jpg")), true, "二"})})
                 .dump());

    // After clear_all the root is null and current_row is -1, marking that no row is current.
    f.tab->clear_all();
    const Json empty = f.tab->to_state();
    QVERIFY(empty["root"].is_null());
    QCOMPARE(empty["current_row"].get<int>(), -1);
}

// Makes many edits, saves the section, restores it into a second fixture and expects the same
// dump. Row order C, A, B comes from dragging C to the top.
void TestTabState::a_round_trip_gives_the_same_work() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg", "3.jpg"});
    f.folder("B", {"1.jpg"});
    f.folder("C", {"1.jpg", "2.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.major_edit()->setText(" 題 ");
    f.outname_edit()->setText("成果 ");
    f.set_kind(0, 2);
    f.set_text(1, COL_MINOR, " 別の名前 ");
    f.tick(1, COL_USE, false);
    f.tick(2, COL_DATE, true);
    f.tick(2, COL_MAJOR, false);
    Q_EMIT f.table()->rowsDropped({2}, 0);
    f.tab->show_folder(a);
    f.grid()->set_current_row(2);
    f.grid()->move_selected(-2);
    f.set_check(f.grid_item("2.jpg"), Qt::Unchecked);
    f.set_caption(f.grid_item("1.jpg"), QString());
    f.set_current(2, COL_FOLDER);
    const Json saved = f.tab->to_state();

    TabFixture g;  // settings of its own
    g.make_tab();
    QVERIFY(g.restore(saved));
    QCOMPARE(g.tab->to_state().dump(), saved.dump());
    // Leading and trailing spaces in the major and output name fields survive the round trip as
    // typed.
    QCOMPARE(g.major_edit()->text(), QStringLiteral(" 題 "));
    QCOMPARE(g.outname_edit()->text(), QStringLiteral("成果 "));
    QCOMPARE(g.current_row(), 2);
    QCOMPARE(g.row_names(), (QStringList{"C", "A", "B"}));
    QCOMPARE(g.store_names(a), (QStringList{"3.jpg", "1.jpg", "-2.jpg"}));
    // B is unticked, so 2 sheets remain. The photos are C's 2 plus A's 2 used ones (2.jpg is
    // excluded), 4 in all.
    QCOMPARE(g.status()->text(),
             QStringLiteral("シート 2 枚 / 写真 4 枚を貼り付けます   ［リンク貼り付け］"));
}

// Restores a section that lacks most keys and no longer matches the disk.
void TestTabState::fallbacks_of_an_older_section() {
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg"});
    const QString b = f.folder("B", {"1.jpg"});
    const QString gone = QDir(f.root).filePath("Z");
    f.settings->set_default_kind(2);
    f.make_tab();
    // Saved: only A (kind 0, no subtitle), a row whose folder is gone, and a photo deleted
    // since; 3.jpg is new in A and B is a new folder.
    test_support::write_marked_photo(TabFixture::photo(a, "3.jpg"), 16, 12);
    Json section = {
        {"root", u8(f.root)},
        {"major", nullptr},
        {"rows", Json::array({{{"folder", u8(gone)}, {"kind", 3}},
                              {{"folder", u8(a)}, {"kind", 0}, {"use", false}}})},
        {"photos",
         {{u8(a), Json::array({Json::array({u8(TabFixture::photo(a, "2.jpg")), false, "二"}),
                               Json::array({u8(TabFixture::photo(a, "9.jpg")), true, nullptr}),
                               Json::array({u8(TabFixture::photo(a, "1.jpg")), 1, nullptr})})}}},
    };
    QVERIFY(f.restore(section));
    QCOMPARE(f.row_names(), (QStringList{"A", "B"}));
    // A's saved kind 0 comes back as 2, the default kind set in the settings above. Its saved
    // use=false is kept.
    QCOMPARE(f.row(0), (RowState{a, 2, "A", true, true, true, false, false}));
    // B was not in the section, so it is added as a new row with the default kind and ticked.
    QCOMPARE(f.row(1), (RowState{b, 2, "B", true, true, true, false, true}));
    // The saved order puts 2.jpg (unused) first. 9.jpg no longer exists and is dropped, 1.jpg's
    // numeric 1 reads as used, and the new 3.jpg is appended.
    QCOMPARE(f.store_names(a), (QStringList{"-2.jpg", "1.jpg", "3.jpg"}));
    QCOMPARE(f.tab->photos().list(a)[0].caption, std::optional<QString>("二"));
    // A null major gives an empty field, an absent out_name gives the default name, and an absent
    // current_row gives row 0.
    QCOMPARE(f.major_edit()->text(), QString());
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場A_写真帳"));
    QCOMPARE(f.current_row(), 0);
}

// With three rows, values above the range clamp to the last row (index 2), including the largest
// unsigned 64-bit value. Negative values, text, fractions and a missing key all give row 0.
void TestTabState::current_row_is_clamped_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("row");
    QTest::newRow("beyond the rows") << QByteArray("7") << 2;
    QTest::newRow("negative") << QByteArray("-3") << 0;
    QTest::newRow("missing") << QByteArray() << 0;
    QTest::newRow("a text") << QByteArray("\"2\"") << 0;
    QTest::newRow("a fraction") << QByteArray("1.5") << 0;
    QTest::newRow("huge") << QByteArray("18446744073709551615") << 2;
    QTest::newRow("in range") << QByteArray("1") << 1;
}

void TestTabState::current_row_is_clamped() {
    QFETCH(QByteArray, value);
    QFETCH(int, row);
    TabFixture f;
    for (const char* name : {"A", "B", "C"}) {
        f.folder(name, {"1.jpg"});
    }
    f.make_tab();
    Json section = {{"root", u8(f.root)}};
    if (!value.isEmpty()) {
        // The key is set only when a value is given, so the "missing" row tests an absent
        // current_row.
        section["current_row"] = Json::parse(value.toStdString());
    }
    QVERIFY(f.restore(section));
    QCOMPARE(f.current_row(), row);
    // The folder shown must be the one of the row made current.
    QCOMPARE(f.tab->current_folder(), f.row(row).folder);
}

void TestTabState::a_missing_parent_folder_is_refused() {
    TabFixture f;
    f.folder("A", {"1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    const Json before = f.tab->to_state();
    // A root that does not exist, an empty or null root, and sections that are not objects or lack
    // a root are all refused.
    for (const Json& section :
         {Json{{"root", u8(f.root + "/gone")}}, Json{{"root", ""}}, Json{{"root", nullptr}},
          Json::object(), Json::array(), Json(nullptr)}) {
        QVERIFY(!f.restore(section));
    }
    // Every refused restore leaves the state exactly as it was before.
    QCOMPARE(f.tab->to_state().dump(), before.dump());
}

void TestTabState::values_of_the_wrong_type_read_with_fallbacks_data() {
    // {root}, {A}: the parent folder and folder A; {P1}: A's first photo.
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<bool>("accepted");
    // Rows give the folder names in row order after the restore; photos give A's store, with "-"
    // marking an excluded photo.
    QTest::addColumn<QStringList>("rows");    // row folder names after
    QTest::addColumn<QStringList>("photos");  // store of A after
    const QStringList ab{"A", "B"};
    const QStringList standard{"1.jpg", "2.jpg"};
    // A root that is not a string is refused outright. Any other wrongly typed value is skipped or
    // falls back, and the section is still accepted.
    QTest::newRow("root a number")
        << QByteArray(R"({"root": 5})") << false << QStringList() << QStringList();
    QTest::newRow("root an array")
        << QByteArray(R"({"root": ["{root}"]})") << false << QStringList() << QStringList();
    QTest::newRow("major and out_name numbers")
        << QByteArray(R"({"root": "{root}", "major": 1, "out_name": [2]})") << true << ab
        << standard;
    QTest::newRow("rows an object")
        << QByteArray(R"({"root": "{root}", "rows": {"folder": "{A}"}})") << true << ab << standard;
    QTest::newRow("a row a string")
        << QByteArray(R"({"root": "{root}", "rows": ["{A}", 3]})") << true << ab << standard;
    // The row whose folder is a number is skipped. B's row is read despite its bad values, and A,
    // found on disk, follows it.
    QTest::newRow("folder a number, kind a text, flags of all sorts")
        << QByteArray(R"({"root": "{root}", "rows": [{"folder": 7}, {"folder": "{B}",
            "kind": "x", "minor": 4, "use": "no", "with_date": [], "with_major": null,
            "with_minor": {}, "with_caption": 0}]})")
        << true << QStringList{"B", "A"} << standard;
    QTest::newRow("kind huge or fractional")
        << QByteArray(R"({"root": "{root}", "rows": [{"folder": "{A}", "kind": 1e300},
            {"folder": "{B}", "kind": 18446744073709551615}]})")
        << true << ab << standard;
    QTest::newRow("photos an array")
        << QByteArray(R"({"root": "{root}", "photos": [1, 2]})") << true << ab << standard;
    QTest::newRow("a folder's photos a string")
        << QByteArray(R"({"root": "{root}", "photos": {"{A}": "1.jpg"}})") << true << ab
        << standard;
    // Of these malformed entries, the outcome keeps 2.jpg first and used, and the 1.jpg found on
    // disk is appended after it.
    QTest::newRow("photo entries of the wrong shape")
        << QByteArray(R"({"root": "{root}", "photos": {"{A}": [["{P2}", false],
            ["{P2}", false, null, 1], "{P2}", [5, true, null], {"path": "{P2}"},
            ["{P2}", "yes", 3], ["{P2}", true, "dup"]]}})")
        << true << ab << QStringList{"2.jpg", "1.jpg"};
    // A numeric 0 for "used" reads as false, so 1.jpg is excluded.
    QTest::newRow("used as a number zero")
        << QByteArray(R"({"root": "{root}", "photos": {"{A}": [["{P1}", 0, null]]}})") << true << ab
        << QStringList{"-1.jpg", "2.jpg"};
    // Three spellings of the same folder, one with a trailing slash, give a single row for A.
    QTest::newRow("the same folder twice, in other spellings")
        << QByteArray(R"({"root": "{root}", "rows": [{"folder": "{A}"}, {"folder": "{A}/"},
            {"folder": "{A}"}]})")
        << true << ab << standard;
}

void TestTabState::values_of_the_wrong_type_read_with_fallbacks() {
    QFETCH(QByteArray, section);
    QFETCH(bool, accepted);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, photos);
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg"});
    const QString b = f.folder("B", {"1.jpg"});
    f.make_tab();
    QString text = QString::fromUtf8(section);
    using test_support::json_escaped;
    // Paths are inserted JSON-escaped so that characters such as backslashes in Windows paths
    // still parse.
    text.replace("{root}", json_escaped(f.root))
        .replace("{A}", json_escaped(a))
        .replace("{B}", json_escaped(b))
        .replace("{P1}", json_escaped(TabFixture::photo(a, "1.jpg")))
        .replace("{P2}", json_escaped(TabFixture::photo(a, "2.jpg")));
    const Json parsed = Json::parse(text.toStdString());
    QCOMPARE(f.restore(parsed), accepted);
    QCOMPARE(f.row_names(), rows);
    if (accepted) {
        QCOMPARE(f.store_names(a), photos);
        // Whatever was read, the tab's own section reads back the same.
        const Json again = f.tab->to_state();
        TabFixture g;
        g.make_tab();
        QVERIFY(g.restore(again));
        QCOMPARE(g.tab->to_state().dump(), again.dump());
    }
}

// Where the file system tells "A" from "a", they are two photo folders and two sheets,
// also after the project has been saved and opened again.
void TestTabState::folders_differing_in_letter_case_stay_apart() {
#ifdef Q_OS_WIN
    // On Windows the two folder names would name the same folder, so the test cannot run there.
    QSKIP("Windows file systems ignore letter case");
#endif
    TabFixture f;
    const QString upper = f.folder("A", {"1.jpg", "2.jpg"});
    const QString lower = f.folder("a", {"3.jpg"});
    f.make_tab();
    f.load(f.root, false);
    QCOMPARE(f.row_count(), 2);
    const Json saved = f.tab->to_state();

    TabFixture g;
    g.make_tab();
    QVERIFY(g.restore(saved));
    QCOMPARE(g.row_count(), 2);
    QStringList folders;
    for (int row = 0; row < 2; ++row) {
        folders << g.row(row).folder;
    }
    // Both lists are sorted because the test does not fix the row order, only that both folders
    // keep their own rows.
    folders.sort();
    QStringList expected{upper, lower};
    expected.sort();
    QCOMPARE(folders, expected);
    QCOMPARE(g.store_names(upper), (QStringList{"1.jpg", "2.jpg"}));
    QCOMPARE(g.store_names(lower), (QStringList{"3.jpg"}));
    // Each case-distinct folder still yields its own job.
    QCOMPARE(g.tab->session().jobs().size(), std::size_t(2));
}

// An empty subtitle in a project (as earlier versions wrote it) is the folder's name;
// leaving the subtitle off the sheet is the row's check box.
void TestTabState::an_empty_subtitle_comes_back_as_the_folder_name() {
    // An empty minor stored without a minor_cleared marker is read as the folder's name, while the
    // stored with_minor=false is kept.
    TabFixture f;
    const QString a = f.folder("01_全景", {"1.jpg"});
    f.make_tab();
    const Json section = {
        {"root", u8(f.root)},
        {"rows", Json::array({{{"folder", u8(a)}, {"minor", ""}, {"with_minor", false}}})}};
    QVERIFY(f.restore(section));
    QCOMPARE(f.row(0).minor, QStringLiteral("01_全景"));
    QCOMPARE(f.row(0).with_minor, false);
}

// A subtitle the user cleared (the check box left on) is built empty, and the project
// opened again builds it empty too, while the file still reads as earlier versions wrote it.
void TestTabState::a_cleared_subtitle_stays_cleared() {
    // Clearing the subtitle keeps with_minor on. The job's minor is empty, and its sheet name
    // falls back to the folder name.
    TabFixture f;
    f.folder("01_全景", {"1.jpg"});
    f.folder("02_橋台", {"1.jpg"});
    f.make_tab();
    f.load(f.root, false);
    f.set_text(0, COL_MINOR, QString());
    QVERIFY(f.row(0).with_minor);
    const auto built = f.tab->session().jobs();
    QCOMPARE(built.at(0).minor, QString());
    QCOMPARE(built.at(0).sheet_name, QStringLiteral("01_全景"));
    const Json section = f.tab->to_state();
    // The cleared row is written as an empty minor plus minor_cleared=true. Rows not cleared carry
    // no minor_cleared key.
    QVERIFY(section["rows"][0]["minor"] == Json(""));
    QVERIFY(section["rows"][0]["minor_cleared"] == Json(true));
    QVERIFY(!section["rows"][1].contains("minor_cleared"));

    // Restoring after clear_all must bring back the empty subtitle, not the folder name, and write
    // the same section again.
    f.tab->clear_all();
    QVERIFY(f.restore(section));
    QCOMPARE(f.row(0).minor, QString());
    QCOMPARE(f.row(1).minor, QStringLiteral("02_橋台"));
    QCOMPARE(f.cell(0, COL_MINOR).toString(), QString());
    const auto reopened = f.tab->session().jobs();
    QCOMPARE(reopened.at(0).minor, QString());
    QCOMPARE(reopened.at(0).sheet_name, QStringLiteral("01_全景"));
    QVERIFY(f.tab->to_state() == section);
}

// A parent folder stored with "." components, doubled and trailing separators is the folder
// itself: its name gives the output name, and its rows and photos are those found on disk.
void TestTabState::stored_paths_are_read_plainly() {
    // Root, row folder and photo keys are spelled with ".", doubled and trailing separators. Each
    // must resolve to the plain path found on disk.
    TabFixture f;
    const QString a = f.folder("A", {"1.jpg", "2.jpg"});
    f.make_tab();
    const QString sep = QDir::separator();
    const Json section = {
        {"root", u8(f.root + sep + "." + sep)},
        {"rows", Json::array({{{"folder", u8(f.root + sep + sep + "A" + sep)}, {"kind", 2}}})},
        {"photos",
         {{u8(f.root + sep + "." + sep + "A"),
           Json::array({Json::array({u8(a + sep + sep + "2.jpg"), false, nullptr}),
                        Json::array({u8(a + sep + "1.jpg"), true, nullptr})})}}}};
    QVERIFY(f.restore(section));
    QCOMPARE(f.tab->root(), f.root);
    QCOMPARE(f.path_label()->text(), f.root);
    // The reset button rebuilds the default output name from the resolved root folder's name.
    f.outname_reset_btn()->click();
    QCOMPARE(f.outname_edit()->text(), QStringLiteral("現場A_写真帳"));
    QCOMPARE(f.row_names(), QStringList{"A"});
    QCOMPARE(f.row(0).folder, a);
    QCOMPARE(f.row(0).kind, 2);
    // The doubled-separator path still matches 2.jpg, which stays first and excluded, as saved.
    QCOMPARE(f.store_names(a), (QStringList{"-2.jpg", "1.jpg"}));
}

QTEST_MAIN(TestTabState)
#include "tst_tab_state.moc"
