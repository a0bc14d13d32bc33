#include "renamer/commit_recovery.h"

#include <QDateTime>
#include <QFileInfo>

#include "base/error.h"
#include "base/write_replacing.h"
#include "renamer/capture_dt.h"
#include "renamer/commit_targets.h"
#include "renamer/exif_date_texts.h"
#include "renamer/exif_date_write.h"

namespace renamer {

namespace {

const QString MISSING =
    QStringLiteral("写真が見つかりません(別のプログラムが移動または削除した可能性があります)");

class Recovery {
  public:
    Recovery(CommitPlan plan, const StepHook& hook) : plan_(std::move(plan)), hook_(hook) {
        out_.photos =
            static_cast<int>(plan_.deletions.size() + plan_.moves.size() + plan_.renames.size());
    }

    RecoveryOutcome finish() {
        progress(QStringLiteral("finish"));
        if (!plan_.files_done) {
            for (int phase : {DELETIONS, MOVES}) {
                const auto& steps = phase == DELETIONS ? plan_.deletions : plan_.moves;
                for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
                    const PhotoStep& s = steps[i];
                    hook(phase, i);
                    const QString at = locate(s);
                    if (at == s.from) {
                        move(s.from, s.to, true);
                    } else if (at.isEmpty()) {
                        missing(s.from);
                    }
                }
            }
            // Every photo leaves its own name before any takes its new one, so that names
            // can be swapped; a photo already at its target stays there.
            for (int i = 0; i < static_cast<int>(plan_.renames.size()); ++i) {
                const PhotoStep& s = plan_.renames[i];
                hook(TO_TEMPORARY, i);
                if (locate(s) == s.from) {
                    move(s.from, s.temp, false);
                }
            }
            for (int i = 0; i < static_cast<int>(plan_.renames.size()); ++i) {
                const PhotoStep& s = plan_.renames[i];
                hook(FROM_TEMPORARY, i);
                const QString at = locate(s);
                if (at == s.temp) {
                    move(s.temp, s.to, false);
                } else if (at.isEmpty()) {
                    missing(s.from);
                }
            }
            if (out_.journal_kept) {
                return out_;  // the dates wait until every photo has its place
            }
            plan_.files_done = true;
            progress(QStringLiteral("finish"));
        }
        for (int i = 0; i < static_cast<int>(plan_.dates.size()); ++i) {
            hook(DATES, i);
            redate(plan_.dates[i]);
        }
        return out_;
    }

    RecoveryOutcome undo() {
        progress(QStringLiteral("undo"));
        if (plan_.files_done) {
            for (int i = 0; i < static_cast<int>(plan_.dates.size()); ++i) {
                hook(PUT_BACK_DATES, i);
                put_back_dates(plan_.dates[i]);
            }
            // Photos given their old dates are new files: the journal learns them before
            // any photo leaves its target.
            for (auto* steps : {&plan_.deletions, &plan_.moves, &plan_.renames}) {
                for (PhotoStep& s : *steps) {
                    s.id = base::file_identity(s.to);
                }
            }
            plan_.files_done = false;
            progress(QStringLiteral("undo"));
        }
        const int renames = static_cast<int>(plan_.renames.size());
        for (int i = renames - 1; i >= 0; --i) {
            const PhotoStep& s = plan_.renames[i];
            hook(FROM_TEMPORARY, i);
            if (locate(s) == s.to) {
                move(s.to, s.temp, false);
            }
        }
        for (int i = renames - 1; i >= 0; --i) {
            const PhotoStep& s = plan_.renames[i];
            hook(TO_TEMPORARY, i);
            const QString at = locate(s);
            if (at == s.temp) {
                move(s.temp, s.from, false);
            } else if (at.isEmpty()) {
                missing(s.from);
            }
        }
        for (int phase : {MOVES, DELETIONS}) {
            const auto& steps = phase == DELETIONS ? plan_.deletions : plan_.moves;
            for (int i = static_cast<int>(steps.size()) - 1; i >= 0; --i) {
                const PhotoStep& s = steps[i];
                hook(phase, i);
                const QString at = locate(s);
                if (at == s.to) {
                    move(s.to, s.from, true);
                } else if (at.isEmpty()) {
                    missing(s.from);
                }
            }
        }
        return out_;
    }

  private:
    void hook(int phase, int index) {
        if (hook_) {
            hook_(phase, index);
        }
    }

    // The run's progress goes to the journal before its steps, so that a run cut short
    // leaves a journal that tells the disk's state truly.
    void progress(const QString& state) {
        plan_.state = state;
        write_journal(plan_);
    }

    // Where the photo of s lies now: from, temp or to, or empty when it is nowhere.
    QString locate(const PhotoStep& s) const {
        if (plan_.files_done) {
            // Every photo reached its target; a date written since gave it a new identity.
            return base::file_identity(s.to).exists ? s.to : QString();
        }
        for (const QString& place : {s.from, s.temp, s.to}) {
            if (!place.isEmpty() && base::file_identity(place).same_file(s.id)) {
                return place;
            }
        }
        // A move to another volume copies: the copy is complete once the source is gone.
        if (s.temp.isEmpty() && !base::file_identity(s.from).exists) {
            const base::FileIdentity there = base::file_identity(s.to);
            if (there.exists && there.size == s.id.size) {
                return s.to;
            }
        }
        return {};
    }

