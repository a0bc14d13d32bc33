// The photobook session without a display: loads, projects and commits through its public
// interface and signals, the disk read on worker threads.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "photobook_tab/photobook_session.h"
#include "settings_store/settings.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"

using namespace photobook_tab;
using Json = nlohmann::ordered_json;

namespace {

// Converts a path to the std::string the JSON sections are built from; QString::toStdString yields
// UTF-8, so the non-ASCII folder names survive and can be compared with what to_state() returns.
std::string u8(const QString& s) {
    return s.toStdString();
}

// Each test builds one Site. Members are constructed in declaration order, so the sandbox exists
// before the Settings object, and the session is made over a Settings object that is already
// constructed; in reverse order the session is destroyed before the settings it was given.
struct Site {
    test_support::SettingsSandbox sandbox;
    QTemporaryDir dir;
    settings_store::Settings settings;
    // Held through a unique_ptr so QSignalSpy can be handed session.get().
    std::unique_ptr<PhotobookSession> session = std::make_unique<PhotobookSession>(settings);

    QString path(const QString& relative) const {
        // Joins the relative path onto the temporary folder in native separators, the form the
        // session's folders and photo paths are compared against.
        return QDir::toNativeSeparators(QDir(dir.path()).filePath(relative));
    }
    // A folder of small photos below the temporary folder.
    QString folder(const QString& relative, const QStringList& photos) const {
        // The folder and any missing parents are created, then each named photo is written as a 16
        // by 12 image; the returned path is what rows and photo lists are checked against.
        const QString at = path(relative);
        QDir().mkpath(at);
        for (const QString& name : photos) {
            test_support::write_marked_photo(QDir(at).filePath(name), 16, 12);
        }
        return at;
    }
    bool wait() const {
        // Keeps the event loop running until loading() turns false, for at most 30000 ms; it
        // returns false on a timeout, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([this] { return !session->loading(); }, 30000);
    }
    QStringList row_names() const {
        QStringList names;
        // Only the last path component is kept, so expected lists do not depend on where the
        // temporary folder lies.
        for (const RowState& row : session->rows()) {
            names << QFileInfo(row.folder).fileName();
        }
        return names;
    }
    // File names of a folder's list, excluded ones with a leading "-".
    QStringList photo_names(const QString& folder) const {
        QStringList names;
        // Follows the session's stored order for the folder, not the order on disk.
        for (const PhotoEntry& e : session->photos().list(folder)) {
            names << (e.used ? QString() : QStringLiteral("-")) + QFileInfo(e.path).fileName();
        }
        return names;
    }
    static QString in(const QString& folder, const QString& name) {
        return QDir::toNativeSeparators(QDir(folder).filePath(name));
    }
};

}  // namespace

// Each slot ending in _data fills a table for the slot of the same name without that suffix, and
// QtTest runs that slot once per row.
class TestPhotobookSession : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void a_load_reads_off_the_caller_and_applies_once();
    void a_reload_keeps_the_work_and_follows_the_disk();
    void a_newer_request_supersedes_a_running_load();
    void a_project_opened_during_a_load_is_applied_whole();
    void a_refused_section_changes_nothing_data();
    void a_refused_section_changes_nothing();
    void a_commit_during_a_load_ends_with_the_new_paths_data();
    void a_commit_during_a_load_ends_with_the_new_paths();
    void sorts_read_the_photos_off_the_caller();
    void jobs_hold_the_used_rows_and_photos();
    void a_form_the_template_lacks_becomes_the_first_offered();
};

