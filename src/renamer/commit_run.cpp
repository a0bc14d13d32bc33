#include "renamer/commit_run.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "base/error.h"
#include "base/path_text.h"
#include "renamer/capture_dt.h"
#include "renamer/commit_names.h"
#include "renamer/commit_targets.h"
#include "renamer/exif_date_texts.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

namespace {

// Hands out targets so that, within one phase, no target is the place of a photo that
// leaves in the same phase: whether a photo reached its target can then be told from the
// disk alone, which the journal's recovery relies on.
class TargetBook {
  public:
    explicit TargetBook(const std::vector<PendingEntry>& entries, const std::vector<int>& moving) {
        for (int i : moving) {
            reserved_.insert(pt::same_path_key(entries[i].path));
        }
    }
    QString take(const QString& dir, const QString& stem, const QString& ext, const QString& style,
                 int start) {
        const QString target = unique_target(
            dir, stem, ext,
            [&](const QString& candidate) {
                const QString key = pt::same_path_key(candidate);
                return reserved_.contains(key) ||
                       (!vacated_.contains(key) && exists_on_disk(candidate));
            },
            style, start);
        reserved_.insert(pt::same_path_key(target));
        return target;
    }
    // The photos of a finished phase have left these places.
    void vacate(const std::vector<PhotoStep>& steps, bool from_temp = false) {
        for (const PhotoStep& s : steps) {
            const QString key = pt::same_path_key(from_temp ? s.temp : s.from);
            reserved_.remove(key);
            vacated_.insert(key);
        }
    }

  private:
    QSet<QString> reserved_;
    QSet<QString> vacated_;
};

}  // namespace

bool moves_elsewhere(const PendingEntry& e) {
    return !e.move.isEmpty() && pt::same_path_key(e.move) != pt::same_path_key(pt::parent(e.path));
}

CommitPlan make_plan(const std::vector<PendingEntry>& entries, const QString& root,
                     const QString& style, int start) {
    CommitPlan plan;
    plan.root = root;
    std::vector<int> deletions, moves, renames, moving;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const PendingEntry& e = entries[i];
        if (e.delete_) {
            deletions.push_back(i);
        } else if (moves_elsewhere(e)) {
            moves.push_back(i);
        } else if (e.stem != e.orig_stem) {
            renames.push_back(i);
        } else {
            continue;
        }
        moving.push_back(i);
    }
    TargetBook book(entries, moving);
    if (!deletions.empty()) {
        plan.delete_dir = pt::join(root, QString::fromUtf8(DELETE_DIRNAME));
        for (int i : deletions) {
            const PendingEntry& e = entries[i];
            // A deleted photo keeps the name it has on disk; its other changes are dropped.
            const QString stem = split_name(pt::file_name(e.path)).first;
            plan.deletions.push_back(
                {e.path, {}, book.take(plan.delete_dir, stem, e.ext, style, start), i, {}});
        }
        book.vacate(plan.deletions);
    }
    for (int i : moves) {
        const PendingEntry& e = entries[i];
        plan.moves.push_back({e.path, {}, book.take(e.move, e.stem, e.ext, style, start), i, {}});
    }
    book.vacate(plan.moves);
    // Two passes through temporary names, so that photos can swap names and a change of
    // letter case alone works.
    for (int i : renames) {
        const PendingEntry& e = entries[i];
        plan.renames.push_back(
            {e.path, pt::join(pt::parent(e.path), temporary_name(e.ext)), QString(), i, {}});
    }
    book.vacate(plan.renames);
    for (PhotoStep& s : plan.renames) {
        const PendingEntry& e = entries[s.entry];
        s.to = book.take(pt::parent(s.from), e.stem, e.ext, style, start);
    }
    QHash<int, QString> after;
    for (const auto* steps : {&plan.deletions, &plan.moves, &plan.renames}) {
        for (const PhotoStep& s : *steps) {
            after.insert(s.entry, s.to);
        }
    }
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const PendingEntry& e = entries[i];
        if (!e.delete_ && (e.dt || e.ftime)) {
            plan.dates.push_back({after.value(i, e.path), e.dt, e.ftime, i, {}, -1});
        }
    }
    return plan;
}

