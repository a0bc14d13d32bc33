#include "renamer/commit_steps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "base/error.h"
#include "base/path_text.h"
#include "renamer/commit_names.h"
#include "renamer/exif_date_write.h"
#include "renamer/file_times.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

namespace {

// Thrown inside run_file_steps only, to stop at the first failure.
struct StepFailed {
    QString error;
};

void make_folder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    if (!QDir().mkpath(folder)) {
        throw StepFailed{QStringLiteral("フォルダを作れません: ") +
                         QDir::toNativeSeparators(folder)};
    }
}

void rename_file(const QString& from, const QString& to) {
    QFile file(from);
    if (!file.exists()) {
        throw StepFailed{QStringLiteral("ファイルがありません: ") + QDir::toNativeSeparators(from)};
    }
    // QFile::rename never replaces an existing file.
    if (!file.rename(to)) {
        throw StepFailed{file.errorString() + QStringLiteral(": ") +
                         QDir::toNativeSeparators(from) + QStringLiteral(" → ") +
                         QDir::toNativeSeparators(to)};
    }
}

}  // namespace

CommitGroups group_pending(PendingStore& store) {
    CommitGroups g;
    for (auto& [key, entry] : store) {
        if (entry.delete_) {
            g.deletions.push_back(&entry);
            continue;
        }
        // A "move" into the folder the photo is in would only give it a duplicate number.
        const bool moves = !entry.move.isEmpty() && pt::same_path_key(entry.move) !=
                                                        pt::same_path_key(pt::parent(entry.path));
        if (moves) {
            g.moves.push_back(&entry);
        } else if (entry.stem != entry.orig_stem) {
            g.renames.push_back(&entry);
        }
        if (entry.dt || entry.ftime) {
            g.dated.push_back(&entry);
            g.dt_count += entry.dt ? 1 : 0;
            g.ftime_count += entry.ftime ? 1 : 0;
        }
    }
    return g;
}

QString commit_question(const CommitGroups& g, int ndirs) {
    QStringList parts;
    const auto add = [&](qsizetype n, const char* format) {
        if (n != 0) {
            parts.append(QString::fromUtf8(format).arg(n));
        }
    };
    add(static_cast<qsizetype>(g.renames.size()), "%1 件のリネーム");
    add(g.dt_count, "%1 件の撮影日時変更");
    add(g.ftime_count, "%1 件の作成日時合わせ");
    add(static_cast<qsizetype>(g.moves.size()), "%1 件のフォルダ移動");
    add(static_cast<qsizetype>(g.deletions.size()), "%1 件を「削除」フォルダへ移動");
    QString text = parts.join(QStringLiteral("、")) + QStringLiteral(" を実行します。");
    if (ndirs > 1) {
        text += QStringLiteral("\n(対象は %1 フォルダ分です)").arg(ndirs);
    }
    return text + QStringLiteral("\nよろしいですか？");
}