void TestPhotobookSession::a_load_reads_off_the_caller_and_applies_once() {
    Site s;
    s.folder("現場/02_基礎", {"b.jpg", "a.jpg"});
    s.folder("現場/01_準備", {"1.jpg"});
    QSignalSpy resets(s.session.get(), &PhotobookSession::reset);
    QSignalSpy loading(s.session.get(), &PhotobookSession::loadingChanged);
    // The second argument false asks for a fresh load, not a reload that keeps earlier work.
    QVERIFY(s.session->load(s.path("現場"), false));
    // The request returns before the folders are read.
    QVERIFY(s.session->loading());
    QVERIFY(s.session->rows().empty());
    QCOMPARE(s.session->root(), s.path("現場"));
    // Resets sent at the request itself are counted apart, so exactly one more reset, the applied
    // result, is expected after the wait.
    const int resets_at_request = int(resets.size());
    QVERIFY(s.wait());
    QCOMPARE(int(resets.size()), resets_at_request + 1);
    // Two loadingChanged signals: on at the request, off when the result is applied.
    QCOMPARE(loading.size(), 2);
    QCOMPARE(loading.last().at(0).toBool(), false);
    // Rows are sorted by folder name: the 02 folder was created first yet comes second.
    QCOMPARE(s.row_names(), (QStringList{"01_準備", "02_基礎"}));
    QCOMPARE(s.session->rows()[1], (RowState{s.path("現場/02_基礎"), s.settings.default_kind(),
                                             "02_基礎", true, true, true, false, true}));
    // Photos are sorted by name too: b.jpg was written before a.jpg.
    QCOMPARE(s.photo_names(s.path("現場/02_基礎")), (QStringList{"a.jpg", "b.jpg"}));
    // The current folder is the first row's folder after a load.
    QCOMPARE(s.session->current_folder(), s.path("現場/01_準備"));
    QCOMPARE(s.session->title(), QStringLiteral("現場"));
    // The output name is built from the title.
    QCOMPARE(s.session->out_name(), QStringLiteral("現場_写真帳"));

    // A missing folder is refused at once: no load starts and the earlier root stays.
    QVERIFY(!s.session->load(s.path("無い"), false));
    QVERIFY(!s.session->loading());
    QCOMPARE(s.session->root(), s.path("現場"));
}

void TestPhotobookSession::a_reload_keeps_the_work_and_follows_the_disk() {
    Site s;
    const QString a = s.folder("R/A", {"1.jpg", "2.jpg", "3.jpg"});
    const QString b = s.folder("R/B", {"1.jpg"});
    s.session->load(s.path("R"), false);
    QVERIFY(s.wait());
    s.session->set_title(QStringLiteral("題"));
    // The work kept across the reload: title, row kind, minor name and date flag, then the row
    // moved after B, A's order reversed to 3, 2, 1, 2.jpg excluded and 1.jpg captioned.
    RowState row = s.session->rows()[0];
    row.kind = 2;
    row.minor = QStringLiteral("別名");
    row.with_date = true;
    s.session->set_row(0, row);
    s.session->move_row(0, 1);
    PhotoList order = s.session->photos().list(a);
    std::swap(order[0], order[2]);
    s.session->set_photo_order(a, order);
    s.session->set_used(a, {Site::in(a, "2.jpg")}, false);
    s.session->set_caption(a, Site::in(a, "1.jpg"), QStringLiteral("一"));

    // The disk then changes under the session: 3.jpg removed, 0.jpg added and a new folder C.
    QFile::remove(Site::in(a, "3.jpg"));
    test_support::write_marked_photo(Site::in(a, "0.jpg"), 16, 12);
    const QString c = s.folder("R/C", {"1.jpg"});
    QVERIFY(s.session->load(s.path("R"), true));
    QVERIFY(s.wait());
    // The moved order B, A survives; the new folder C comes after the known rows.
    QCOMPARE(s.row_names(), (QStringList{"B", "A", "C"}));
    QCOMPARE(s.session->rows()[1], row);
    // Traced: the stored order 3, 2, 1 loses the removed 3.jpg, 2.jpg keeps its exclusion, and the
    // new 0.jpg goes last.
    QCOMPARE(s.photo_names(a), (QStringList{"-2.jpg", "1.jpg", "0.jpg"}));
    QCOMPARE(s.session->photos().list(a)[1].caption, std::optional<QString>(QStringLiteral("一")));
    QCOMPARE(s.session->title(), QStringLiteral("題"));
    QCOMPARE(s.photo_names(c), QStringList{"1.jpg"});
    QCOMPARE(s.photo_names(b), QStringList{"1.jpg"});
}

