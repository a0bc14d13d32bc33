// A commit killed part way, the recovery killed part way too, and the tree opened again:
// finishing puts every photo under its target name and date, putting back under its own
// name with its own bytes; no photo is lost, doubled or damaged and nothing is left
// behind. The commit and the first recovery run in child processes (this program,
// started again) that kill themselves at a chosen step or in the middle of a date write,
// as a crash or a power cut would end them.

#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QStatusBar>
#include <QtTest>
#include <csignal>
#include <memory>

#include "base/path_text.h"
#include "base/write_replacing.h"
#include "core/capture_time.h"
#include "renamer/commit_names.h"
#include "renamer/commit_plan.h"
#include "renamer/commit_recovery.h"
#include "renamer/commit_run.h"
#include "support/exif_photos.h"
#include "window_fixture.h"
#ifdef _WIN32
#include "base/windows_api.h"
#endif

using namespace rename_test;
using namespace test_support;
namespace pt = base::path_text;

namespace {

constexpr int PHOTOS = 500;
const renamer::LocalDateTime NEW_DATE = renamer::LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9);

QString photo_rel(int i) {
    return QStringLiteral("A/P%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

// The pending changes of the commit, made from the tree alone so that the child and the
// test agree: every tenth photo deleted, every tenth but one moved to B under a new name,
// the rest renumbered into the names of others (all taken: every one needs a temporary
// name), one photo in five of those re-dated.
std::vector<renamer::PendingEntry> planned_entries(const QString& root) {
    std::vector<renamer::PendingEntry> entries;
    for (int i = 0; i < PHOTOS; ++i) {
        renamer::PendingEntry e;
        e.path = QDir::toNativeSeparators(pt::join(root, photo_rel(i)));
        e.orig_stem = pt::stem(pt::file_name(e.path));
        e.ext = QStringLiteral(".jpg");
        e.stem = e.orig_stem;
        if (i % 10 == 0) {
            e.delete_ = true;
        } else if (i % 10 == 1) {
            e.move = QDir::toNativeSeparators(pt::join(root, QStringLiteral("B")));
            e.stem = QStringLiteral("B%1").arg(i);
        } else {
            e.stem = pt::stem(pt::file_name(photo_rel(PHOTOS - 1 - i)));
            if (i % 5 == 2) {
                e.dt = NEW_DATE;
                e.ftime = true;
            }
        }
        entries.push_back(e);
    }
    return entries;
}

[[noreturn]] void die_now() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
    std::abort();
}

// Kill points: before step index of phase, or (phase -1) in the middle of the index-th
// photo's date write, its new content written and not yet in place.
struct KillAt {
    int phase;
    int index;
};

// The child: the commit of planned_entries (mode "commit") or a recovery ("finish",
// "undo"), killed at the point given.
int child_main(const QString& root, const QString& mode, KillAt at) {
    renamer::StepHook hook;
    if (at.phase >= 0) {
        hook = [at](int p, int i) {
            if (p == at.phase && i == at.index) {
                die_now();
            }
        };
    } else {
        auto writes = std::make_shared<int>(0);
        base::set_before_replace([at, writes](const QString&, const QString& target) {
            if (target.endsWith(QLatin1String(".jpg")) && (*writes)++ == at.index) {
                die_now();
            }
        });
    }
    if (mode == QLatin1String("commit")) {
        renamer::CommitControl control;
        control.step_hook = hook;
        renamer::run_commit(planned_entries(root), root, QStringLiteral("underscore"), 2, control);
    } else {
        renamer::recover_commit(root, mode == QLatin1String("finish"), hook);
    }
    return 3;  // not killed: the test fails
}

bool run_child(const QString& root, const QString& mode, KillAt at) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), root, mode, QString::number(at.phase),
                 QString::number(at.index)});
    if (!child.waitForFinished(120000)) {
        return false;
    }
#ifdef _WIN32
    // TerminateProcess ends the child with the code it is given, which Qt counts as a
    // normal exit.
    return child.exitCode() == 9;
#else
    return child.exitStatus() == QProcess::CrashExit;