    void move(const QString& from, const QString& to, bool make_parent) {
        try {
            move_within(plan_.root, from, to, make_parent);
        } catch (const base::Error& e) {
            out_.failures.push_back({from, e.message()});
            out_.journal_kept = true;
        }
    }
    void missing(const QString& path) { out_.failures.push_back({path, MISSING}); }

    void redate(const DateStep& d) {
        if (!base::file_identity(d.path).exists) {
            missing(d.path);
            return;
        }
        try {
            // A date write killed half way left its work file beside the photo.
            base::check_photo_place(plan_.root, d.path, photo_exts());
            base::remove_leftover_work_files(d.path);
            if (d.dt) {
                const QString text = exif_datetime_text(*d.dt);
                const std::optional<QStringList> now = read_date_texts(d.path);
                if (!now || *now != QStringList{text, text, text}) {
                    write_date_within(plan_.root, d.path, *d.dt);
                }
            }
            if (d.ftime) {
                const LocalDateTime target = d.dt ? *d.dt : capture_time_or_latest(d.path);
                if (!target.isValid() || target == LocalDateTime::max()) {
                    throw base::Error(QStringLiteral("撮影日時を読めません"));
                }
                set_times_within(plan_.root, d.path, target);
            }
        } catch (const base::Error& e) {
            out_.failures.push_back({d.path, e.message()});
        }
    }

    void put_back_dates(const DateStep& d) {
        if (!base::file_identity(d.path).exists) {
            missing(d.path);
            return;
        }
        try {
            base::check_photo_place(plan_.root, d.path, photo_exts());
            base::remove_leftover_work_files(d.path);
            if (d.dt) {
                const std::optional<QStringList> now = read_date_texts(d.path);
                if (!now || *now != d.orig_texts) {
                    const QString why = restore_texts(d);
                    if (!why.isEmpty()) {
                        out_.kept_dates.push_back({d.path, why});
                    }
                }
            }
            const QDateTime modified = QFileInfo(d.path).lastModified();
            if (d.orig_mtime_ms >= 0 &&
                (!modified.isValid() || modified.toMSecsSinceEpoch() != d.orig_mtime_ms)) {
                set_mtime_within(plan_.root, d.path, d.orig_mtime_ms);
            }
        } catch (const base::Error& e) {
            out_.kept_dates.push_back({d.path, e.message()});
        }
    }

    // Writes the photo's own dates back; the reason it keeps the new one otherwise.
    QString restore_texts(const DateStep& d) {
        const QStringList& orig = d.orig_texts;
        if (orig.size() != 3 || orig[1].isEmpty()) {
            return QStringLiteral("書き込み前の撮影日時が記録にないため、新しい日時のままです");
        }
        if (orig[0] != orig[1] || orig[2] != orig[1]) {
            return QStringLiteral(
                "書き込み前の3つの日時の項目が異なっていたため、新しい日時のままです");
        }
        std::optional<LocalDateTime> dt;
        if (orig[1].size() == 19) {
            dt = LocalDateTime::from_iso_text(
                QString(orig[1]).replace(4, 1, u'-').replace(7, 1, u'-').replace(10, 1, u'T'));
        }
        if (!dt || !dt->isValid() || exif_datetime_text(*dt) != orig[1]) {
            return QStringLiteral("書き込み前の撮影日時を読めないため、新しい日時のままです");
        }
        write_date_within(plan_.root, d.path, *dt);
        if (read_date_texts(d.path) != std::optional<QStringList>(orig)) {
            return QStringLiteral("元の日時を書き戻せませんでした");
        }
        return {};
    }

    CommitPlan plan_;
    const StepHook& hook_;
    RecoveryOutcome out_;
};

// Every place the journal names, checked before the first step: a journal naming one
// outside the tree or a file no commit could have planned is refused whole, so that no
// half of it runs. Each step checks its places again as it acts.
void check_places(const CommitPlan& plan) {
    const QStringList exts = photo_exts();
    for (const auto* steps : {&plan.deletions, &plan.moves, &plan.renames}) {
        for (const PhotoStep& s : *steps) {
            for (const QString& place : {s.from, s.temp, s.to}) {
                if (!place.isEmpty()) {
                    base::check_photo_place(plan.root, place, exts);
                }
            }
        }
    }
    for (const DateStep& d : plan.dates) {
        base::check_photo_place(plan.root, d.path, exts);
    }
    if (!plan.delete_dir.isEmpty() && !base::is_within(plan.root, plan.delete_dir)) {
        throw base::Error(QStringLiteral("一番上のフォルダの外を指す場所は扱いません: ") +
                          plan.delete_dir);
    }
}

}  // namespace

CommitPlan read_checked_journal(const QString& root) {
    CommitPlan plan = read_journal(root);
    check_places(plan);
    return plan;
}

RecoveryOutcome recover_commit(const QString& root, bool finish, const StepHook& hook) {
    Recovery recovery(read_checked_journal(root), hook);
    RecoveryOutcome out = finish ? recovery.finish() : recovery.undo();
    if (!out.journal_kept) {
        remove_journal(root);
    }
    return out;
}

}  // namespace renamer
