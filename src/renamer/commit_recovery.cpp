#include "renamer/commit_recovery.h"

#include <QDir>
#include <QFileInfo>

#include "base/error.h"
#include "base/path_text.h"
#include "renamer/capture_dt.h"
#include "renamer/exif_date_write.h"
#include "renamer/file_move.h"
#include "renamer/file_times.h"

namespace renamer {

namespace pt = base::path_text;

namespace {

bool is_file(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

class Recovery {
  public:
    Recovery(const CommitPlan& plan, int phases_done) : plan_(plan), done_(phases_done) {
        out_.photos =
            static_cast<int>(plan.deletions.size() + plan.moves.size() + plan.renames.size());
    }

    // Within the phase in progress every target was free when the commit began and is no
    // place a photo of that phase left, so a photo at its target has made its step.
    RecoveryOutcome finish() {
        for (int phase = done_; phase < DATES; ++phase) {
            switch (phase) {
                case DELETIONS:
                case MOVES:
                    for (const PhotoStep& s : phase == DELETIONS ? plan_.deletions : plan_.moves) {
                        if (!is_file(s.to)) {
                            move(s.from, s.to, true);
                        }
                    }
                    break;
                case TO_TEMPORARY:
                    for (const PhotoStep& s : plan_.renames) {
                        if (!is_file(s.temp)) {
                            move(s.from, s.temp, false);
                        }
                    }
                    break;
                case FROM_TEMPORARY:
                    for (const PhotoStep& s : plan_.renames) {
                        if (is_file(s.temp)) {
                            move(s.temp, s.to, false);
                        } else if (!is_file(s.to)) {
                            missing(s.to);
                        }
                    }
                    break;
                default:
                    break;
            }
        }
        for (const DateStep& d : plan_.dates) {
            redate(d);
        }
        return out_;
    }

    RecoveryOutcome undo() {
        const int last = std::min(done_, static_cast<int>(FROM_TEMPORARY));
        for (int phase = last; phase >= DELETIONS; --phase) {
            switch (phase) {
                case FROM_TEMPORARY:
                    for (const PhotoStep& s : plan_.renames) {
                        if (!is_file(s.temp) && is_file(s.to)) {
                            move(s.to, s.temp, false);
                        }
                    }
                    break;
                case TO_TEMPORARY:
                    for (const PhotoStep& s : plan_.renames) {
                        if (is_file(s.temp)) {
                            move(s.temp, s.from, false);
                        } else if (!is_file(s.from)) {
                            missing(s.from);
                        }
                    }
                    break;
                default:
                    for (const PhotoStep& s : phase == DELETIONS ? plan_.deletions : plan_.moves) {
                        if (is_file(s.to) && !is_file(s.from)) {
                            move(s.to, s.from, false);
                        } else if (!is_file(s.from)) {
                            missing(s.from);
                        }
                    }
                    break;
            }
        }
        return out_;
    }

  private:
    void move(const QString& from, const QString& to, bool make_parent) {
        if (!is_file(from)) {
            missing(from);
            return;
        }
        try {
            if (make_parent && !QFileInfo(pt::parent(to)).isDir() &&
                !QDir().mkpath(pt::parent(to))) {
                throw base::Error(QStringLiteral("フォルダを作れません: ") +
                                  QDir::toNativeSeparators(pt::parent(to)));
            }
            move_file(from, to);
        } catch (const base::Error& e) {
            out_.failures.push_back({from, e.message()});
            out_.journal_kept = true;
        }
    }
    void missing(const QString& path) {
        out_.failures.push_back({path, QStringLiteral("写真が見つかりません")});
    }
    void redate(const DateStep& d) {
        if (!is_file(d.path)) {
            missing(d.path);
            return;
        }
        try {
            if (d.dt) {
                write_capture_datetime(d.path, *d.dt);
            }
            if (d.ftime) {
                const LocalDateTime target = d.dt ? *d.dt : capture_time_or_latest(d.path);
                if (target.isValid() && target != LocalDateTime::max()) {
                    set_file_times(d.path, target, true, true);
                }
            }
        } catch (const base::Error& e) {
            out_.failures.push_back({d.path, e.message()});
        }
    }

    const CommitPlan& plan_;
    int done_;
    RecoveryOutcome out_;
};

}  // namespace

RecoveryOutcome recover_commit(const QString& root, bool finish) {
    int phases_done = 0;
    const CommitPlan plan = read_journal(root, &phases_done);
    Recovery recovery(plan, phases_done);
    RecoveryOutcome out = finish ? recovery.finish() : recovery.undo();
    if (!out.journal_kept) {
        remove_journal(root);
    }
    return out;
}

}  // namespace renamer