// A parent folder chosen or a reload asked for while a load runs takes its place: the
// older result is never applied, the newer one is.
void TestPhotobookSession::a_newer_request_supersedes_a_running_load() {
    Site s;
    // Thirty folders make the first load long enough to still be running when the second request
    // arrives.
    for (int i = 0; i < 30; ++i) {
        s.folder(QStringLiteral("old/F%1").arg(i, 2, 10, QLatin1Char('0')), {"1.jpg", "2.jpg"});
    }
    s.folder("new/G", {"1.jpg"});
    s.folder("new/H", {"1.jpg"});
    QSignalSpy resets(s.session.get(), &PhotobookSession::reset);
    s.session->load(s.path("old"), false);
    QVERIFY(s.session->loading());
    s.session->load(s.path("new"), false);
    QVERIFY(s.wait());
    QCOMPARE(s.session->root(), s.path("new"));
    QCOMPARE(s.row_names(), (QStringList{"G", "H"}));
    // No list read for the old root is merged into the new one.
    for (const QString& folder : s.session->photos().folders()) {
        QVERIFY2(folder.startsWith(s.path("new")), qPrintable(folder));
    }
    // Nothing of the superseded load arrives later.
    QTest::qWait(200);
    QCOMPARE(s.row_names(), (QStringList{"G", "H"}));
    QCOMPARE(s.session->root(), s.path("new"));
    QVERIFY(!s.session->loading());
    QVERIFY(!resets.isEmpty());
}

void TestPhotobookSession::a_project_opened_during_a_load_is_applied_whole() {
    Site s;
    for (int i = 0; i < 30; ++i) {
        s.folder(QStringLiteral("old/F%1").arg(i, 2, 10, QLatin1Char('0')), {"1.jpg"});
    }
    const QString g = s.folder("proj/G", {"1.jpg", "2.jpg"});
    const QString h = s.folder("proj/H", {"1.jpg"});
    // The section reverses the rows (H before G), points current_row at G and stores G's photos as
    // 2.jpg first, then 1.jpg excluded with no caption.
    const Json section = {
        {"root", u8(s.path("proj"))},
        {"major", "工事"},
        {"out_name", "成果"},
        {"current_row", 1},
        {"rows", Json::array({{{"folder", u8(h)}, {"kind", 2}, {"minor", "橋"}, {"use", true}},
                              {{"folder", u8(g)}, {"kind", 3}, {"with_date", true}}})},
        {"photos",
         {{u8(g), Json::array({Json::array({u8(Site::in(g, "2.jpg")), true, "二"}),
                               Json::array({u8(Site::in(g, "1.jpg")), false, nullptr})})}}},
    };
    s.session->load(s.path("old"), false);
    QVERIFY(s.session->loading());
    // restore succeeds while the load of old still runs and takes its place.
    QVERIFY(s.session->restore(section));
    // Saved now, the work is the project's, not the half-read folder.
    const Json during = s.session->to_state();
    QCOMPARE(during["root"].get<std::string>(), u8(s.path("proj")));
    QCOMPARE(during["rows"].size(), 2u);
    QCOMPARE(during["major"].get<std::string>(), std::string("工事"));
    QCOMPARE(during["current_row"].get<int>(), 1);
    QVERIFY(s.wait());
    QCOMPARE(s.session->root(), s.path("proj"));
    QCOMPARE(s.row_names(), (QStringList{"H", "G"}));
    QCOMPARE(s.session->rows()[0].kind, 2);
    QCOMPARE(s.session->rows()[0].minor, QStringLiteral("橋"));
    QVERIFY(s.session->rows()[1].with_date);
    QCOMPARE(s.photo_names(g), (QStringList{"2.jpg", "-1.jpg"}));
    QCOMPARE(s.session->photos().list(g)[0].caption, std::optional<QString>(QStringLiteral("二")));
    QCOMPARE(s.session->title(), QStringLiteral("工事"));
    QCOMPARE(s.session->out_name(), QStringLiteral("成果"));
    // current_row 1 selects the second row, G.
    QCOMPARE(s.session->current_folder(), g);
    for (const QString& folder : s.session->photos().folders()) {
        QVERIFY2(!folder.startsWith(s.path("old")), qPrintable(folder));
    }
    // Checked against the disk, the work is what the project holds.
    const Json after = s.session->to_state();
    // Every file in the section exists, so the check against the disk drops and reorders nothing.
    QCOMPARE(after["rows"].dump(), during["rows"].dump());
    QCOMPARE(after["photos"][u8(g)].dump(), during["photos"][u8(g)].dump());
}