#endif
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestRenameRecovery : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The tree cut short is "site"; it is opened through one of its folders or the folder
    // above it, as a project would open it.
    void journal_is_found_from_a_sub_folder_and_from_above_data() {
        QTest::addColumn<QString>("opened");
        QTest::newRow("sub-folder") << QStringLiteral("site/A");
        QTest::newRow("folder above") << QString();
    }

    void journal_is_found_from_a_sub_folder_and_from_above() {
        QFETCH(QString, opened);
        WindowFixture f;
        for (int i = 0; i < PHOTOS; ++i) {
            f.photo(QStringLiteral("site/") + photo_rel(i));
        }
        const QString site = f.path(QStringLiteral("site"));
        QVERIFY(run_child(site, QStringLiteral("commit"), {renamer::FROM_TEMPORARY, 200}));
        QVERIFY(renamer::has_journal(site));

        TwoAnswers answers(QStringLiteral("書き込みを完了する"));
        const nlohmann::ordered_json state = {{"root_dir", f.path(opened).toStdString()},
                                              {"directory", f.path(opened).toStdString()}};
        QVERIFY(f.window->from_state(state));
        f.settle();
        QVERIFY(answers.first->answered());
        QCOMPARE(answers.first->title(), QStringLiteral("中断された書き込み"));
        QVERIFY(answers.second && answers.second->answered());
        QVERIFY2(answers.second->text().contains(QStringLiteral("完了しました")),
                 qPrintable(answers.second->text()));
        QVERIFY(!renamer::has_journal(site));
        QVERIFY(files_named_like(site, QString::fromLatin1(renamer::TEMP_PREFIX)).isEmpty());
    }

    // Photos under temporary names with no journal to tell their names: never listed as
    // ordinary photos, and the status line says what they are.
    void temporary_names_without_a_journal_are_named_plainly() {
        WindowFixture f;
        f.photo(QStringLiteral("A/1.jpg"));
        f.photo(QStringLiteral("A/.__tmp_0123456789abcdef0123456789abcdef.jpg"));
        QVERIFY(f.open(QStringLiteral("A")));
        QVERIFY(f.row_of(QStringLiteral("1.jpg")) >= 0);
        QCOMPARE(f.row_of(QStringLiteral(".__tmp_0123456789abcdef0123456789abcdef.jpg")), -1);
        const QString status = f.window->statusBar()->currentMessage();
        QVERIFY2(status.contains(QStringLiteral("中断された書き込みが残した一時名")) &&
                     status.contains(QStringLiteral("1 件")),
                 qPrintable(status));
    }

    // A journal that cannot be used is explained, changes nothing, and can be set aside
    // under another name; the tree opens either way.
    void damaged_journal_is_explained_and_set_aside() {
        WindowFixture f;
        const QString photo = f.photo(QStringLiteral("A/1.jpg"));
        const QByteArray junk = "{\"journal\":\"kanamiru rename commit\",\"version\":2}\0\0";
        {
            QFile file(renamer::journal_path(f.root()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk.constData(), junk.size() + 2);
        }
        const QByteArray written = read_all(renamer::journal_path(f.root()));
        TwoAnswers answers(QStringLiteral("記録を別名にして残す"));
        QVERIFY(f.open(QStringLiteral("A")));
        QVERIFY(answers.first->answered());
        const QString text = answers.first->text();
        QVERIFY2(text.contains(QDir::toNativeSeparators(renamer::journal_path(f.root()))) &&
                     text.contains(QStringLiteral("写真は一枚も変更していません")),
                 qPrintable(text));
        QVERIFY(answers.second && answers.second->answered());
        QVERIFY(!renamer::has_journal(f.root()));
        const QStringList aside = QDir(f.root()).entryList(
            {QStringLiteral("kanamiru-commit-journal-set-aside-*.json")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(read_all(f.path(aside.first())), written);
        QVERIFY(answers.second->text().contains(aside.first()));
        QCOMPARE(read_all(photo), exif_photo_bytes(QStringLiteral("A/1.jpg")));
        QVERIFY(f.row_of(QStringLiteral("1.jpg")) >= 0);  // the folder is listed
    }

    void killed_commit_is_finished_or_undone_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("first_finish");
        QTest::addColumn<int>("first_phase");
        QTest::addColumn<int>("first_index");
        QTest::addColumn<bool>("finish");
        using namespace renamer;
        constexpr int MID_WRITE = -1;
        const struct {
            const char* name;
            KillAt commit;
            bool first_finish;
            KillAt first;
            bool finish;
        } rows[] = {
            {"second pass, finish killed in its second pass, finish",
             {FROM_TEMPORARY, 200},
             true,
             {FROM_TEMPORARY, 100},
             true},
            {"second pass, put back killed in its last pass, put back",
             {FROM_TEMPORARY, 200},
             false,
             {TO_TEMPORARY, 100},
             false},
            {"first pass, finish killed in its first pass, put back",
             {TO_TEMPORARY, 200},
             true,
             {TO_TEMPORARY, 100},
             false},
            {"deletions, finish killed in the moves, put back",
             {DELETIONS, 25},
             true,
             {MOVES, 10},
             false},
            {"moves, put back killed in the deletions, finish",
             {MOVES, 25},
             false,
             {DELETIONS, 3},
             true},
            {"date step, put back killed in its dates, put back",
             {DATES, 50},
             false,
             {PUT_BACK_DATES, 20},
             false},
            {"inside a date write, finish killed in its dates, finish",
             {MID_WRITE, 30},
             true,
             {DATES, 10},
             true},
            {"inside a date write, put back killed inside a date write, put back",
             {MID_WRITE, 30},
             false,
             {MID_WRITE, 10},
             false},
        };
        for (const auto& r : rows) {
            QTest::newRow(r.name) << r.commit.phase << r.commit.index << r.first_finish
                                  << r.first.phase << r.first.index << r.finish;
        }
    }

    void killed_commit_is_finished_or_undone() {
        QFETCH(int, phase);
        QFETCH(int, index);
        QFETCH(bool, first_finish);
        QFETCH(int, first_phase);
        QFETCH(int, first_index);
        QFETCH(bool, finish);
        WindowFixture f;
        for (int i = 0; i < PHOTOS; ++i) {
            f.photo(photo_rel(i));
        }
        const QString root = f.root();
        const std::vector<renamer::PendingEntry> entries = planned_entries(root);
        // Where each photo is to go; targets do not depend on the temporary names.
        const renamer::CommitPlan plan =
            renamer::make_plan(entries, root, QStringLiteral("underscore"), 2);
        QHash<QString, QString> target;  // original rel → rel after the commit
        for (const auto* steps : {&plan.deletions, &plan.moves, &plan.renames}) {
            for (const renamer::PhotoStep& s : *steps) {
                target.insert(QDir(root).relativeFilePath(s.from),
                              QDir(root).relativeFilePath(s.to));
            }
        }
        QCOMPARE(target.size(), PHOTOS);

        QVERIFY(run_child(root, QStringLiteral("commit"), {phase, index}));
        QVERIFY(renamer::has_journal(root));
        QVERIFY(run_child(root, first_finish ? QStringLiteral("finish") : QStringLiteral("undo"),
                          {first_phase, first_index}));
        QVERIFY(renamer::has_journal(root));

        TwoAnswers answers(finish ? QStringLiteral("書き込みを完了する")
                                  : QStringLiteral("元に戻す"));
        QVERIFY(f.open());
        QVERIFY(answers.first->answered());
        QCOMPARE(answers.first->title(), QStringLiteral("中断された書き込み"));
        QVERIFY(answers.second && answers.second->answered());
        QVERIFY2(answers.second->text().contains(QStringLiteral("完了しました")) ||
                     answers.second->text().contains(QStringLiteral("戻しました")),
                 qPrintable(answers.second->text()));
        QVERIFY(!renamer::has_journal(root));
        QVERIFY(files_named_like(root, QString::fromLatin1(renamer::TEMP_PREFIX)).isEmpty());

        int dated = 0;
        for (int i = 0; i < PHOTOS; ++i) {
            const QString origin = photo_rel(i);
            const QString now = finish ? target.value(origin) : origin;
            const QByteArray bytes = read_all(f.path(now));
            const QByteArray expected = exif_photo_bytes(origin);
            if (!entries[i].dt || !finish) {
                // Put back gives every photo its own bytes, its dates included.
                QVERIFY2(bytes == expected, qPrintable(origin + QStringLiteral(" → ") + now));
                dated += entries[i].dt ? 1 : 0;
                continue;
            }
            QVERIFY2(without_exif_segment(bytes) == without_exif_segment(expected),
                     qPrintable(now));
            const std::optional<QDateTime> date =
                photobook_core::exif_capture_datetime(f.path(now));
            QVERIFY(date.has_value());
            QCOMPARE(*date, QDateTime(NEW_DATE.date, QTime(7, 8, 9)));
            ++dated;
        }
        QCOMPARE(dated, PHOTOS / 5);
        // Nothing else lies in the tree: no copy, no work file, no leftover.
        int files = 0;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++files;
        }
        QCOMPARE(files, PHOTOS);
    }
};

int main(int argc, char** argv) {
    if (argc == 6 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return child_main(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]),
                          {QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt()});
    }
    QApplication app(argc, argv);
    TestRenameRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rename_recovery.moc"