FileStepsResult run_file_steps(const CommitGroups& g, const QString& root, const QString& style,
                               int start) {
    FileStepsResult r;
    // Targets handed out, and the places of photos still to be moved away: a photo that
    // vanished from its place must not have that place taken by another photo, or its own
    // step would then carry the other photo off instead of failing.
    QSet<QString> reserved;
    for (const auto* group : {&g.deletions, &g.moves, &g.renames}) {
        for (const PendingEntry* e : *group) {
            reserved.insert(reserved_key(e->path));
        }
    }
    const auto reserve = [&](const QString& path) { reserved.insert(reserved_key(path)); };
    const auto release = [&](const QString& path) { reserved.remove(reserved_key(path)); };
    try {
        if (!g.deletions.empty()) {
            if (root.isEmpty()) {
                throw StepFailed{QStringLiteral("フォルダが開かれていません")};
            }
            const QString bin = pt::join(root, QString::fromUtf8(DELETE_DIRNAME));
            make_folder(bin);
            for (PendingEntry* e : g.deletions) {
                // A deleted photo keeps the name it has on disk; its other changes are dropped.
                const QString stem = split_name(pt::file_name(e->path)).first;
                const QString target = unique_target(bin, stem, e->ext, reserved, style, start);
                rename_file(e->path, target);
                release(e->path);
                reserve(target);
                e->path = target;
                r.done.insert(e);
                ++r.deleted;
            }
        }
        for (PendingEntry* e : g.moves) {
            make_folder(e->move);
            const QString target = unique_target(e->move, e->stem, e->ext, reserved, style, start);
            rename_file(e->path, target);
            release(e->path);
            reserve(target);
            e->path = target;
            r.done.insert(e);
            ++r.moved;
        }
        // Two passes, so that photos can swap names and a change of case alone works.
        for (PendingEntry* e : g.renames) {
            const QString temp = pt::join(pt::parent(e->path), temporary_name(e->ext));
            rename_file(e->path, temp);
            release(e->path);
            r.at_temporary.emplace_back(e, e->path);
            e->path = temp;
        }
        for (PendingEntry* e : g.renames) {
            const QString target =
                unique_target(pt::parent(e->path), e->stem, e->ext, reserved, style, start);
            rename_file(e->path, target);
            reserve(target);
            e->path = target;
            r.at_temporary.erase(r.at_temporary.begin());
            r.done.insert(e);
            ++r.renamed;
        }
    } catch (const StepFailed& failure) {
        r.ok = false;
        r.error = failure.error;
    }
    return r;
}

DateStepsResult run_date_steps(const CommitGroups& g,
                               const std::function<LocalDateTime(const QString&)>& capture) {
    DateStepsResult r;
    for (PendingEntry* e : g.dated) {
        bool failed = false;
        LocalDateTime target;
        if (e->dt) {
            target = *e->dt;
        } else {
            target = capture(e->path);
        }
        // The EXIF write changes the modification time, so the file times come after it.
        if (e->dt) {
            try {
                write_capture_datetime(e->path, *e->dt);
                ++r.dt_written;
            } catch (const std::exception&) {
                // File times that follow a date the photo does not hold would mislead.
                ++r.failed;
                continue;
            }
        }
        if (e->ftime) {
            try {
                if (!QFileInfo::exists(e->path) || !target.isValid() ||
                    target == LocalDateTime::max()) {
                    throw base::Error(QStringLiteral("撮影日時を読めません"));
                }
                set_file_times(e->path, target, true, true);
                ++r.ftime_written;
            } catch (const std::exception&) {
                failed = true;
            }
        }
        r.failed += failed ? 1 : 0;
    }
    return r;
}

void settle_after_failure(PendingStore& store, const FileStepsResult& result) {
    // Paths the photos that were moved or renamed lie at now: an untouched entry naming one
    // of them had lost its own photo, and the file there is another one.
    QSet<QString> taken;
    for (const PendingEntry* e : result.done) {
        taken.insert(_pending_key(e->path));
    }
    for (const auto& [e, before] : result.at_temporary) {
        taken.insert(_pending_key(e->path));
    }
    std::vector<PendingEntry> kept;
    for (auto& [key, entry] : store) {
        PendingEntry e = entry;
        const bool at_temporary =
            std::any_of(result.at_temporary.begin(), result.at_temporary.end(),
                        [&](const auto& item) { return item.first == &entry; });
        if (result.done.contains(&entry)) {
            if (e.delete_) {
                continue;  // it is in the deletion folder now
            }
            // Carried out: the photo now lies at path under that name.
            e.orig_stem = split_name(pt::file_name(e.path)).first;
            e.stem = e.orig_stem;
            e.move.clear();
            if (!e.dt && !e.ftime) {
                continue;
            }
        } else if (at_temporary) {
            // The rename to the proposed name is still to do, from the temporary name.
            e.orig_stem = split_name(pt::file_name(e.path)).first;
        } else if (taken.contains(_pending_key(e.path))) {
            continue;
        }
        if (!QFileInfo(e.path).isFile()) {
            continue;  // gone from where the entry says it is
        }
        kept.push_back(e);
    }
    store.clear();
    for (const PendingEntry& e : kept) {
        store.put(_pending_key(e.path), e);
    }
}

}  // namespace renamer
