// The commit of the rename window: the one place where photo files change.

#include <QDir>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QStatusBar>

#include "base/path_text.h"
#include "renamer/capture_dt.h"
#include "renamer/commit_steps.h"
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/row_data.h"

namespace renamer {

namespace pt = base::path_text;

void MainWindow::commit() {
    for (int row = 0; row < list->count(); ++row) {
        _record_pending(list->item(row));
    }
    if (_pending.empty()) {
        QMessageBox::information(this, QStringLiteral("書き込み"),
                                 QStringLiteral("変更はありません。"));
        return;
    }
    const CommitGroups groups = group_pending(_pending);
    const QString question = commit_question(groups, static_cast<int>(_pending_dirs().size()));
    if (QMessageBox::question(this, QStringLiteral("書き込み"), question) != QMessageBox::Yes) {
        return;
    }

    // The cursor follows its photo to wherever the commit puts it.
    const PendingEntry* current_entry = nullptr;
    QString current_name;
    if (QListWidgetItem* item = list->currentItem(); item && !row_path(item).isEmpty()) {
        current_entry = _pending.find(_pending_key(row_path(item)));
        current_name = on_disk_name(item);
    }
    const auto select_name = [&] {
        return current_entry ? pt::file_name(current_entry->path) : current_name;
    };

    const FileStepsResult files = run_file_steps(groups, root_dir, dup_style, dup_start);
    if (!files.ok) {
        QString message =
            QStringLiteral("処理中にエラーが発生しました:\n") + files.error +
            QStringLiteral("\n一部のファイルは一時名(.__tmp_...)のままの可能性があります。");
        if (!files.at_temporary.empty()) {
            message +=
                QStringLiteral("\n\n一時名のままの写真 (次の書き込みで変更予定名になります):");
            for (const auto& [entry, before] : files.at_temporary) {
                message += QStringLiteral("\n%1  (元: %2)")
                               .arg(QDir::toNativeSeparators(entry->path), pt::file_name(before));
            }
        }
        const QString name = select_name();
        // What was done stays done; the store and the list are made to match the disk, so
        // that a second commit carries on from there.
        settle_after_failure(_pending, files);
        _dt_cache.clear();
        load_files(name);
        QMessageBox::critical(this, QStringLiteral("書き込み失敗"), message);
        return;
    }

    // Paths now name other photos (swapped names): nothing cached may be used from here on.
    _dt_cache.clear();
    const DateStepsResult dates = run_date_steps(groups, &capture_datetime);
    const QString name = select_name();
    _pending.clear();
    _dt_cache.clear();
    load_files(name);

    _update_status(
        QStringLiteral("書き込み完了: リネーム %1 件 / 撮影日時 %2 件 / 作成日時 %3 件 / "
                       "移動 %4 件 / 削除 %5 件")
            .arg(files.renamed)
            .arg(dates.dt_written)
            .arg(dates.ftime_written)
            .arg(files.moved)
            .arg(files.deleted));
    QString text = QStringLiteral(
                       "リネーム %1 件、撮影日時 %2 件、作成日時 %3 件、移動 %4 件、削除 %5 "
                       "件を反映しました。")
                       .arg(files.renamed)
                       .arg(dates.dt_written)
                       .arg(dates.ftime_written)
                       .arg(files.moved)
                       .arg(files.deleted);
    if (dates.failed > 0) {
        text += QStringLiteral("\n(日時の書き込みに失敗: %1 件)").arg(dates.failed);
    }
    QMessageBox::information(this, QStringLiteral("書き込み"), text);
    Q_EMIT committed(root_dir);
}

}  // namespace renamer