void TestPhotobookSession::a_refused_section_changes_nothing_data() {
    // Each row is a section text that restore must refuse.
    QTest::addColumn<QString>("section");
    QTest::newRow("not an object") << QStringLiteral("[1, 2]");
    QTest::newRow("no parent folder") << QStringLiteral(R"({"rows": []})");
    QTest::newRow("parent folder of the wrong type") << QStringLiteral(R"({"root": 7})");
    QTest::newRow("parent folder gone") << QStringLiteral(R"({"root": "GONE"})");
}

void TestPhotobookSession::a_refused_section_changes_nothing() {
    QFETCH(QString, section);
    Site s;
    s.folder("R/A", {"1.jpg"});
    s.session->load(s.path("R"), false);
    QVERIFY(s.wait());
    const Json before = s.session->to_state();
    QSignalSpy resets(s.session.get(), &PhotobookSession::reset);
    // GONE becomes a path under the temporary folder that is never created; forward slashes keep
    // the JSON text free of backslashes that would be read as escapes.
    const QString text = QString(section).replace(QStringLiteral("GONE"),
                                                  QDir::fromNativeSeparators(s.path("gone")));
    // A refused section returns false, starts no load, sends no reset and leaves the saved state
    // byte for byte as it was.
    QVERIFY(!s.session->restore(Json::parse(text.toStdString())));
    QVERIFY(!s.session->loading());
    QVERIFY(resets.isEmpty());
    QCOMPARE(s.session->to_state().dump(), before.dump());
}

// A commit in the rename tab renames a folder and a photo while the tab still reads the
// site: the rows, the exclusion and the caption end under the new names.
void TestPhotobookSession::a_commit_during_a_load_ends_with_the_new_paths_data() {
    // Runs the same commit with and without a second reload after apply_moves.
    QTest::addColumn<bool>("reload_after");
    QTest::newRow("moves then a reload") << true;
    QTest::newRow("moves alone") << false;
}