namespace {

// Carries out one commit; members are the state between phases.
class CommitRun {
  public:
    CommitRun(const std::vector<PendingEntry>& entries, CommitPlan plan, CommitControl& control)
        : entries_(entries), plan_(std::move(plan)), control_(control) {
        out_.path_now.reserve(entries.size());
        for (const PendingEntry& e : entries) {
            out_.path_now.push_back(e.path);
            out_.file_done.push_back(false);
            out_.dates_done.push_back(!e.dt && !e.ftime);
        }
        total_ = plan.step_count();
    }

    CommitOutcome run() {
        note_originals();
        if (plan_.step_count() == 0) {
            return out_;
        }
        try {
            write_journal(plan_);
        } catch (const base::Error& e) {
            out_.stopped = true;
            out_.failures.push_back(
                {plan_.root, QStringLiteral("書き込みの記録を作れません: ") + e.message()});
            return out_;
        }
        if (file_phases()) {
            date_phase();
        }
        if (out_.temporaries.empty()) {
            remove_journal(plan_.root);
        }
        return out_;
    }

  private:
    // Each photo's identity and dates as they are now, kept in the journal so that a
    // recovery can find the photo wherever it got to and give it its dates back. A photo
    // already gone makes its step fail when reached, which names it.
    void note_originals() {
        for (auto* steps : {&plan_.deletions, &plan_.moves, &plan_.renames}) {
            for (PhotoStep& s : *steps) {
                s.id = base::file_identity(s.from);
            }
        }
        for (DateStep& d : plan_.dates) {
            const QString before = entries_[d.entry].path;
            d.orig_texts = read_date_texts(before).value_or(QStringList());
            const QDateTime modified = QFileInfo(before).lastModified();
            d.orig_mtime_ms = modified.isValid() ? modified.toMSecsSinceEpoch() : -1;
        }
    }

    void step(int phase, int index, const QString& path) {
        if (control_.step_hook) {
            control_.step_hook(phase, index);
        }
        if (control_.progress) {
            control_.progress(++done_, total_, path);
        }
    }
    bool cancelled() {
        if (control_.cancel.load()) {
            out_.cancelled = true;
            return true;
        }
        return false;
    }
    void fail(const QString& path, const QString& reason) {
        out_.stopped = true;
        out_.failures.push_back({path, reason});
    }
    void mark_done(const PhotoStep& s) {
        out_.file_done[s.entry] = true;
        out_.path_now[s.entry] = s.to;
        out_.moved_photos.append({s.from, s.to});
    }

    // Deletions, moves and renames; false when the date work must not run.
    bool file_phases() {
        for (int phase : {DELETIONS, MOVES}) {
            const auto& steps = phase == DELETIONS ? plan_.deletions : plan_.moves;
            for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
                const PhotoStep& s = steps[i];
                if (cancelled()) {
                    return false;
                }
                step(phase, i, s.from);
                try {
                    move_within(plan_.root, s.from, s.to, true);
                } catch (const base::Error& e) {
                    fail(s.from, e.message());
                    return false;
                }
                mark_done(s);
                ++(phase == DELETIONS ? out_.deleted : out_.moved);
            }
            if (!next_phase(phase + 1)) {
                return false;
            }
        }
        if (plan_.renames.empty()) {
            return next_phase(DATES);
        }
        if (cancelled()) {
            return false;
        }
        // Between the passes no cancel is taken: a photo is never left between its names.
        const auto& renames = plan_.renames;
        int at_temp = 0;
        for (; at_temp < static_cast<int>(renames.size()); ++at_temp) {
            const PhotoStep& s = renames[at_temp];
            step(TO_TEMPORARY, at_temp, s.from);
            try {
                move_within(plan_.root, s.from, s.temp, false);
            } catch (const base::Error& e) {
                fail(s.from, e.message());
                put_back(0, at_temp);
                return false;
            }
        }
        if (!next_phase(FROM_TEMPORARY)) {
            put_back(0, at_temp);
            return false;
        }
        for (int i = 0; i < static_cast<int>(renames.size()); ++i) {
            const PhotoStep& s = renames[i];
            step(FROM_TEMPORARY, i, s.from);
            try {
                move_within(plan_.root, s.temp, s.to, false);
            } catch (const base::Error& e) {
                fail(s.from, e.message());
                put_back(i, static_cast<int>(renames.size()));
                return false;
            }
        }
        for (const PhotoStep& s : renames) {
            mark_done(s);
            ++out_.renamed;
        }
        return next_phase(DATES);
    }

