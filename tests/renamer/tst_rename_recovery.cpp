// A commit killed part way and the tree opened again: finishing puts every photo under its
// target name, undoing under its own name; no photo is lost, doubled or damaged. The
// commit runs in a child process (this program, started again) that kills itself at a
// chosen step, as a crash or a power cut would end it.

#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>
#include <csignal>

#include "base/path_text.h"
#include "core/capture_time.h"
#include "renamer/commit_names.h"
#include "renamer/commit_plan.h"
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

// The child: the commit of planned_entries, killed before step `index` of `phase`.
int child_main(const QString& root, int phase, int index) {
    renamer::set_commit_step_hook([phase, index](int p, int i) {
        if (p == phase && i == index) {
            die_now();
        }
    });
    renamer::CommitControl control;
    renamer::run_commit(planned_entries(root), root, QStringLiteral("underscore"), 2, control);
    return 3;  // not killed: the test fails
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestRenameRecovery : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void killed_commit_is_finished_or_undone_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("finish");
        const struct {
            const char* name;
            int phase;
            int index;
        } points[] = {{"deletions", renamer::DELETIONS, 25},
                      {"moves", renamer::MOVES, 25},
                      {"first pass", renamer::TO_TEMPORARY, 200},
                      {"second pass", renamer::FROM_TEMPORARY, 200},
                      {"date writes", renamer::DATES, 50}};
        for (const auto& p : points) {
            for (const bool finish : {true, false}) {
                QTest::addRow("%s, %s", p.name, finish ? "finish" : "undo")
                    << p.phase << p.index << finish;
            }
        }
    }

    void killed_commit_is_finished_or_undone() {
        QFETCH(int, phase);
        QFETCH(int, index);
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

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--commit-child"), root, QString::number(phase),
                     QString::number(index)});
        QVERIFY(child.waitForFinished(120000));
#ifdef _WIN32
        // TerminateProcess ends the child with the code it is given, which Qt counts as a
        // normal exit.
        QCOMPARE(child.exitCode(), 9);
#else
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
#endif
        QVERIFY(renamer::has_journal(root));

        TwoAnswers answers(finish ? QStringLiteral("書き込みを完了する")
                                  : QStringLiteral("元に戻す"));
        QVERIFY(f.open());
        QVERIFY(answers.first->answered());
        QCOMPARE(answers.first->title(), QStringLiteral("中断された書き込み"));
        QVERIFY(answers.second && answers.second->answered());
        QVERIFY2(!answers.second->text().contains(QStringLiteral("処理できなかった")),
                 qPrintable(answers.second->text()));
        QVERIFY(!renamer::has_journal(root));
        QVERIFY(files_named_like(root, QString::fromLatin1(renamer::TEMP_PREFIX)).isEmpty());

        int dated = 0;
        for (int i = 0; i < PHOTOS; ++i) {
            const QString origin = photo_rel(i);
            const QString now = finish ? target.value(origin) : origin;
            const QByteArray bytes = read_all(f.path(now));
            const QByteArray expected = exif_photo_bytes(origin);
            if (!entries[i].dt) {
                QVERIFY2(bytes == expected, qPrintable(origin + QStringLiteral(" → ") + now));
                continue;
            }
            // Re-dated or not, the picture is the same; the date is the new one after
            // finishing, either one after undoing.
            QVERIFY2(without_exif_segment(bytes) == without_exif_segment(expected),
                     qPrintable(now));
            const std::optional<QDateTime> date =
                photobook_core::exif_capture_datetime(f.path(now));
            QVERIFY(date.has_value());
            const QDateTime wanted(NEW_DATE.date, QTime(7, 8, 9));
            if (finish) {
                QCOMPARE(*date, wanted);
            } else {
                QVERIFY(*date == wanted || *date == QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
            }
            ++dated;
        }
        QCOMPARE(dated, PHOTOS / 5);
        // Nothing else lies in the tree: no copy, no leftover.
        int files = 0;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++files;
        }
        QCOMPARE(files, PHOTOS);
    }
};

int main(int argc, char** argv) {
    if (argc == 5 && QByteArray(argv[1]) == "--commit-child") {
        QCoreApplication app(argc, argv);
        return child_main(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                          QByteArray(argv[4]).toInt());
    }
    QApplication app(argc, argv);
    TestRenameRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rename_recovery.moc"