void TestPhotobookSession::a_commit_during_a_load_ends_with_the_new_paths() {
    QFETCH(bool, reload_after);
    Site s;
    const QString a = s.folder("R/A", {"1.jpg", "2.jpg", "3.jpg"});
    // The twenty extra folders make the reload slow enough to still be running when the rename
    // lands.
    for (int i = 0; i < 20; ++i) {
        s.folder(QStringLiteral("R/Z%1").arg(i, 2, 10, QLatin1Char('0')), {"1.jpg"});
    }
    s.session->load(s.path("R"), false);
    QVERIFY(s.wait());
    // Row 0 is A, which sorts before every Z folder.
    RowState row = s.session->rows()[0];
    row.kind = 2;
    s.session->set_row(0, row);
    s.session->set_used(a, {Site::in(a, "3.jpg")}, false);
    s.session->set_caption(a, Site::in(a, "3.jpg"), QStringLiteral("三"));
    PhotoList order = s.session->photos().list(a);
    // move(2, 0) puts the excluded, captioned 3.jpg first: 3, 1, 2.
    order.move(2, 0);
    s.session->set_photo_order(a, order);

    // The reload is started before the disk changes, so its workers may have read the old names.
    s.session->load(s.path("R"), true);
    QVERIFY(s.session->loading());
    // The commit: A becomes B, 3.jpg inside it becomes 9.jpg.
    const QString b = s.path("R/B");
    // The disk is renamed first, then the session is told through apply_moves, old path to new,
    // for the folder and for the photo inside it.
    QVERIFY(QDir().rename(a, b));
    QVERIFY(QFile::rename(Site::in(b, "3.jpg"), Site::in(b, "9.jpg")));
    const PathMoves moves{{a, b}, {Site::in(a, "3.jpg"), Site::in(b, "9.jpg")}};
    s.session->apply_moves(moves);
    if (reload_after) {
        s.session->load(s.session->root(), true);
    }
    QVERIFY(s.wait());
    QCOMPARE(s.session->rows()[0].folder, b);
    QCOMPARE(s.session->rows()[0].kind, 2);
    // 9.jpg takes over the place, the exclusion and the caption of 3.jpg.
    QCOMPARE(s.photo_names(b), (QStringList{"-9.jpg", "1.jpg", "2.jpg"}));
    QCOMPARE(s.session->photos().list(b)[0].caption, std::optional<QString>(QStringLiteral("三")));
    // The old folder is neither a row nor a photo list any more.
    QCOMPARE(s.session->row_of(a), -1);
    QVERIFY(s.session->photos().list(a).isEmpty());
}

