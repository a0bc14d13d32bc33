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
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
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
            mtime_.insert(
                photo_rel(i),
                QFileInfo(pt::join(root_, photo_rel(i))).lastModified().toMSecsSinceEpoch());
        }
        entries_ = shift_entries(root_);
        const CommitPlan plan = make_plan(entries_, root_, QStringLiteral("underscore"), 2);
        for (const auto* steps : {&plan.deletions, &plan.moves, &plan.renames}) {
            for (const PhotoStep& s : *steps) {
                target_.insert(
                    QDir(root_).relativeFilePath(s.entry >= 0 ? entries_[s.entry].path : s.from),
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
                EXPECT_EQ(bytes, original_[origin])
                    << origin.toStdString() << " at " << now.toStdString();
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
const int RECOVERY_KINDS[] = {DELETIONS,      MOVES, TO_TEMPORARY,
                              FROM_TEMPORARY, DATES, PUT_BACK_DATES};

// Runs a recovery; false when the stop came first.
bool recover(const QString& root, bool finish, const StepHook& hook) {
    try {
        const RecoveryOutcome out = recover_commit(root, finish, hook);
        EXPECT_TRUE(out.complete())
            << (out.failures.empty() ? out.kept_dates.front().reason.toStdString()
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
// direction; then a recovery in that last direction runs to the end. One test per kind of
// commit stop, so that they run side by side.
class StoppedCommit : public testing::TestWithParam<int> {};

TEST_P(StoppedCommit, RecoveriesStoppedAtEveryKindOfStepTwoLevelsDeep) {
    const int commit_kind = GetParam();
    {
        for (const bool first_finish : {true, false}) {
            for (const int first_kind : RECOVERY_KINDS) {
                SCOPED_TRACE(testing::Message()
                             << "commit stop " << commit_kind << ", "
                             << (first_finish ? "finish" : "put back") << " stop " << first_kind);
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

INSTANTIATE_TEST_SUITE_P(CommitJournal, StoppedCommit, testing::ValuesIn(COMMIT_KINDS));

// Links and pipes are planted the POSIX way; the same rules hold on Windows, where
// base::check_photo_place refuses reparse points.
#ifndef _WIN32
namespace {

// A tree "site" beside a folder "outside", with a link in the tree that leads out, a
// photo, a note and a workbook in the tree, and a photo and a note outside.
class HostileTree {
  public:
    HostileTree() : dir_(scratch_template()) {
        root_ = pt::absolute(dir_.path() + QStringLiteral("/site"));
        outside_ = pt::absolute(dir_.path() + QStringLiteral("/outside"));
        QDir().mkpath(at(QStringLiteral("A")));
        QDir().mkpath(outside_);
        write_exif_photo(at(QStringLiteral("A/in.jpg")), QStringLiteral("in"));
        write_all(at(QStringLiteral("notes.txt")), "notes");
        write_all(at(QStringLiteral("Excel/book.xlsx")), "PK");
        write_exif_photo(pt::join(outside_, QStringLiteral("victim.jpg")), QStringLiteral("v"));
        write_all(pt::join(outside_, QStringLiteral("victim.txt")), "victim");
        ::symlink("../outside", QFile::encodeName(at(QStringLiteral("link_out"))).constData());
        outside_before_ = snapshot(outside_);
    }
    QString at(const QString& rel) const { return pt::join(root_, rel); }
    const QString& root() const { return root_; }
    const QString& outside() const { return outside_; }

    // Path, bytes and modification time of every file below dir.
    static QStringList snapshot(const QString& dir) {
        QStringList out;
        QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            out.append(QDir(dir).relativeFilePath(path) + u' ' +
                       QString::number(qHash(read_all(path))) + u' ' +
                       QString::number(info.lastModified().toMSecsSinceEpoch()));
        }
        out.sort();
        return out;
    }
    QStringList outside_now() const { return snapshot(outside_); }
    const QStringList& outside_before() const { return outside_before_; }

    std::string id_of(const QString& path) const {
        const base::FileIdentity id = base::file_identity(path);
        return QStringLiteral("[%1,%2,%3]").arg(id.size).arg(id.volume).arg(id.index).toStdString();
    }

    void journal(const QByteArray& text) const { write_all(journal_path(root_), text); }

  private:
    QTemporaryDir dir_;
    QString root_;
    QString outside_;
    QStringList outside_before_;
};

QByteArray journal_text(const std::string& body) {
    return QByteArray::fromStdString(
        R"({"journal":"kanamiru rename commit","version":2,"state":"commit",)" + body + "}");
}

struct Hostile {
    const char* name;
    // The journal's body; $IN, $VICTIM and $NOTES stand for the identities of A/in.jpg,
    // outside/victim.jpg and notes.txt, so that the identity check alone saves nothing.
    const char* body;
};

const Hostile HOSTILE[] = {
    {"photo moved into the tree from outside",
     R"("files_done":false,"moves":[{"from":"link_out/victim.jpg","temp":"","to":"A/got.jpg","id":$VICTIM}])"},
    {"photo moved out of the tree into a new folder",
     R"("files_done":false,"moves":[{"from":"A/in.jpg","temp":"","to":"link_out/newdir/in.jpg","id":$IN}])"},
    {"photo renamed out of the tree",
     R"("files_done":false,"renames":[{"from":"A/in.jpg","temp":"A/.__tmp_0123456789abcdef0123456789abcdef.jpg","to":"link_out/in.jpg","id":$IN}])"},
    {"photo outside re-dated",
     R"("files_done":true,"dates":[{"path":"link_out/victim.jpg","dt":"2001-02-03T04:05:06","ftime":false}])"},
    {"time stamp set outside",
     R"("files_done":true,"dates":[{"path":"link_out/victim.jpg","dt":null,"ftime":true}])"},
    {"note outside renamed",
     R"("files_done":false,"moves":[{"from":"link_out/victim.txt","temp":"","to":"A/v.jpg","id":null}])"},
    {"note in the tree renamed to a photo",
     R"("files_done":false,"moves":[{"from":"notes.txt","temp":"","to":"A/n.jpg","id":$NOTES}])"},
    {"workbook renamed",
     R"("files_done":false,"moves":[{"from":"Excel/book.xlsx","temp":"","to":"A/b.jpg","id":null}])"},
    {"journal renamed",
     R"("files_done":false,"moves":[{"from":".kanamiru-commit-journal.json","temp":"","to":"A/j.jpg","id":null}])"},
    {"parent folder named",
     R"("files_done":false,"moves":[{"from":"../outside/victim.jpg","temp":"","to":"A/x.jpg","id":$VICTIM}])"},
    {"absolute path",
     R"("files_done":false,"moves":[{"from":"/etc/hostname.jpg","temp":"","to":"A/x.jpg","id":null}])"},
    {"drive path", R"("files_done":false,"moves":[{"from":"C:/x.jpg","temp":"","to":"A/x.jpg"}])"},
    {"deletion folder outside",
     R"("files_done":false,"delete_dir":"link_out","deletions":[{"from":"A/in.jpg","temp":"","to":"link_out/in.jpg","id":$IN}])"},
    {"wrong types", R"("files_done":"yes","moves":{"from":1})"},
};

std::string with_ids(std::string body, const HostileTree& tree) {
    const std::pair<std::string, QString> ids[] = {
        {"$IN", tree.at(QStringLiteral("A/in.jpg"))},
        {"$VICTIM", pt::join(tree.outside(), QStringLiteral("victim.jpg"))},
        {"$NOTES", tree.at(QStringLiteral("notes.txt"))}};
    for (const auto& [key, path] : ids) {
        for (std::size_t at; (at = body.find(key)) != std::string::npos;) {
            body.replace(at, key.size(), tree.id_of(path));
        }
    }
    return body;
}

// The tree's own files as they were: the photo, the note, the workbook.
void expect_tree_untouched(const HostileTree& tree, const QByteArray& photo) {
    EXPECT_EQ(read_all(tree.at(QStringLiteral("A/in.jpg"))), photo);
    EXPECT_EQ(read_all(tree.at(QStringLiteral("notes.txt"))), QByteArray("notes"));
    EXPECT_EQ(read_all(tree.at(QStringLiteral("Excel/book.xlsx"))), QByteArray("PK"));
    EXPECT_EQ(QDir(tree.at(QStringLiteral("A"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("in.jpg")});
}

}  // namespace

// Finish and put back of each journal: it is refused, or its steps fail; nothing outside
// the tree and no file of the tree but its photo changes, and nothing crashes.
TEST(CommitJournal, HostileJournalsActOnNothingOutsideTheTreeNorOnNonPhotos) {
    for (const Hostile& h : HOSTILE) {
        for (const bool finish : {true, false}) {
            SCOPED_TRACE(std::string(h.name) + (finish ? ", finish" : ", put back"));
            HostileTree tree;
            const QByteArray photo = read_all(tree.at(QStringLiteral("A/in.jpg")));
            tree.journal(journal_text(with_ids(h.body, tree)));
            try {
                recover_commit(tree.root(), finish);
                ADD_FAILURE() << "not refused";
            } catch (const base::Error& e) {
                EXPECT_FALSE(e.message().isEmpty());
                EXPECT_TRUE(has_journal(tree.root()));  // refused: kept for the user
            }
            EXPECT_EQ(tree.outside_now(), tree.outside_before());
            EXPECT_FALSE(QFileInfo::exists(pt::join(tree.outside(), QStringLiteral("newdir"))));
            expect_tree_untouched(tree, photo);
        }
    }
}

// The journal was ours; a link planted in the tree while the recovery runs, just before a
// step acts, must not lead that step out.
TEST(CommitJournal, LinkPlantedDuringTheRecoveryLeadsNowhere) {
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finish" : "put back");
        HostileTree tree;
        write_exif_photo(tree.at(QStringLiteral("A/in2.jpg")), QStringLiteral("in2"));
        std::vector<PendingEntry> entries;
        for (const char* stem : {"in", "in2"}) {
            PendingEntry e;
            e.path = tree.at(QStringLiteral("A/") + QLatin1String(stem) + QStringLiteral(".jpg"));
            e.orig_stem = e.stem = QLatin1String(stem);
            e.ext = QStringLiteral(".jpg");
            e.move = tree.at(QStringLiteral("B"));
            entries.push_back(e);
        }
        CommitControl control;
        control.step_hook = stop_at(MOVES, 1);
        EXPECT_THROW(run_commit(entries, tree.root(), QStringLiteral("underscore"), 2, control),
                     Stop);
        // Finishing moves A/in2.jpg into B: B becomes a link out. Putting back moves
        // B/in.jpg into A: A becomes one.
        const QString planted = tree.at(finish ? QStringLiteral("B") : QStringLiteral("A"));
        const StepHook plant = [&](int phase, int) {
            if (phase != MOVES || QFileInfo(planted).isSymLink()) {
                return;
            }
            if (finish) {
                ASSERT_TRUE(QFile::rename(tree.at(QStringLiteral("B/in.jpg")),
                                          tree.at(QStringLiteral("in.jpg"))));
                ASSERT_TRUE(QDir().rmdir(planted));
            } else {
                ASSERT_TRUE(QFile::rename(planted, tree.at(QStringLiteral("A_real"))));
            }
            ASSERT_EQ(::symlink("../outside", QFile::encodeName(planted).constData()), 0);
        };
        const RecoveryOutcome out = recover_commit(tree.root(), finish, plant);
        EXPECT_FALSE(out.failures.empty());
        EXPECT_TRUE(out.journal_kept);
        EXPECT_EQ(tree.outside_now(), tree.outside_before());
    }
}

// A pending move (from a project, say) into a folder through a link out of the tree: the
// commit makes no folder and moves nothing outside.
TEST(CommitJournal, CommitMovesNothingOutThroughALink) {
    HostileTree tree;
    const QString photo = tree.at(QStringLiteral("A/in.jpg"));
    const QByteArray bytes = read_all(photo);
    PendingEntry e;
    e.path = photo;
    e.orig_stem = e.stem = QStringLiteral("in");
    e.ext = QStringLiteral(".jpg");
    e.move = tree.at(QStringLiteral("link_out/newdir"));
    CommitControl control;
    const CommitOutcome out =
        run_commit({e}, tree.root(), QStringLiteral("underscore"), 2, control);
    EXPECT_TRUE(out.stopped);
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_TRUE(out.failures[0].reason.contains(QStringLiteral("外")));
    EXPECT_EQ(tree.outside_now(), tree.outside_before());
    EXPECT_EQ(read_all(photo), bytes);
    EXPECT_FALSE(has_journal(tree.root()));
}

// A journal that is a link or a pipe is refused without being opened.
TEST(CommitJournal, JournalThatIsALinkOrAPipeIsRefused) {
    HostileTree tree;
    const QString aside = pt::join(tree.outside(), QStringLiteral("journal.json"));
    write_all(aside, journal_text(R"("files_done":true)"));
    ASSERT_EQ(::symlink(QFile::encodeName(aside).constData(),
                        QFile::encodeName(journal_path(tree.root())).constData()),
              0);
    EXPECT_TRUE(has_journal(tree.root()));
    EXPECT_THROW(recover_commit(tree.root(), true), base::Error);
    QFile::remove(journal_path(tree.root()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal_path(tree.root())).constData(), 0600), 0);
    EXPECT_THROW(recover_commit(tree.root(), false), base::Error);
    // Set aside, never deleted: the pipe keeps existing under another name.
    const QString kept = set_journal_aside(tree.root());
    EXPECT_FALSE(has_journal(tree.root()));
    EXPECT_TRUE(QFileInfo(kept).exists());
}

// In a child process with its memory capped: 0 when the journal is refused, 2 when it is
// read (and the recovery found nothing to do).
int recover_capped(const QString& root) {
    const rlimit cap{768L << 20, 768L << 20};
    setrlimit(RLIMIT_AS, &cap);
    try {
        recover_commit(root, true);
        return 2;
    } catch (const base::Error&) {
        return 0;
    }
}

// Journals made to exhaust the reader, read in a child process whose memory is capped:
// each is refused with a message, none crashes.
TEST(CommitJournal, OversizedJournalsAreRefusedUnderAMemoryLimit) {
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"deep nesting",
         [](const QString& path) {
             write_all(path, QByteArray(100000, '[') + QByteArray(100000, ']'));
         }},
        {"bytes after the JSON",
         [](const QString& path) {
             write_all(path, journal_text(R"("files_done":true)") + QByteArray(4096, '\0'));
         }},
        {"sparse 3 GiB",
         [](const QString& path) {
             write_all(path, journal_text(R"("files_done":true)"));
             ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 3LL << 30), 0);
         }},
        {"too many steps",
         [](const QString& path) {
             std::string body = R"("files_done":true,"dates":[)";
             for (int i = 0; i <= JOURNAL_MAX_STEPS; ++i) {
                 body += std::string(i ? "," : "") + R"({"path":"a.jpg","ftime":true})";
             }
             write_all(path, journal_text(body + "]"));
         }},
        {"just under the size bound",
         [](const QString& path) {
             const std::string name(JOURNAL_MAX_BYTES / (JOURNAL_MAX_STEPS + 1) - 40, 'x');
             std::string body = R"("files_done":true,"dates":[)";
             for (int i = 0; i < JOURNAL_MAX_STEPS; ++i) {
                 body += std::string(i ? "," : "") + R"({"path":")" + name + R"(.jpg"})";
             }
             write_all(path, journal_text(body + "]"));
         }},
    };
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileTree tree;
        c.make(journal_path(tree.root()));
        const bool readable = std::string(c.name) == "just under the size bound";
        // Refused (0), or for the last one read or refused (2 or 0); never killed by a
        // signal or an abort.
        EXPECT_EXIT(
            std::_Exit(recover_capped(tree.root())),
            [readable](int status) {
                return WIFEXITED(status) &&
                       (WEXITSTATUS(status) == 0 || (readable && WEXITSTATUS(status) == 2));
            },
            "");
        EXPECT_TRUE(has_journal(tree.root()));  // the child changed nothing here
    }
}
#endif