    // The journal needs rewriting only once every file step is done: until then the disk
    // itself says how far each photo got.
    bool next_phase(int phase) {
        if (phase != DATES) {
            return true;
        }
        try {
            plan_.files_done = true;
            write_journal(plan_);
            return true;
        } catch (const base::Error& e) {
            fail(plan_.root, QStringLiteral("書き込みの記録を更新できません: ") + e.message());
            return false;
        }
    }

    // After a failed rename: the photos renamed in the second pass (before `second`) go
    // back to their temporary names, then every photo at a temporary name (before `first`
    // in the first pass, or all when `second` > 0) back to its own name. Each half leaves
    // the disk in a state the journal describes, should the run die in between.
    void put_back(int second, int first) {
        const auto& renames = plan_.renames;
        bool ok = true;
        for (int i = second - 1; i >= 0; --i) {
            try {
                move_within(plan_.root, renames[i].to, renames[i].temp, false);
            } catch (const base::Error& e) {
                ok = false;
                out_.failures.push_back({renames[i].to, e.message()});
            }
        }
        if (!ok) {
            for (int i = 0; i < static_cast<int>(renames.size()); ++i) {
                if (QFileInfo::exists(renames[i].temp)) {
                    out_.temporaries.push_back(renames[i].temp);
                }
            }
            return;
        }
        if (second > 0) {
            first = static_cast<int>(renames.size());
        }
        for (int i = 0; i < first; ++i) {
            try {
                move_within(plan_.root, renames[i].temp, renames[i].from, false);
            } catch (const base::Error& e) {
                out_.failures.push_back({renames[i].temp, e.message()});
                out_.temporaries.push_back(renames[i].temp);
            }
        }
    }

    void date_phase() {
        for (int i = 0; i < static_cast<int>(plan_.dates.size()); ++i) {
            const DateStep& d = plan_.dates[i];
            if (cancelled()) {
                return;
            }
            step(DATES, i, d.path);
            try {
                // The EXIF write changes the modification time, so the file times follow it.
                if (d.dt) {
                    write_date_within(plan_.root, d.path, *d.dt);
                    ++out_.dt_written;
                }
                if (d.ftime) {
                    const LocalDateTime target = d.dt ? *d.dt : capture_time_or_latest(d.path);
                    if (!QFileInfo::exists(d.path)) {
                        throw base::Error(QStringLiteral("写真が見つかりません"));
                    }
                    if (!target.isValid() || target == LocalDateTime::max()) {
                        throw base::Error(QStringLiteral("撮影日時を読めません"));
                    }
                    set_times_within(plan_.root, d.path, target);
                    ++out_.ftime_written;
                }
                out_.dates_done[d.entry] = true;
            } catch (const std::exception& e) {
                const auto* error = dynamic_cast<const base::Error*>(&e);
                out_.failures.push_back(
                    {d.path, error ? error->message() : QString::fromLocal8Bit(e.what())});
            }
        }
    }

    const std::vector<PendingEntry>& entries_;
    CommitPlan plan_;
    CommitControl& control_;
    CommitOutcome out_;
    int done_ = 0;
    int total_ = 0;
};

}  // namespace

CommitOutcome run_commit(const std::vector<PendingEntry>& entries, const QString& root,
                         const QString& style, int start, CommitControl& control) {
    return CommitRun(entries, make_plan(entries, root, style, start), control).run();
}

}  // namespace renamer
