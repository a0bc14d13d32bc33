// The commit journal: a commit and its recovery stopped at any step, and the recovery
// stopped again, still end with every photo under exactly its intended (or original)
// name, place, bytes and dates; and a journal someone else wrote acts on nothing outside
// the tree and on no file but a photo.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <memory>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/confined_path.h"
#include "base/error.h"
#include "base/path_text.h"
#include "renamer/commit_names.h"
#include "renamer/commit_plan.h"
#include "renamer/commit_recovery.h"
#include "renamer/commit_run.h"
#include "renamer/exif_date_texts.h"
#include "support/exif_photos.h"

using namespace renamer;
using namespace test_support;
namespace pt = base::path_text;

namespace {

struct Stop {};  // what a stop hook throws: the run ends there, as if killed

const LocalDateTime NEW_DT = LocalDateTime::make(QDate(2024, 5, 6), 7, 8, 9);
constexpr int PHOTOS = 12;

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(pt::parent(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString photo_rel(int i) {
    return QStringLiteral("A/P%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
}

// P00 deleted; P01 moved into a new sub-folder under a new name, P02 into B; P03…P11
// each take the name of the photo before them (P03 the place P02 leaves); four photos
// re-dated or their times synced.
std::vector<PendingEntry> shift_entries(const QString& root) {
    std::vector<PendingEntry> entries;
    for (int i = 0; i < PHOTOS; ++i) {
        PendingEntry e;
        e.path = pt::join(root, photo_rel(i));
        e.orig_stem = pt::stem(pt::file_name(e.path));
        e.ext = QStringLiteral(".jpg");
        e.stem = e.orig_stem;
        if (i == 0) {
            e.delete_ = true;
        } else if (i == 1) {
            e.move = pt::join(root, QStringLiteral("B/C"));
            e.stem = QStringLiteral("X1");
        } else if (i == 2) {
            e.move = pt::join(root, QStringLiteral("B"));
        } else {
            e.stem = pt::stem(pt::file_name(photo_rel(i - 1)));
        }
        e.dt = (i == 2 || i == 4 || i == 7) ? std::optional<LocalDateTime>(NEW_DT) : std::nullopt;
        e.ftime = i == 4 || i == 9;
        entries.push_back(e);
    }
    return entries;
}

// A RAM disk where there is one: the runs below flush the journal and the photos hundreds
// of times.
QString scratch_template() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? QStringLiteral("/dev/shm/kanamiru-journal-XXXXXX")
                                           : QDir::tempPath() + QStringLiteral("/journal-XXXXXX");
}

class Tree {
  public:
    Tree() : dir_(scratch_template()) {
        root_ = pt::absolute(dir_.path() + QStringLiteral("/site"));
        QDir().mkpath(pt::join(root_, QStringLiteral("A")));
        for (int i = 0; i < PHOTOS; ++i) {
            write_exif_photo(pt::join(root_, photo_rel(i)), photo_rel(i));
            original_.insert(photo_rel(i), read_all(pt::join(root_, photo_rel(i))));
            mtime_.insert(photo_rel(i),
                          QFileInfo(pt::join(root_, photo_rel(i))).lastModified().toMSecsSinceEpoch());
        }
        entries_ = shift_entries(root_);
        const CommitPlan plan = make_plan(entries_, root_, QStringLiteral("underscore"), 2);
        for (const auto* steps : {&plan.deletions, &plan.moves, &plan.renames}) {
            for (const PhotoStep& s : *steps) {
                target_.insert(QDir(root_).relativeFilePath(s.entry >= 0 ? entries_[s.entry].path
                                                                           : s.from),
                               QDir(root_).relativeFilePath(s.to));
            }
        }
    }
    const QString& root() const { return root_; }
    const std::vector<PendingEntry>& entries() const { return entries_; }

    // Every photo where the finished (or put back) commit leaves it, nothing else in the
    // tree, no journal.
    void expect_end(bool finished) const {
        EXPECT_FALSE(has_journal(root_));
        QStringList files;
        QDirIterator it(root_, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(QDir(root_).relativeFilePath(it.next()));
        }
        EXPECT_EQ(files.size(), PHOTOS) << files.join(u' ').toStdString();
        for (int i = 0; i < PHOTOS; ++i) {
            const QString origin = photo_rel(i);
            const QString now = pt::join(root_, finished ? target_.value(origin) : origin);
            const QByteArray bytes = read_all(now);
            const PendingEntry& e = entries_[static_cast<size_t>(i)];
            if (finished && e.dt && !e.delete_) {
                EXPECT_EQ(without_exif_segment(bytes), without_exif_segment(original_[origin]))
                    << now.toStdString();
                const QString text = QStringLiteral("2024:05:06 07:08:09");
                EXPECT_EQ(read_date_texts(now), std::optional<QStringList>({text, text, text}))
                    << now.toStdString();
            } else {
                EXPECT_EQ(bytes, original_[origin]) << origin.toStdString() << " at "
                                                    << now.toStdString();
            }
            if (!finished && (e.dt || e.ftime)) {
                EXPECT_EQ(QFileInfo(now).lastModified().toMSecsSinceEpoch(), mtime_[origin])
                    << now.toStdString();
            }
        }
    }

  private:
    QTemporaryDir dir_;
    QString root_;
    std::vector<PendingEntry> entries_;
    QHash<QString, QString> target_;
    QHash<QString, QByteArray> original_;
    QHash<QString, qint64> mtime_;
};

StepHook stop_at(int phase, int index) {
    return [phase, index](int p, int i) {
        if (p == phase && i == index) {
            throw Stop{};
        }
    };
}

// The step of each kind a stop is put before: the second of its kind where there is one.
int stop_index(int phase) {
    return phase == DELETIONS ? 0 : 1;
}

const int COMMIT_KINDS[] = {DELETIONS, MOVES, TO_TEMPORARY, FROM_TEMPORARY, DATES};
const int RECOVERY_KINDS[] = {DELETIONS, MOVES, TO_TEMPORARY, FROM_TEMPORARY, DATES,
                              PUT_BACK_DATES};

// Runs a recovery; false when the stop came first.
bool recover(const QString& root, bool finish, const StepHook& hook) {
    try {
        const RecoveryOutcome out = recover_commit(root, finish, hook);
        EXPECT_TRUE(out.complete()) << (out.failures.empty()
                                            ? out.kept_dates.front().reason.toStdString()
                                            : out.failures.front().reason.toStdString());
        return true;
    } catch (const Stop&) {
        return false;
    }
}

}  // namespace

// The commit stopped before a step of each kind, and the recovery cut short (stopped before
// a step of its own) by the caller.
std::unique_ptr<Tree> stopped_commit(int commit_kind) {
    auto tree = std::make_unique<Tree>();
    CommitControl control;
    control.step_hook = stop_at(commit_kind, stop_index(commit_kind));
    EXPECT_THROW(
        run_commit(tree->entries(), tree->root(), QStringLiteral("underscore"), 2, control), Stop);
    EXPECT_TRUE(has_journal(tree->root()));
    return tree;
}

// Commit stopped before a step of each kind; the recovery stopped before a step of each
// kind, in either direction; the recovery after it stopped again the same way, in either
// direction; then a recovery in that last direction runs to the end.
TEST(CommitJournal, StopsAtEveryKindOfStepTwoLevelsDeep) {
    for (const int commit_kind : COMMIT_KINDS) {
        for (const bool first_finish : {true, false}) {
            for (const int first_kind : RECOVERY_KINDS) {
                SCOPED_TRACE(testing::Message() << "commit stop " << commit_kind << ", "
                                                << (first_finish ? "finish" : "put back")
                                                << " stop " << first_kind);
                const StepHook first = stop_at(first_kind, stop_index(first_kind));
                {
                    const auto tree = stopped_commit(commit_kind);
                    if (recover(tree->root(), first_finish, first)) {
                        // This recovery has no step of that kind: it ran to its end.
                        tree->expect_end(first_finish);
                        continue;
                    }
                }
                for (const bool second_finish : {true, false}) {
                    for (const int second_kind : RECOVERY_KINDS) {
                        SCOPED_TRACE(testing::Message()
                                     << "then " << (second_finish ? "finish" : "put back")
                                     << " stop " << second_kind);
                        const auto tree = stopped_commit(commit_kind);
                        ASSERT_FALSE(recover(tree->root(), first_finish, first));
                        ASSERT_TRUE(has_journal(tree->root()));
                        if (!recover(tree->root(), second_finish,
                                     stop_at(second_kind, stop_index(second_kind)))) {
                            ASSERT_TRUE(recover(tree->root(), second_finish, {}));
                        }
                        tree->expect_end(second_finish);
                    }
                }
            }
        }
    }
}
