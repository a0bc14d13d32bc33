/*
 * Tests the settings store by writing INI files into a sandbox and checking what a `Settings`
 * object reads, writes and warns about. The sandbox supplies the program folder, the per-user
 * folder and the native settings folder for each test. Helpers at the top write and read raw bytes
 * and turn any value the store hands out into text, so that table-driven rows can compare plain
 * strings. The tests cover reading rules, round trips, the writability probe, falling back to the
 * per-user file, first-run takeover of predecessor settings, history lists, unusable files and a
 * read-only program folder.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "settings_store/rename_keys.h"
#include "settings_store/settings.h"
#include "settings_store/settings_location.h"
#include "support/processes.h"
#include "support/settings_sandbox.h"

using settings_store::Settings;

namespace {

// Creates the parent folders first, so nested sandbox paths work; opening with `WriteOnly`
// truncates, so calling this again replaces the whole file rather than appending to it.
void write_file(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened and an empty file both give an empty array, so callers cannot tell
// the two apart.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every value the store hands out, as text, by key.
QString read_as_text(const QString& key) {
    // A fresh `Settings` is built on each call, so every lookup reads what the sandbox file holds
    // at that moment.
    Settings s;
    // Booleans come out as "true" or "false", lists are joined with '|', and numbers go through
    // `QString::number`, so each data row can state its expectation as one string.
    static const std::map<QString, std::function<QString(const Settings&)>> readers{
        {"image_mode", [](const Settings& s) { return s.image_mode(); }},
        {"max_px", [](const Settings& s) { return QString::number(s.max_px()); }},
        {"output_mode", [](const Settings& s) { return s.output_mode(); }},
        {"date_prefix", [](const Settings& s) { return s.date_prefix(); }},
        {"date_style", [](const Settings& s) { return s.date_style(); }},
        {"time_style", [](const Settings& s) { return s.time_style(); }},
        {"photo_view_mode", [](const Settings& s) { return s.photo_view_mode(); }},
        {"strip_dup", [](const Settings& s) { return s.strip_dup() ? "true" : "false"; }},
        {"make_pdf", [](const Settings& s) { return s.make_pdf() ? "true" : "false"; }},
        {"default_kind", [](const Settings& s) { return QString::number(s.default_kind()); }},
        {"last_root", [](const Settings& s) { return s.last_root(); }},
        {"window_geometry",
         [](const Settings& s) {
             const auto g = s.window_geometry();
             return g ? QString::fromLatin1(*g) : QStringLiteral("<none>");
         }},
        {"dup_style", [](const Settings& s) { return s.dup_style(); }},
        {"dup_start", [](const Settings& s) { return QString::number(s.dup_start()); }},
        {"words", [](const Settings& s) { return s.words().join(u'|'); }},
        {"name_history", [](const Settings& s) { return s.name_history().join(u'|'); }},
        {"dir_history", [](const Settings& s) { return s.dir_history().join(u'|'); }},
    };
    // An unknown key yields "<no reader>" rather than failing, so a misspelt key in a data row
    // shows up as a mismatch.
    const auto it = readers.find(key);
    return it != readers.end() ? it->second(s) : QStringLiteral("<no reader>");
}

}  // namespace

// Each slot ending in `_data` fills the rows that QTest feeds, one at a time, to the slot of the
// same name without that suffix.
class TestSettingsStore : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void reading_rules_data();
    void reading_rules();
    void values_survive_a_round_trip_through_the_file();
    void writable_probe_data();
    void writable_probe();
    void unwritable_program_folder_falls_back_to_per_user_folder_data();
    void unwritable_program_folder_falls_back_to_per_user_folder();
    void first_run_takes_over_predecessor_settings_by_priority();
    void takeover_happens_only_once();
    void nothing_to_take_over_writes_no_file();
    void history_keeps_newest_first_without_repeats();
    void unusable_settings_file_gives_defaults_a_warning_and_stays_data();
    void unusable_settings_file_gives_defaults_a_warning_and_stays();
    void unusable_predecessor_file_is_not_taken_over();
    void a_users_file_with_the_old_probe_name_survives_the_start();
    void read_only_program_folder_settings_are_read_and_changes_go_per_user();
};

void TestSettingsStore::reading_rules_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("line");  // the line in the file, or empty for no value
    QTest::addColumn<QString>("expected");

    // Each row names the key to read back, the single line placed under [General], and the
    // expected text.
    const auto row = [](const char* name, const char* key, const char* line, const char* want) {
        QTest::newRow(name) << QString::fromLatin1(key) << QByteArray(line)
                            << QString::fromUtf8(want);
    };
    // `max_px` snaps to the choices 200, 800, 1600 and 3200 by rounding up: 801 gives 1600, zero
    // or any negative gives 200, and anything above 3200 gives 3200. An absent key gives 800.
    row("max_px absent", "max_px", "", "800");
    row("max_px exact choice", "max_px", "max_px=800", "800");
    row("max_px rounds up", "max_px", "max_px=1000", "1600");
    row("max_px just above a choice", "max_px", "max_px=801", "1600");
    row("max_px zero", "max_px", "max_px=0", "200");
    row("max_px negative", "max_px", "max_px=-40", "200");
    row("max_px above all", "max_px", "max_px=5000", "3200");
    // This value is too big for any integer type, yet it still clamps like a number by its sign
    // rather than falling back to 800.
    row("max_px huge", "max_px", "max_px=99999999999999999999", "3200");
    row("max_px huge negative", "max_px", "max_px=-99999999999999999999", "200");
    // The quotes keep the blanks in the INI value; they are trimmed before parsing, so 1000 rounds
    // up to 1600.
    row("max_px blanks around", "max_px", "max_px=\" 1000 \"", "1600");
    // Text, a fraction and a list all give 800, the same result as an absent key.
    row("max_px no number", "max_px", "max_px=big", "800");
    row("max_px fraction", "max_px", "max_px=800.5", "800");
    row("max_px list", "max_px", "max_px=200, 1600", "800");
    row("image_mode absent", "image_mode", "", "link");
    row("image_mode embed", "image_mode", "image_mode=embed", "embed");
    // The older value `embed_resize` is read as `embed`. The match is case-sensitive, so `Embed`
    // falls back to `link`.
    row("image_mode older value", "image_mode", "image_mode=embed_resize", "embed");
    row("image_mode capital", "image_mode", "image_mode=Embed", "link");
    row("image_mode unknown", "image_mode", "image_mode=paste", "link");
    row("output_mode inside", "output_mode", "output_mode=inside", "inside");
    row("output_mode ask", "output_mode", "output_mode=ask", "ask");
    row("output_mode unknown", "output_mode", "output_mode=Inside", "sibling");
    row("date_prefix absent", "date_prefix", "", "");
    row("date_prefix text", "date_prefix", "date_prefix=撮影日：", "撮影日：");
    row("date_style wareki", "date_style", "date_style=wareki", "wareki");
    row("date_style unknown", "date_style", "date_style=iso", "slash");
    row("time_style hm_kanji", "time_style", "time_style=hm_kanji", "hm_kanji");
    row("time_style unknown", "time_style", "time_style=HMS", "hms");
    row("photo_view_mode page", "photo_view_mode", "photo_view_mode=page", "page");
    row("photo_view_mode unknown", "photo_view_mode", "photo_view_mode=grid", "thumb");
    row("strip_dup absent", "strip_dup", "", "true");
    // Boolean words are matched without regard to case. A word that is not recognised gives the
    // key's own default: true for `strip_dup` and false for `make_pdf`.
    row("strip_dup Yes", "strip_dup", "strip_dup=Yes", "true");
    row("strip_dup ON", "strip_dup", "strip_dup=ON", "true");
    row("strip_dup false", "strip_dup", "strip_dup=false", "false");
    row("strip_dup 0", "strip_dup", "strip_dup=0", "false");
    row("strip_dup off", "strip_dup", "strip_dup=off", "false");
    row("strip_dup unknown", "strip_dup", "strip_dup=maybe", "true");
    row("make_pdf absent", "make_pdf", "", "false");
    row("make_pdf true", "make_pdf", "make_pdf=true", "true");
    row("make_pdf Yes", "make_pdf", "make_pdf=Yes", "true");
    row("make_pdf off", "make_pdf", "make_pdf=off", "false");
    row("make_pdf unknown", "make_pdf", "make_pdf=maybe", "false");
    // Any whole number that fits an int is kept as it is. Text, trailing letters, or a value
    // beyond int all give 3.
    row("default_kind any number", "default_kind", "default_kind=4", "4");
    row("default_kind no number", "default_kind", "default_kind=four", "3");
    row("default_kind beyond int", "default_kind", "default_kind=99999999999", "3");
    row("default_kind digits and text", "default_kind", "default_kind=4x", "3");
    row("last_root absent", "last_root", "", "");
    // The quotes keep the comma from splitting the value into an INI list.
    row("last_root quoted comma", "last_root", "last_root=\"C:/a, b\"", "C:/a, b");
    // Only the `@ByteArray(...)` form counts as geometry. Empty bytes and plain text both read as
    // having no geometry.
    row("window_geometry bytes", "window_geometry", "window_geometry=@ByteArray(abc)", "abc");
    row("window_geometry empty bytes", "window_geometry", "window_geometry=@ByteArray()", "<none>");
    row("window_geometry text", "window_geometry", "window_geometry=abc", "<none>");
    row("dup_style paren", "dup_style", "dup_style=paren", "paren");
    row("dup_style unknown", "dup_style", "dup_style=dash", "underscore");
    row("dup_start number", "dup_start", "dup_start=5", "5");
    row("dup_start no number", "dup_start", "dup_start=x", "2");
    row("words absent", "words", "", "");
    row("words one entry", "words", "words=測点No", "測点No");
    // Entries that are only blanks are dropped, so a single blank entry leaves an empty list.
    // `@Invalid()` is how an empty list is stored.
    row("words blank", "words", "words=\" \"", "");
    row("words empty list", "words", "words=@Invalid()", "");
    // A blank entry is dropped, but " b" keeps its leading blank: list entries are not trimmed.
    row("name_history blanks dropped, others kept as they are", "name_history",
        "name_history=a, \" \", \" b\"", "a| b");
}

void TestSettingsStore::reading_rules() {
    QFETCH(QString, key);
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    test_support::SettingsSandbox sandbox;
    // When `line` is empty, the file holds only the group header, which is the "absent" case.
    write_file(sandbox.settings_file(), "[General]\n" + line + "\n");
    QCOMPARE(read_as_text(key), expected);
}

void TestSettingsStore::values_survive_a_round_trip_through_the_file() {
    test_support::SettingsSandbox sandbox;
    // These bytes include a zero byte, a comma, '=' and parentheses, which the INI writer has to
    // escape to get them back unchanged.
    const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03,=()", 12);
    {
        Settings s;
        s.set_max_px(1600);
        s.set_strip_dup(false);
        s.set_make_pdf(true);
        s.set_default_kind(2);
        // The empty prefix is still written as a key, as the `QSettings::contains` check below
        // shows.
        s.set_date_prefix(QString());
        s.set_last_root(QStringLiteral("C:/現場, 第1工区"));
        s.set_window_geometry(geometry);
        // The geometry is on disk once the save it asked for ends, the object still alive.
        s.wait_for_saves();
        QVERIFY(read_file(sandbox.settings_file()).contains("window_geometry="));
        // These two settings are changed after the forced save; they reach the file only through
        // the save at the end of the block.
        s.set_words(QStringList{QStringLiteral("安全対策")});
        s.set_dir_history(QStringList{});
    }
    // A new object reads everything back from the file written by the previous one.
    Settings s;
    QCOMPARE(s.max_px(), 1600);
    QCOMPARE(s.strip_dup(), false);
    QCOMPARE(s.make_pdf(), true);
    QCOMPARE(s.default_kind(), 2);
    QVERIFY(QSettings(sandbox.settings_file(), QSettings::IniFormat)
                .contains(QStringLiteral("date_prefix")));
    QCOMPARE(s.date_prefix(), QString());
    QCOMPARE(s.last_root(), QStringLiteral("C:/現場, 第1工区"));
    QCOMPARE(s.window_geometry().value_or(QByteArray()), geometry);
    QCOMPARE(s.words(), QStringList{QStringLiteral("安全対策")});
    QCOMPARE(s.dir_history(), QStringList{});

    s.set_date_prefix(QStringLiteral("撮影日："));
    s.set_date_style(QStringLiteral("kanji"));
    // "seconds" is not an allowed time style, so `date_format` carries the default "hms" next to
    // the two valid values.
    s.set_time_style(QStringLiteral("seconds"));
    const photobook_core::DateFormat expected{QStringLiteral("撮影日："), QStringLiteral("kanji"),
                                              QStringLiteral("hms")};
    QVERIFY(s.date_format() == expected);
}

void TestSettingsStore::writable_probe_data() {
    // Each row gives a folder and whether `is_writable` should report it as writable.
    QTest::addColumn<QString>("folder");  // relative to the sandbox, or absolute
    QTest::addColumn<bool>("writable");
    QTest::newRow("ordinary folder") << "program" << true;
    // This path lies below an ordinary file, so the folder cannot exist and cannot be created.
    QTest::newRow("folder below a file") << "a_file/sub" << false;
    QTest::newRow("missing folder") << "missing" << false;
    // Refuses new files even to root, unlike a folder without write permission.
    QTest::newRow("kernel folder") << "/proc" << false;
}

void TestSettingsStore::writable_probe() {
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    test_support::SettingsSandbox sandbox;
    // Creates the ordinary file used by the "folder below a file" row.
    write_file(sandbox.path("a_file"), "x");
    const QString path = QDir::isAbsolutePath(folder) ? folder : sandbox.path(folder);
    QCOMPARE(settings_store::is_writable(path), writable);
    // The probe must leave no file behind in the folder. Hidden files are listed too, so a
    // dot-named probe would also be caught.
    QCOMPARE(QDir(path).entryList(QDir::Files | QDir::Hidden).filter("write-probe"), QStringList());
}

void TestSettingsStore::unwritable_program_folder_falls_back_to_per_user_folder_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("folder below a file") << "a_file/program";
    QTest::newRow("kernel folder") << "/proc";
}

void TestSettingsStore::unwritable_program_folder_falls_back_to_per_user_folder() {
    QFETCH(QString, program);
    test_support::SettingsSandbox sandbox;
    write_file(sandbox.path("a_file"), "x");
    // Points the program folder at a place that refuses writes, so `settings_path` has to choose
    // the per-user file instead.
    settings_store::set_program_dir_override(QDir::isAbsolutePath(program) ? program
                                                                           : sandbox.path(program));
    const QString expected = QDir(sandbox.appdata_dir()).filePath("Kanamiru/カナミル設定.ini");
    QCOMPARE(settings_store::settings_path(), expected);
    {
        Settings s;
        // No explicit save is made here: the value reaches the per-user file when the object is
        // destroyed at the end of this block.
        s.set_image_mode(QStringLiteral("embed"));
    }
    QVERIFY(read_file(expected).contains("image_mode=embed"));
    QCOMPARE(Settings().image_mode(), QStringLiteral("embed"));
}

void TestSettingsStore::first_run_takes_over_predecessor_settings_by_priority() {
    test_support::SettingsSandbox sandbox;
    const QString kept_folder = sandbox.path("output");
    QDir().mkpath(kept_folder);
    // The predecessor's file in the program folder has the highest priority. It also holds keys
    // that are never taken (`restore_on_start`), a `last_root` pointing at a folder that is never
    // created, a `last_output_dir` that exists, and a second group.
    write_file(QDir(sandbox.program_dir()).filePath("トワセン設定.ini"),
               "[General]\nboth=program\nmax_px=1600\nrestore_on_start=true\n"
               "last_root=" +
                   sandbox.path("gone").toUtf8() +
                   "\n"
                   "last_output_dir=" +
                   kept_folder.toUtf8() +
                   "\n"
                   "[old_group]\ninner=1\n");
    // The predecessor's per-user file ranks second: it loses "both" and `max_px` to the program
    // folder's file but supplies `user_only`.
    write_file(QDir(sandbox.appdata_dir()).filePath("Towasen/トワセン設定.ini"),
               "[General]\nboth=user\nuser_only=user\nmax_px=200\n");
#ifdef _WIN32
    // Windows keeps native settings in the registry, which no sandbox path moves: the
    // predecessor's keys are written there and removed again however the test ends.
    struct RegistryBranches {
        // The predecessor's own registry branch, ranked last; each branch is cleared by the
        // destructor below.
        QSettings own{QSettings::NativeFormat, QSettings::UserScope, "Towasen", "Towasen"};
        QSettings organisation{QSettings::NativeFormat, QSettings::UserScope, "Towasen"};
        ~RegistryBranches() {
            own.clear();
            organisation.clear();
        }
    } registry;
    // Native settings rank lowest, so only `native_only` survives from them.
    registry.own.setValue("both", "native");
    registry.own.setValue("user_only", "native");
    registry.own.setValue("native_only", "native");
    // The organisation-wide branch is not the predecessor's own and is never read.
    registry.organisation.setValue("native_only", "organisation");
    registry.organisation.setValue("organisation_only", "organisation");
    registry.own.sync();
    registry.organisation.sync();
#else
    // On other platforms, native settings are a .conf file under the sandbox's native folder, with
    // the same priority as the registry branch.
    write_file(QDir(sandbox.native_dir()).filePath("Towasen/Towasen.conf"),
               "[General]\nboth=native\nuser_only=native\nnative_only=native\n");
    // The organisation-wide branch is not the predecessor's own and is never read.
    write_file(QDir(sandbox.native_dir()).filePath("Towasen.conf"),
               "[General]\nnative_only=organisation\norganisation_only=organisation\n");
#endif

    // The file exists at once, before anything is stored by the program.
    { Settings s; }
    // The settings file was created even though the program stored nothing.
    QVERIFY(QFileInfo::exists(sandbox.settings_file()));

    QSettings q(sandbox.settings_file(), QSettings::IniFormat);
    // INI reading returns strings, so `max_px` is compared as "1600". Keys from groups other than
    // [General] keep their group prefix.
    const std::map<QString, QVariant> expected{
        {"both", "program"},
        {"max_px", "1600"},
        {"user_only", "user"},
        {"native_only", "native"},
        {"last_output_dir", kept_folder},
        {"old_group/inner", "1"},
    };
    // Comparing the full sorted key list also proves that no key beyond the expected ones was
    // carried over.
    QStringList keys = q.allKeys();
    keys.sort();
    QStringList expected_keys;
    for (const auto& [key, value] : expected) {
        expected_keys << key;
        QCOMPARE(q.value(key), value);
    }
    expected_keys.sort();
    // restore_on_start is never taken; last_root names a folder that no longer exists.
    QCOMPARE(keys, expected_keys);
}

void TestSettingsStore::takeover_happens_only_once() {
    test_support::SettingsSandbox sandbox;
    const QString old_file = QDir(sandbox.program_dir()).filePath("トワセン設定.ini");
    write_file(old_file, "[General]\ndate_style=kanji\n");
    // The first start takes `kanji` from the predecessor and creates the store's own file.
    QCOMPARE(Settings().date_style(), QStringLiteral("kanji"));
    // The predecessor file is changed after the first start. Because the store's own file now
    // exists, neither `dot` nor `hm` is taken over.
    write_file(old_file, "[General]\ndate_style=dot\ntime_style=hm\n");
    Settings s;
    QCOMPARE(s.date_style(), QStringLiteral("kanji"));
    QCOMPARE(s.time_style(), QStringLiteral("hms"));
    // The takeover only reads the predecessor file; it is left byte for byte as written.
    QCOMPARE(read_file(old_file), QByteArray("[General]\ndate_style=dot\ntime_style=hm\n"));
}

void TestSettingsStore::nothing_to_take_over_writes_no_file() {
    test_support::SettingsSandbox sandbox;
    // Its only key is one that is never taken over, so there is nothing to carry.
    write_file(QDir(sandbox.program_dir()).filePath("トワセン設定.ini"),
               "[General]\nrestore_on_start=true\n");
    { Settings s; }
    QVERIFY(!QFileInfo::exists(sandbox.settings_file()));
}

void TestSettingsStore::history_keeps_newest_first_without_repeats() {
    test_support::SettingsSandbox sandbox;
    QStringList full;
    for (int i = 0; i < settings_store::HISTORY_MAX; ++i) {
        full << QString::number(i);
    }
    // A text that is blank after trimming leaves the list unchanged.
    QCOMPARE(settings_store::with_remembered(full, QStringLiteral("  ")), full);
    // " 5 " is trimmed and moved to the front, and its old position is removed, so the size stays
    // at `HISTORY_MAX`.
    const QStringList after = settings_store::with_remembered(full, QStringLiteral(" 5 "));
    QCOMPARE(after.size(), settings_store::HISTORY_MAX);
    QCOMPARE(after.mid(0, 7), (QStringList{"5", "0", "1", "2", "3", "4", "6"}));
    const QStringList cut = settings_store::with_remembered(after, QStringLiteral("new"));
    QCOMPARE(cut.size(), settings_store::HISTORY_MAX);
    QCOMPARE(cut.first(), QStringLiteral("new"));
    // `after` ends with "29", and adding "new" drops that last entry. So "28" is last only when
    // `HISTORY_MAX` is 30.
    QCOMPARE(cut.last(), QStringLiteral("28"));
    {
        Settings s;
        s.set_name_history(cut);
        // Stored once the save it asked for ends, while the object is still alive.
        s.wait_for_saves();
        // `read_list` applied to the raw file has to give back exactly the list that was stored.
        QCOMPARE(settings_store::read_list(QSettings(sandbox.settings_file(), QSettings::IniFormat),
                                           QStringLiteral("name_history")),
                 cut);
    }
    QCOMPARE(Settings().name_history(), cut);
}

namespace {

// A value nested 100,000 lists deep, as Qt writes a QVariantList inside a QVariantList: its
// reader recursed once per level and overflowed the stack at every start.
QByteArray nested_variant_line(int depth) {
    // This prefix is exactly 20 characters, which the `mid(20)` in the data rows below strips off.
    QByteArray line = "image_mode=@Variant(";
    for (int i = 0; i < depth; ++i) {
        line += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    }
    return line + "\\0\\0\\0\\t\\0\\0\\0\\0)\n";
}

// `Text` writes the given bytes as the settings file. `Pipe` makes the settings file itself a
// named pipe, and `LinkToPipe` makes it a symbolic link to one.
enum class Kind { Text, Pipe, LinkToPipe };

}  // namespace

void TestSettingsStore::unusable_settings_file_gives_defaults_a_warning_and_stays_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("deeply nested value")
        << int(Kind::Text) << "[General]\nmax_px=1600\n" + nested_variant_line(100000);
    // A backslash at the end of a line continues the value on the next line. `mid(20)` removes the
    // prefix, so the rest of the nested value follows the break.
    QTest::newRow("nested value continued over lines")
        << int(Kind::Text)
        << "[General]\nmax_px=1600\nimage_mode=@Variant(\\0\\\n" +
               nested_variant_line(1000).mid(20);
    // `2 << 20` is 2,097,152 bytes of 'x' in a single value.
    QTest::newRow("too large") << int(Kind::Text)
                               << "[General]\nmax_px=1600\nx=" + QByteArray(2 << 20, 'x') + "\n";
#ifndef _WIN32
    QTest::newRow("named pipe") << int(Kind::Pipe) << QByteArray();
    QTest::newRow("link to a named pipe") << int(Kind::LinkToPipe) << QByteArray();
#endif
}

void TestSettingsStore::unusable_settings_file_gives_defaults_a_warning_and_stays() {
    QFETCH(int, kind);
    QFETCH(QByteArray, text);
    test_support::SettingsSandbox sandbox;
    const QString file = sandbox.settings_file();
    if (Kind(kind) == Kind::Text) {
        write_file(file, text);
    } else {
#ifndef _WIN32
        const QString pipe = Kind(kind) == Kind::Pipe ? file : sandbox.path("pipe");
        // Opening a named pipe for reading blocks until a writer appears, so the store has to turn
        // this file down without reading it.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        if (pipe != file) {
            QVERIFY(QFile::link(pipe, file));
        }
#endif
    }
    {
        Settings s;
        // Defaults are used even though `max_px=1600` is in the file: any unusable file is ignored
        // as a whole.
        QCOMPARE(s.max_px(), 800);
        QCOMPARE(s.image_mode(), QStringLiteral("link"));
        // Exactly one warning is given, and it names the settings file.
        QCOMPARE(s.start_warnings().size(), 1);
        QVERIFY2(s.start_warnings().first().contains(QStringLiteral("カナミル設定.ini")),
                 qPrintable(s.start_warnings().first()));
        QVERIFY(s.start_warnings().first().contains(QStringLiteral("標準の設定で起動します")));
        // Changes still take effect in memory for the rest of this run.
        s.set_max_px(200);
        s.set_window_geometry("geometry");
        QCOMPARE(s.max_px(), 200);  // kept for this run
    }
    if (Kind(kind) == Kind::Text) {
        // The unusable file is not overwritten when the object ends: the bytes on disk are exactly
        // what was written.
        QCOMPARE(read_file(file), text);
    } else {
        // The pipe is not replaced by an ordinary file, and a link stays a link.
        QVERIFY(!QFileInfo(file).isFile());
        QCOMPARE(QFileInfo(file).isSymLink(), Kind(kind) == Kind::LinkToPipe);
    }
}

void TestSettingsStore::unusable_predecessor_file_is_not_taken_over() {
    test_support::SettingsSandbox sandbox;
    const QString old_file = QDir(sandbox.program_dir()).filePath("トワセン設定.ini");
    // This predecessor file cannot be used, so none of its keys is taken, not even `date_style`;
    // the default `slash` is expected instead.
    write_file(old_file, "[General]\ndate_style=kanji\n" + nested_variant_line(100000));
    write_file(QDir(sandbox.appdata_dir()).filePath("Towasen/トワセン設定.ini"),
               "[General]\ntime_style=hm\n");
    Settings s;
    QCOMPARE(s.date_style(), QStringLiteral("slash"));
    // The predecessor's per-user file is still taken over, and one warning names the predecessor
    // file.
    QCOMPARE(s.time_style(), QStringLiteral("hm"));
    QCOMPARE(s.start_warnings().size(), 1);
    QVERIFY(s.start_warnings().first().contains(QStringLiteral("トワセン設定.ini")));
}

void TestSettingsStore::a_users_file_with_the_old_probe_name_survives_the_start() {
    test_support::SettingsSandbox sandbox;
    // A user's own file that happens to have this name must not be overwritten or removed by the
    // writability check.
    const QString theirs = QDir(sandbox.program_dir()).filePath(".__write_test");
    write_file(theirs, "mine");
    {
        Settings s;
        s.set_max_px(1600);
    }
    QCOMPARE(read_file(theirs), QByteArray("mine"));
    QVERIFY(QFileInfo(sandbox.settings_file()).isFile());
}

namespace {

// Makes folder refuse new files for as long as it lives: without write permission, and for
// the superuser (whom permissions do not stop) immutable as well, where the system allows.
class ReadOnlyFolder {
  public:
    // If the folder is still writable after chmod, as it is for the superuser, the folder is made
    // immutable. `immutable_` records whether that worked, so the destructor undoes only what was
    // done.
    explicit ReadOnlyFolder(QString folder) : folder_(std::move(folder)) {
#ifndef _WIN32
        ::chmod(QFile::encodeName(folder_).constData(), 0555);
        if (settings_store::is_writable(folder_)) {
            immutable_ =
                test_support::run_program(QStringLiteral("chattr"), {QStringLiteral("+i"), folder_})
                    .exit_code == 0;
        }
#endif
    }
    // Restores write permission so the sandbox can delete the folder afterwards.
    ~ReadOnlyFolder() {
#ifndef _WIN32
        if (immutable_) {
            test_support::run_program(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
        }
        ::chmod(QFile::encodeName(folder_).constData(), 0755);
#endif
    }
    // Copying is deleted because each copy's destructor would undo the lock again.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Reports whether the folder actually refuses new files. Where neither chmod nor chattr stops
    // the writes, the caller skips the test.
    bool holds() const {
        return !settings_store::is_writable(folder_);
    }

  private:
    QString folder_;
    bool immutable_ = false;
};

}  // namespace

// A program folder copied to a read-only place with its settings: they are read, the
// predecessor's are not taken over on top, the user is told once where changes go, and
// changes go there while the program folder's file stays as it was.
void TestSettingsStore::read_only_program_folder_settings_are_read_and_changes_go_per_user() {
    test_support::SettingsSandbox sandbox;
    const QByteArray program_text = "[General]\nimage_mode=embed\nmax_px=1600\ndate_style=dot\n";
    write_file(sandbox.settings_file(), program_text);
    // The predecessor's per-user `time_style=hm` must not be taken over on top, so `hms` is
    // expected below.
    write_file(QDir(sandbox.appdata_dir()).filePath("Towasen/トワセン設定.ini"),
               "[General]\ntime_style=hm\n");
    // Locking happens after the files are written, because the lock stops this test from writing
    // there too.
    ReadOnlyFolder locked(sandbox.program_dir());
    if (!locked.holds()) {
        QSKIP("this system lets the test write into any folder");
    }
    const QString per_user = QDir(sandbox.appdata_dir()).filePath("Kanamiru/カナミル設定.ini");
    QCOMPARE(settings_store::settings_path(), per_user);
    {
        Settings s;
        QCOMPARE(s.image_mode(), QStringLiteral("embed"));
        QCOMPARE(s.max_px(), 1600);
        QCOMPARE(s.date_style(), QStringLiteral("dot"));
        QCOMPARE(s.time_style(), QStringLiteral("hms"));
        // The object reads from the program folder's file but writes to the per-user path.
        QCOMPARE(s.file_path(), per_user);
        QCOMPARE(s.read_only_source(), sandbox.settings_file());
        // The message puts in both paths in native separator form, so it matches on every
        // platform.
        QCOMPARE(s.start_warnings(),
                 QStringList{QStringLiteral("プログラムのフォルダに書き込めないため、そこにある設定"
                                            "ファイル「%1」を読み込みました。設定の変更は「%2」に"
                                            "保存します。")
                                 .arg(QDir::toNativeSeparators(sandbox.settings_file()),
                                      QDir::toNativeSeparators(per_user))});
        s.set_max_px(3200);
        // An explicit save writes only what was changed; `image_mode` stays out of the per-user
        // file.
        s.save();
        // A key the per-user file does not hold still reads from the program folder's.
        QCOMPARE(s.image_mode(), QStringLiteral("embed"));
    }
    // The locked program folder's file stays exactly as it was.
    QCOMPARE(read_file(sandbox.settings_file()), program_text);
    QVERIFY(read_file(per_user).contains("max_px=3200"));
    QVERIFY(!read_file(per_user).contains("image_mode"));
    Settings again;
    QCOMPARE(again.max_px(), 3200);
    QCOMPARE(again.image_mode(), QStringLiteral("embed"));
    // No warning on the second start, yet keys missing from the per-user file still come from the
    // program folder's file.
    QCOMPARE(again.start_warnings(), QStringList());
    QCOMPARE(again.read_only_source(), sandbox.settings_file());
}

// Runs the tests under a non-GUI application object. The moc include is needed because the class
// with `Q_OBJECT` is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
