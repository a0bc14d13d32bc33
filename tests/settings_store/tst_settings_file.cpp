/*
 * Tests the settings file layer: that what SettingsFile and Settings write reads back through a
 * plain QSettings as QSettings' own output does, that files written by QSettings or by hand load
 * identically, and how saves behave on a full disk, a read-only file, a symbolic link, a named
 * pipe and with two writers of one file. Changes queue background saves; wait_for_saves blocks
 * until they finish, failures reach the failure handler on the owner's thread once until a save
 * works, and what fails while the object goes is logged as a warning. base::set_write_fault and
 * base::set_before_replace inject failures and pauses into the write-and-replace step.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <atomic>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/error.h"
#include "base/write_replacing.h"
#include "settings_store/settings.h"
#include "settings_store/settings_file.h"
#include "support/full_disk.h"
#include "support/settings_sandbox.h"

using settings_store::Settings;
using settings_store::SettingsFile;

namespace {

// Empty when the file cannot be opened, so a comparison with earlier contents then fails instead
// of reading stale data.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& text) {
    QFile file(path);
    // QVERIFY and QCOMPARE return from this helper only; the test goes on after recording the
    // failure.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

// Every key and value as a plain QSettings reads the INI file at path. It reads a copy
// under a new name: QSettings keeps what it wrote itself in a cache of the process, which
// would hand back the values written instead of the file's.
QVariantMap qt_reads(const QString& path) {
    // A new name per call, so no cached copy of an earlier call is reused.
    static int serial = 0;
    const QString copy =
        QFileInfo(path).absolutePath() + QStringLiteral("/../read-%1.ini").arg(++serial);
    // QFile::copy does not overwrite an existing file, so a leftover of an earlier run is removed
    // first.
    QFile::remove(copy);
    if (!QFile::copy(path, copy)) {
        // An empty map when the source is missing, as when a save never created the file.
        return {};
    }
    const QSettings ini(copy, QSettings::IniFormat);
    QVariantMap values;
    for (const QString& key : ini.allKeys()) {
        values.insert(key, ini.value(key));
    }
    return values;
}

// Takes the hook of a test out of base::write_replacing when the test ends, however it ends.
struct HookRemoved {
    HookRemoved() = default;
    HookRemoved(const HookRemoved&) = delete;
    HookRemoved& operator=(const HookRemoved&) = delete;
    // Runs when the test function returns, including early returns from a failed QCOMPARE, so the
    // next test starts without the hook.
    ~HookRemoved() { base::set_before_replace({}); }
};

// Whatever shares the settings file's folder besides the files named.
QStringList others_in(const QString& folder, const QStringList& expected) {
    // Hidden and system entries are listed too, so a lock or temporary file cannot hide.
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    for (const QString& name : expected) {
        found.removeAll(name);
    }
    return found;
}

// Values of every form the settings file may hold: the program's own and those a
// predecessor's or hand-edited file brings along.
std::vector<std::pair<QString, QVariant>> sample_values() {
    // Keys holding '/' become groups, and the "General/odd" key makes a group named General, which
    // the hand-written file below spells as [%General]; the byte array is built with an explicit
    // length of 8 because it holds a NUL.
    return {
        {"japanese", QStringLiteral("撮影日：令和")},
        {"windows_path", QStringLiteral("C:\\Users\\山田 太郎\\写真 2024\\")},
        {"network_path", QStringLiteral("\\\\server\\share\\現場 A")},
        {"posix_path", QStringLiteral("/home/user/現場 A/b")},
        {"number", 1600},
        {"negative", -40},
        {"big_number", qlonglong(1) << 40},
        {"yes", true},
        {"no", false},
        {"semicolon", QStringLiteral("a;b ; c")},
        {"equals", QStringLiteral("a=b==c")},
        {"quotes", QStringLiteral("say \"hi\" \"")},
        {"newlines", QStringLiteral("line 1\nline 2\r\nline 3\n")},
        {"blanks_around", QStringLiteral("  padded  ")},
        {"comma", QStringLiteral("a, b,c")},
        {"at_sign", QStringLiteral("@Variant(not one)")},
        {"backslash_at_end", QStringLiteral("ends\\")},
        {"tab", QStringLiteral("a\tb")},
        {"empty", QString::fromUtf8("")},
        {"beyond_the_basic_plane", QStringLiteral("写真😀")},
        {"list", QStringList{QStringLiteral("測点No"), QStringLiteral(" 安全 対策"),
                             QStringLiteral("a, b"), QStringLiteral("x;y=z")}},
        {"one_entry_list", QStringList{QStringLiteral("一つ")}},
        {"empty_list", QStringList{}},
        {"bytes", QByteArray("\x00\x01\xff=;,\n\"", 8)},
        {"key with blanks", QStringLiteral("v")},
        {"キー", QStringLiteral("日本語のキー")},
        {"group/inner", QStringLiteral("値")},
        {"group/deeper/key", 3},
        {"グループ/名前", QStringLiteral("x")},
        {"General/odd", QStringLiteral("a group named General")},
    };
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void saved_file_reads_back_through_a_plain_qt_reader();
    void file_written_by_qt_loads_identically_data();
    void file_written_by_qt_loads_identically();
    void full_disk_keeps_the_old_file_and_says_so();
    void full_file_system_keeps_the_old_file();
    void failed_saves_of_changes_are_told_once_until_one_works();
    void changes_not_saved_at_the_end_go_to_the_warning_log();
    void two_programs_keep_each_others_keys();
    void linked_settings_file_stays_a_link();
    void file_that_turned_into_a_pipe_is_not_written_over();
    void read_only_settings_file_stays_read_only_and_says_so();
    void changes_in_a_burst_are_written_together_in_the_background();
    void failed_background_save_is_told_once_on_the_owners_thread();
    void save_still_queued_when_the_settings_go_is_written();
};

void TestSettingsFile::saved_file_reads_back_through_a_plain_qt_reader() {
    test_support::SettingsSandbox sandbox;
    const QString ours = sandbox.settings_file();
    const QString reference = sandbox.path(QStringLiteral("reference.ini"));
    {
        // The same values go through SettingsFile and through QSettings, then both files are read
        // by plain QSettings and compared.
        SettingsFile file(ours, {}, true);
        QSettings qt(reference, QSettings::IniFormat);
        for (const auto& [key, value] : sample_values()) {
            file.set_value(key, value);
            qt.setValue(key, value);
        }
        // Saved explicitly; leaving the scope then closes both writers before the reads below.
        file.save();
    }
    const QVariantMap read = qt_reads(ours);
    const QVariantMap expected = qt_reads(reference);
    QCOMPARE(read.keys(), expected.keys());
    QCOMPARE(read.size(), int(sample_values().size()));
    for (const auto& [key, value] : sample_values()) {
        // Every value reads as QSettings' own output does; strings and byte arrays must also equal
        // the originals exactly, while numbers and booleans come back as strings, 1600 as "1600".
        QVERIFY2(read.value(key) == expected.value(key), qPrintable(key));
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
            QVERIFY2(read.value(key) == value, qPrintable(key));
        }
    }
    // What Qt reads back of the values it writes itself, lists included.
    QCOMPARE(read.value("list").toStringList(),
             (QStringList{"測点No", " 安全 対策", "a, b", "x;y=z"}));
    // A one-entry list reads back as a plain string, as Qt writes it.
    QCOMPARE(read.value("one_entry_list").toString(), QStringLiteral("一つ"));
    QCOMPARE(read.value("number").toString(), QStringLiteral("1600"));
    QCOMPARE(read.value("yes").toString(), QStringLiteral("true"));
    // Neither a lock file nor a temporary file stays beside the settings file.
    QCOMPARE(others_in(sandbox.program_dir(), {QStringLiteral("カナミル設定.ini")}), QStringList());
}

void TestSettingsFile::file_written_by_qt_loads_identically_data() {
    // The hand-written row has CRLF line ends, quoted and escaped values, %U-escaped keys, a
    // comment, a continued line, @ByteArray, @Invalid, @Size and escaped group names.
    QTest::addColumn<QByteArray>("text");  // empty: written by QSettings from sample_values
    QTest::newRow("written by QSettings") << QByteArray();
    QTest::newRow("written by hand, escapes and all") << QByteArray(
        "[General]\r\n"
        "image_mode=embed\r\n"
        "last_root=\"C:\\\\現場\\\\第1工区 \\x5199\\x771f\"\r\n"
        "words=a, \"b, c\", \\\"d\\\"\r\n"
        "%U6E2C%U70B9=x\r\n"
        "window_geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)\r\n"
        "; a comment\r\n"
        "spaced = \"  around  \"\r\n"
        "continued=first \\\r\n  second\r\n"
        "empty=\r\n"
        "invalid=@Invalid()\r\n"
        "size=@Size(10 20)\r\n"
        "[old_group]\r\n"
        "inner=1\r\n"
        "[%General]\r\n"
        "odd=2\r\n"
        "[%U30B0%U30EB%U30FC%U30D7]\r\n"
        "%U540D=\\x540d\\x524d\r\n");
}

void TestSettingsFile::file_written_by_qt_loads_identically() {
    QFETCH(QByteArray, text);
    test_support::SettingsSandbox sandbox;
    const QString path = sandbox.settings_file();
    if (text.isEmpty()) {
        QSettings qt(path, QSettings::IniFormat);
        for (const auto& [key, value] : sample_values()) {
            qt.setValue(key, value);
        }
    } else {
        write_file(path, text);
    }
    // Captured so the end can prove that reading never writes the file.
    const QByteArray before = read_file(path);
    const QVariantMap expected = qt_reads(path);
    // At least ten keys, so an empty parse cannot pass the comparisons by matching an empty map.
    QVERIFY(expected.size() >= 10);
    // read_settings_values must match plain QSettings key for key, with values of the same type.
    const QVariantMap loaded = settings_store::read_settings_values(path);
    QCOMPARE(loaded.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QVERIFY2(loaded.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    // The typed getters see the same values, and reading never writes.
    Settings settings;
    QCOMPARE(settings.image_mode(),
             text.isEmpty() ? QStringLiteral("link") : QStringLiteral("embed"));
    QCOMPARE(read_file(path), before);
}

void TestSettingsFile::full_disk_keeps_the_old_file_and_says_so() {
    test_support::SettingsSandbox sandbox;
    {
        Settings s;
        s.set_max_px(1600);
        s.set_words({QStringLiteral("測点No")});
    }
    // The file left by the first Settings, which later stays untouched by the failed save.
    const QByteArray before = read_file(sandbox.settings_file());
    Settings s;
    {
        const Settings::Batch batch(s);
        s.set_max_px(200);
        s.set_words({QStringLiteral("安全"), QStringLiteral("測点No")});
    }
    QString message;
    // Every write fails until the fault is cleared, so the explicit save below throws base::Error.
    base::set_write_fault(1);
    try {
        s.save();
    } catch (const base::Error& error) {
        message = error.message();
    }
    base::set_write_fault(0);
    QVERIFY2(message.startsWith(QStringLiteral("設定を保存できませんでした:\n")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("ディスクの空き容量が足りません")),
             qPrintable(message));
    // The message names the settings file in native separators and never the temporary file's
    // name.
    QVERIFY2(message.contains(QDir::toNativeSeparators(sandbox.settings_file())),
             qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral(".~kanamiru")), qPrintable(message));
    // The old file is byte for byte as before, and no temporary file is left beside it.
    QCOMPARE(read_file(sandbox.settings_file()), before);
    QCOMPARE(others_in(sandbox.program_dir(), {QStringLiteral("カナミル設定.ini")}), QStringList());
    // The choices stay in effect, and the next save that works writes them.
    QCOMPARE(s.max_px(), 200);
    // With the fault cleared, this save writes the changes that failed before, as the fresh reads
    // below show.
    s.save();
    QCOMPARE(qt_reads(sandbox.settings_file()).value("max_px").toString(), QStringLiteral("200"));
    QCOMPARE(Settings().words(), (QStringList{"安全", "測点No"}));
}

void TestSettingsFile::full_file_system_keeps_the_old_file() {
    // SmallFileSystem provides a small file system that fill() can exhaust; where it cannot be
    // made the test skips.
    test_support::SmallFileSystem small(64);
    if (!small.skip_reason().isEmpty()) {
        QSKIP(
            qPrintable(small.skip_reason() + QStringLiteral(" (the write fault test covers it)")));
    }
    test_support::SettingsSandbox sandbox;
    // The settings folder is moved onto the small file system.
    settings_store::set_program_dir_override(small.path());
    const QString path = QDir(small.path()).filePath(QStringLiteral("カナミル設定.ini"));
    {
        Settings s;
        s.set_date_style(QStringLiteral("kanji"));
    }
    const QByteArray before = read_file(path);
    QVERIFY(before.contains("date_style=kanji"));
    // Fills the remaining space with a file named filler.
    small.fill();
    Settings s;
    QStringList told;
    s.set_failure_handler([&](const QString& message) { told << message; });
    QStringList words;
    // 400 long words make the file too large for the space left, so the background save fails.
    for (int i = 0; i < 400; ++i) {
        words << QStringLiteral("とても長い登録語その%1").arg(i);
    }
    s.set_words(words);
    s.wait_for_saves();
    // One failure reported through the handler, and the old file is kept whole.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("ディスクの空き容量が足りません")),
             qPrintable(told.first()));
    QCOMPARE(read_file(path), before);
    QCOMPARE(
        others_in(small.path(), {QStringLiteral("カナミル設定.ini"), QStringLiteral("filler")}),
        QStringList());
    // Removing filler frees space; sync() retries, the working save reports nothing, and a fresh
    // Settings reads all 400 words.
    QFile::remove(QDir(small.path()).filePath(QStringLiteral("filler")));
    s.sync();
    s.wait_for_saves();
    QCOMPARE(told.size(), 1);
    QCOMPARE(Settings().words(), words);
}

void TestSettingsFile::failed_saves_of_changes_are_told_once_until_one_works() {
    test_support::SettingsSandbox sandbox;
    Settings s;
    QStringList told;
    s.set_failure_handler([&](const QString& message) { told << message; });
    // The fault holds only while the change and its background save run, so each call fails
    // exactly one save.
    const auto failing = [&s](const std::function<void()>& change) {
        base::set_write_fault(1);
        change();
        s.wait_for_saves();
        base::set_write_fault(0);
    };
    failing([&] { s.set_image_mode(QStringLiteral("embed")); });
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("ディスクの空き容量が足りません")),
             qPrintable(told.first()));
    // The first save failed before the file ever existed, and none was created.
    QVERIFY(!QFileInfo::exists(sandbox.settings_file()));
    failing([&] { s.set_dup_start(5); });
    QCOMPARE(told.size(), 1);  // the same trouble is not told at every change

    // The first working save writes every pending change, including those whose saves failed.
    s.set_date_style(QStringLiteral("dot"));
    s.wait_for_saves();
    const QVariantMap stored = qt_reads(sandbox.settings_file());
    QCOMPARE(stored.value("image_mode").toString(), QStringLiteral("embed"));
    QCOMPARE(stored.value("dup_start").toString(), QStringLiteral("5"));
    QCOMPARE(stored.value("date_style").toString(), QStringLiteral("dot"));

    failing([&] { s.set_time_style(QStringLiteral("hm")); });
    // After a working save the failure counts as new and is reported again.
    QCOMPARE(told.size(), 2);  // told again once a save had worked in between
    // Failed saves leave no temporary file in the folder.
    QCOMPARE(QDir(sandbox.program_dir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("カナミル設定.ini")});
}

void TestSettingsFile::changes_not_saved_at_the_end_go_to_the_warning_log() {
    test_support::SettingsSandbox sandbox;
    {
        Settings s;
        s.set_max_px(1600);
    }
    const QByteArray before = read_file(sandbox.settings_file());
    // Once for the geometry stored while the window closes, once for what is still unsaved
    // when the settings object goes.
    const QRegularExpression warning(QStringLiteral("設定を保存できませんでした.*ディスク"),
                                     QRegularExpression::DotMatchesEverythingOption);
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    {
        Settings s;
        // While the object ends, failures must go to the warning log; the handler would fail the
        // test if called.
        s.set_failure_handler([](const QString&) { QFAIL("no box while the program ends"); });
        base::set_write_fault(1);
        // This change's failed save is logged as one of the two warnings expected above.
        s.set_window_geometry("geometry");
        s.wait_for_saves();
        // Set again so the final save, made as the object is destroyed, fails too and is logged.
        base::set_write_fault(1);
    }
    base::set_write_fault(0);
    // Neither failure touched the file written before.
    QCOMPARE(read_file(sandbox.settings_file()), before);
}

void TestSettingsFile::two_programs_keep_each_others_keys() {
    test_support::SettingsSandbox sandbox;
    // Two Settings objects on one file, as two running copies of the program would be.
    Settings first;
    Settings second;
    first.set_image_mode(QStringLiteral("embed"));
    first.wait_for_saves();
    second.set_date_style(QStringLiteral("wareki"));
    second.wait_for_saves();
    first.set_name_history({QStringLiteral("測点1")});
    first.wait_for_saves();
    Settings later;
    // Each save kept the keys the other object stored in between.
    QCOMPARE(later.image_mode(), QStringLiteral("embed"));
    QCOMPARE(later.date_style(), QStringLiteral("wareki"));
    QCOMPARE(later.name_history(), QStringList{QStringLiteral("測点1")});
    // A key changed here wins over what the other program stored.
    second.set_image_mode(QStringLiteral("link"));
    second.wait_for_saves();
    QCOMPARE(Settings().image_mode(), QStringLiteral("link"));
}

void TestSettingsFile::linked_settings_file_stays_a_link() {
#ifdef _WIN32
    QSKIP("links need extra rights on Windows");
#else
    test_support::SettingsSandbox sandbox;
    const QString real = sandbox.path(QStringLiteral("elsewhere/settings.ini"));
    QDir().mkpath(QFileInfo(real).absolutePath());
    write_file(real, "[General]\nmax_px=1600\n");
    // The settings path becomes a symbolic link to a file in another folder.
    QVERIFY(QFile::link(real, sandbox.settings_file()));
    {
        Settings s;
        QCOMPARE(s.max_px(), 1600);
        s.set_date_style(QStringLiteral("dot"));
    }
    // After saving, the path is still a link and the new key went into the target.
    QVERIFY(QFileInfo(sandbox.settings_file()).isSymLink());
    const QVariantMap stored = qt_reads(real);
    QCOMPARE(stored.value("max_px").toString(), QStringLiteral("1600"));
    QCOMPARE(stored.value("date_style").toString(), QStringLiteral("dot"));
    // No temporary file remains beside the target.
    QCOMPARE(others_in(QFileInfo(real).absolutePath(), {QStringLiteral("settings.ini")}),
             QStringList());
#endif
}

// A settings file the user made read-only is read, never replaced: a save says it cannot
// write it, and the file keeps its content and its permissions.
void TestSettingsFile::read_only_settings_file_stays_read_only_and_says_so() {
    test_support::SettingsSandbox sandbox;
    const QByteArray text = "[General]\nmax_px=1600\n";
    write_file(sandbox.settings_file(), text);
    const QFileDevice::Permissions read_only = QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Read bits only, for every class of user.
    QVERIFY(QFile::setPermissions(sandbox.settings_file(), read_only));
    {
        Settings s;
        QCOMPARE(s.max_px(), 1600);
        s.set_max_px(3200);
        try {
            s.save();
            QFAIL("a read-only settings file was written");
        } catch (const base::Error& e) {
            // The error mentions that the file is read-only and names its path.
            QVERIFY2(e.message().contains(QStringLiteral("読み取り専用")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(sandbox.settings_file())),
                     qPrintable(e.message()));
        }
    }
    QCOMPARE(read_file(sandbox.settings_file()), text);
    // The owner's, group's and others' bits: the "user" ones say what this process may do,
    // and the superuser may write anything.
    const QFileDevice::Permissions stored =
        QFileInfo(sandbox.settings_file()).permissions() &
        ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
#ifdef _WIN32
    QVERIFY(!(stored & QFileDevice::WriteOwner));
#else
    QCOMPARE(stored, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
#endif
    QCOMPARE(others_in(sandbox.program_dir(), {QStringLiteral("カナミル設定.ini")}), QStringList());
    // Gives the owner write permission back once the checks are done.
    QFile::setPermissions(sandbox.settings_file(), read_only | QFileDevice::WriteOwner);
}

void TestSettingsFile::file_that_turned_into_a_pipe_is_not_written_over() {
#ifdef _WIN32
    QSKIP("no named pipes in the file system on Windows");
#else
    test_support::SettingsSandbox sandbox;
    write_file(sandbox.settings_file(), "[General]\nmax_px=1600\n");
    Settings s;
    QStringList told;
    s.set_failure_handler([&](const QString& message) { told << message; });
    // Tried once more, and logged, when the settings object goes.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("通常のファイルではありません")));
    // The settings file is replaced by a named pipe after the Settings loaded it.
    QVERIFY(QFile::remove(sandbox.settings_file()));
    QCOMPARE(::mkfifo(QFile::encodeName(sandbox.settings_file()).constData(), 0600), 0);
    s.set_max_px(200);
    s.wait_for_saves();
    // One failure reported, saying the path is not a regular file.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("通常のファイルではありません")),
             qPrintable(told.first()));
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(sandbox.settings_file()).constData(), &info), 0);
    // lstat shows the path is still a FIFO, so the save did not replace it with a new file.
    QVERIFY(S_ISFIFO(info.st_mode));
    // The new value holds in memory although it could not be saved.
    QCOMPARE(s.max_px(), 200);
#endif
}

void TestSettingsFile::changes_in_a_burst_are_written_together_in_the_background() {
    test_support::SettingsSandbox sandbox;
    QSemaphore entered;
    QSemaphore go_on;
    std::atomic<int> writes{0};
    const HookRemoved hook_removed;
    Settings s;
    // The first write to reach the replace step signals `entered` and holds there until go_on is
    // released; later writes pass straight through.
    base::set_before_replace([&](const QString&, const QString&) {
        if (writes.fetch_add(1) == 0) {
            entered.release();
            // The 60-second limit ends the hold even when the test fails before releasing it.
            go_on.tryAcquire(1, 60000);
        }
    });
    s.set_max_px(1600);
    QVERIFY(entered.tryAcquire(1, 60000));  // the first save is running, held
    // Eleven changes arrive while the first save is held.
    for (int start = 1; start <= 10; ++start) {
        s.set_dup_start(start);
    }
    s.set_words({QStringLiteral("測点No")});
    // Reading does not wait for the file.
    QCOMPARE(s.dup_start(), 10);
    go_on.release();
    s.wait_for_saves();
    // The burst behind the running save became one more write.
    QCOMPARE(writes.load(), 2);
    const QVariantMap stored = qt_reads(sandbox.settings_file());
    QCOMPARE(stored.value("max_px").toString(), QStringLiteral("1600"));
    QCOMPARE(stored.value("dup_start").toString(), QStringLiteral("10"));
    QCOMPARE(stored.value("words").toString(), QStringLiteral("測点No"));
    // All of it counts as saved: nothing is written again.
    s.wait_for_saves();
    s.sync();
    s.wait_for_saves();
    // With everything saved, sync() and more waits write nothing further.
    QCOMPARE(writes.load(), 2);
}

void TestSettingsFile::failed_background_save_is_told_once_on_the_owners_thread() {
    test_support::SettingsSandbox sandbox;
    const HookRemoved hook_removed;
    Settings s;
    QStringList told;
    QThread* told_on = nullptr;
    s.set_failure_handler([&](const QString& message) {
        told << message;
        told_on = QThread::currentThread();
    });
    // Every write fails at the replace step, before the settings file is touched.
    base::set_before_replace([](const QString&, const QString&) {
        throw base::Error(QStringLiteral("ディスクの空き容量が足りません"));
    });
    s.set_max_px(200);
    // Told through the event loop, without anyone waiting.
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 60000);
    // The handler runs on the test's thread, the one that owns the Settings.
    QCOMPARE(told_on, QThread::currentThread());
    QVERIFY2(told.first().startsWith(QStringLiteral("設定を保存できませんでした:\n")),
             qPrintable(told.first()));
    // A second failing save is not reported again.
    s.set_dup_start(5);
    s.wait_for_saves();
    QCOMPARE(told.size(), 1);
    QVERIFY(!QFileInfo::exists(sandbox.settings_file()));

    // With the hook gone, the next save writes all three pending changes, and success reports
    // nothing.
    base::set_before_replace({});
    s.set_date_style(QStringLiteral("dot"));
    s.wait_for_saves();
    QCOMPARE(told.size(), 1);
    const QVariantMap stored = qt_reads(sandbox.settings_file());
    QCOMPARE(stored.value("max_px").toString(), QStringLiteral("200"));
    QCOMPARE(stored.value("dup_start").toString(), QStringLiteral("5"));
    QCOMPARE(stored.value("date_style").toString(), QStringLiteral("dot"));
}

void TestSettingsFile::save_still_queued_when_the_settings_go_is_written() {
    test_support::SettingsSandbox sandbox;
    QSemaphore entered;
    QSemaphore go_on;
    std::atomic<int> writes{0};
    const HookRemoved hook_removed;
    // Holds the first write, as in the burst test, until go_on is released.
    base::set_before_replace([&](const QString&, const QString&) {
        if (writes.fetch_add(1) == 0) {
            entered.release();
            go_on.tryAcquire(1, 60000);
        }
    });
    {
        Settings s;
        s.set_max_px(1600);
        QVERIFY(entered.tryAcquire(1, 60000));
        s.set_date_style(QStringLiteral("dot"));  // waits behind the running save
        go_on.release();
    }
    const QVariantMap stored = qt_reads(sandbox.settings_file());
    QCOMPARE(stored.value("max_px").toString(), QStringLiteral("1600"));
    QCOMPARE(stored.value("date_style").toString(), QStringLiteral("dot"));
    // Both values reached the file and no temporary file is left.
    QCOMPARE(others_in(sandbox.program_dir(), {QStringLiteral("カナミル設定.ini")}), QStringList());
}

// No widgets here, but a core application still gives QTRY_COMPARE an event loop.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
