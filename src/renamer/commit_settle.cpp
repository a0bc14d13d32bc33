/*
 * Builds the question asked before a commit and the list of entries still pending after one.
 * commit_question counts each entry under at most one of deletion, move or rename, and counts its
 * date work only when it is not deleted. settled_entries works from the outcome's per-entry
 * vectors: it first gathers the places finished file steps left photos at, then walks the entries
 * in order, clearing work that was done and keeping what remains.
 */
#include "renamer/commit_settle.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "base/path_text.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

QString commit_question(const PendingStore& store, int ndirs) {
    int renames = 0, dts = 0, ftimes = 0, moves = 0, deletions = 0;
    // A deleted entry counts only as a deletion; its dates are skipped, as make_plan gives deleted
    // photos no date step.
    for (const auto& [key, e] : store) {
        if (e.delete_) {
            ++deletions;
            continue;
        }
        if (moves_elsewhere(e)) {
            ++moves;
        } else if (e.stem != e.orig_stem) {
            ++renames;
        }
        dts += e.dt ? 1 : 0;
        ftimes += e.ftime ? 1 : 0;
    }
    QStringList parts;
    // Zero counts are left out, so 2 renames and 1 move give "2 件のリネーム、1 件のフォルダ移動 を実行します。".
    const auto add = [&](int n, const char* format) {
        if (n != 0) {
            parts.append(QString::fromUtf8(format).arg(n));
        }
    };
    add(renames, "%1 件のリネーム");
    add(dts, "%1 件の撮影日時変更");
    add(ftimes, "%1 件の作成日時合わせ");
    add(moves, "%1 件のフォルダ移動");
    add(deletions, "%1 件を「削除」フォルダへ移動");
    QString text = parts.join(QStringLiteral("、")) + QStringLiteral(" を実行します。");
    if (ndirs > 1) {
        text += QStringLiteral("\n(対象は %1 フォルダ分です)").arg(ndirs);
    }
    return text + QStringLiteral("\nよろしいですか？");
}

std::vector<PendingEntry> settled_entries(const std::vector<PendingEntry>& entries,
                                          const CommitOutcome& out,
                                          std::vector<QString>* vanished) {
    // Places photos were moved or renamed to: an entry not carried out that names one of
    // them had lost its own photo, and the file there is another one.
    QSet<QString> taken;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An outcome shorter than entries, such as one from an empty run, counts the missing
        // entries as not done.
        if (i < out.file_done.size() && out.file_done[i]) {
            taken.insert(pt::same_path_key(out.path_now[i]));
        }
    }
    std::vector<PendingEntry> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PendingEntry e = entries[i];
        const bool done = i < out.file_done.size() && out.file_done[i];
        if (done) {
            if (e.delete_) {
                continue;  // it is in the deletion folder now
            }
            e.path = out.path_now[i];
            // The new stem includes any duplicate suffix the target got, so stem equals orig_stem
            // and no rename remains pending.
            e.orig_stem = split_name(pt::file_name(e.path)).first;
            e.stem = e.orig_stem;
            e.move.clear();
        } else if (taken.contains(pt::same_path_key(e.path))) {
            continue;
        }
        if (!moves_elsewhere(e)) {
            e.move.clear();  // a move into its own folder is no step
        }
        if (i < out.dates_done.size() && out.dates_done[i]) {
            e.dt.reset();
            e.ftime = false;
        }
        const bool pending =
            e.delete_ || !e.move.isEmpty() || e.stem != e.orig_stem || e.dt || e.ftime;
        if (!pending) {
            continue;
        }
        // The entry is kept whether or not its file exists; vanished only records it.
        if (!QFileInfo(e.path).isFile() && vanished) {
            vanished->push_back(e.path);
        }
        kept.push_back(e);
    }
    return kept;
}

}  // namespace renamer