void TestPhotobookSession::sorts_read_the_photos_off_the_caller() {
    Site s;
    const QString a = s.folder("R/A", {"1.jpg", "2.jpg", "3.jpg"});
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    // Modification days after base: 2.jpg is oldest, then 3.jpg, then 1.jpg, so the date order is
    // 2, 3, 1.
    const std::pair<const char*, int> ages[] = {{"1.jpg", 3}, {"2.jpg", 1}, {"3.jpg", 2}};
    for (const auto& [name, day] : ages) {
        QFile file(Site::in(a, QString::fromLatin1(name)));
        // QFileDevice::setFileTime needs the file open, so each photo is opened before its time is
        // set.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(base.addDays(day), QFileDevice::FileModificationTime));
    }
    s.session->load(s.path("R"), false);
    QVERIFY(s.wait());
    QSignalSpy changed(s.session.get(), &PhotobookSession::photosChanged);
    QSignalSpy facts(s.session.get(), &PhotobookSession::factsReady);
    s.session->sort_by_date(a);
    // The sort returns before reordering; photosChanged arrives only after the dates are read
    // elsewhere.
    QVERIFY(changed.isEmpty());
    QTRY_COMPARE(changed.size(), 1);
    // The facts read for the sort are kept and can be asked for per photo; the size matches the
    // file on disk.
    QVERIFY(!facts.isEmpty());
    QCOMPARE(s.photo_names(a), (QStringList{"2.jpg", "3.jpg", "1.jpg"}));
    QVERIFY(s.session->facts(Site::in(a, "1.jpg")));
    QCOMPARE(s.session->facts(Site::in(a, "1.jpg"))->size, QFileInfo(Site::in(a, "1.jpg")).size());
    s.session->sort_by_name(a);
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(s.photo_names(a), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    // A photo gone since goes last: the dates are read again for each sort.
    QVERIFY(QFile::remove(Site::in(a, "2.jpg")));
    s.session->sort_by_date(a);
    QTRY_COMPARE(changed.size(), 3);
    QCOMPARE(s.photo_names(a), (QStringList{"3.jpg", "1.jpg", "2.jpg"}));
    // The missing photo gets size -1 in its facts.
    QCOMPARE(s.session->facts(Site::in(a, "2.jpg"))->size, -1);
    s.session->sort_by_name(a);
    QTRY_COMPARE(changed.size(), 4);
    // The name sort also keeps the missing photo after the present ones, so 2.jpg follows 3.jpg.
    QCOMPARE(s.photo_names(a), (QStringList{"1.jpg", "3.jpg", "2.jpg"}));
}

void TestPhotobookSession::jobs_hold_the_used_rows_and_photos() {
    Site s;
    const QString a = s.folder("R/A", {"1.jpg", "2.jpg"});
    const QString b = s.folder("R/B", {"1.jpg"});
    const QString c = s.folder("R/C", {"1.jpg"});
    s.session->load(s.path("R"), false);
    QVERIFY(s.wait());
    // The title is given with surrounding spaces; the job's major below has them trimmed.
    s.session->set_title(QStringLiteral(" 題 "));
    s.session->set_used(a, {Site::in(a, "1.jpg")}, false);
    s.session->set_all_used(b, false);
    RowState row = s.session->rows()[2];
    row.use = false;
    s.session->set_row(2, row);
    // Traced: A keeps one used photo, B has none left and C's row is switched off, giving 1 and 1.
    QCOMPARE(s.session->totals(), std::make_pair(1, 1));
    const auto jobs = s.session->jobs();
    // Only A yields a job, holding only its used photo 2.jpg.
    QCOMPARE(int(jobs.size()), 1);
    QCOMPARE(jobs[0].source_dir, a);
    QCOMPARE(jobs[0].major, QStringLiteral("題"));
    QCOMPARE(int(jobs[0].photos.size()), 1);
    QCOMPARE(jobs[0].photos[0].path, Site::in(a, "2.jpg"));
    // C is only created on disk so that a third row exists.
    Q_UNUSED(c);
}

// The row's picker shows the first offered form when the template lacks the row's own;
// the build and the saved project must take that same form.
void TestPhotobookSession::a_form_the_template_lacks_becomes_the_first_offered() {
    Site s;
    const QString a = s.folder("R/A", {"1.jpg"});
    const QString b = s.folder("R/B", {"1.jpg"});
    // The offered kinds are set before the project is restored.
    s.session->set_offered_kinds({2, 3});
    // Row A asks for kind 4, which is not offered; row B asks for 3, which is.
    const Json section = {
        {"root", u8(s.path("R"))},
        {"rows", Json::array({{{"folder", u8(a)}, {"kind", 4}}, {{"folder", u8(b)}, {"kind", 3}}})},
    };
    QVERIFY(s.session->restore(section));
    QVERIFY(s.wait());
    // A falls back to 2, the first offered kind; B keeps its 3.
    QCOMPARE(s.session->rows()[0].kind, 2);
    QCOMPARE(s.session->rows()[1].kind, 3);
    // The saved project holds the fallen-back kind, not the 4 from the section.
    QCOMPARE(s.session->to_state()["rows"][0]["kind"].get<int>(), 2);

    // Another template: rows follow it, each change announced.
    QSignalSpy kinds(s.session.get(), &PhotobookSession::kindChanged);
    // With 3 and 6 offered, A's 2 is no longer offered and falls to 3, while B's 3 stays; only A
    // changes, hence one kindChanged.
    s.session->set_offered_kinds({3, 6});
    QCOMPARE(s.session->rows()[0].kind, 3);
    QCOMPARE(s.session->rows()[1].kind, 3);
    QCOMPARE(kinds.size(), 1);
    // The build takes the same kind the row now shows.
    QCOMPARE(s.session->jobs()[0].kind, 3);
}

// A QCoreApplication without a GUI suffices, since the session needs no display.
QTEST_GUILESS_MAIN(TestPhotobookSession)
#include "tst_photobook_session.moc"
