// Capture date-times of the rename window: pending date changes and the list's sort.

#include <QComboBox>
#include <QProgressDialog>
#include <algorithm>

#include "core/photos.h"
#include "renamer/blackboard_guard.h"
#include "renamer/date_time_dialog.h"
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/rename_row.h"

namespace renamer {

namespace {

// More unread photos than this show the progress of reading their date-times.
constexpr int PROGRESS_THRESHOLD = 30;

}  // namespace

// A valid pending date-time wins; otherwise the session supplies the photo's capture date-time.
LocalDateTime MainWindow::proposed_dt(int row) {
    const RenameRow& r = session_.row(row);
    if (r.dt && r.dt->isValid()) {
        return *r.dt;
    }
    return session_.capture_dt_now(r.path);
}

void MainWindow::set_capture_datetime() {
    const std::vector<int> targets = target_rows();
    if (targets.empty()) {
        return;
    }
    // The rows may be listed anew while the dialog is up; the photos are found again after.
    const QStringList paths = paths_of(targets);
    const QStringList guarded = blackboard_photos(paths);
    DateTimeDialog dialog(static_cast<int>(targets.size()), proposed_dt(targets.front()), this);
    dialog.set_blackboard_photos(guarded);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const DateTimeChoice choice = dialog.values();
    // Blackboard photos keep their dates only when some are targeted and the user did not choose
    // to overwrite them.
    const bool keep_blackboards = !guarded.isEmpty() && !choice.overwrite_blackboard;
    int kept = 0;
    // Nothing was chosen, so nothing changes and only the status says so.
    if (!choice.set_date && !choice.set_time && !choice.sync_ftime) {
        update_status(QStringLiteral("撮影日時: 変更する項目がありませんでした"));
        return;
    }
    const QTime t = choice.time;
    // Microseconds since midnight: 13:05:30 gives (13*60+5)*60+30 = 47130 s, that is 47 130 000
    // 000 µs.
    const qint64 chosen_usecs = ((t.hour() * 60LL + t.minute()) * 60 + t.second()) * 1'000'000;
    const std::vector<int> rows = rows_of_paths(paths);
    for (int row : rows) {
        // Starts from the row's valid pending date-time, so kept blackboard photos and rows with
        // no date choice keep what they had.
        std::optional<LocalDateTime> next;
        if (const std::optional<LocalDateTime>& pending = session_.row(row).dt;
            pending && pending->isValid()) {
            next = pending;
        }
        const bool date_kept = keep_blackboards && (choice.set_date || choice.set_time) &&
                               guarded.contains(session_.row(row).path);
        kept += date_kept ? 1 : 0;
        if ((choice.set_date || choice.set_time) && !date_kept) {
            // Starts from the proposed date-time, so a date-only choice keeps the time and a
            // time-only choice keeps the date.
            next = proposed_dt(row);
            if (choice.set_date) {
                next->date = choice.date;
            }
            if (choice.set_time) {
                next->usecs = chosen_usecs;
            }
        }
        // Unticking the box takes back an earlier sync of these photos.
        session_.set_dates(row, next, choice.sync_ftime);
    }
    on_current_changed(current_row());
    clear_all_marks();
    QString status = QStringLiteral("撮影日時/作成日時を変更予定に設定: %1 件").arg(rows.size());
    if (kept > 0) {
        status += QStringLiteral("(小黒板の写真 %1 件は撮影日時を変えません)").arg(kept);
    }
    update_status(status);
}

void MainWindow::on_dates_reading(int total) {
    // Opens a dialog only for more than PROGRESS_THRESHOLD photos, and only if none is already
    // open.
    if (total <= PROGRESS_THRESHOLD || dates_progress_) {
        return;
    }
    dates_progress_ = new QProgressDialog(QStringLiteral("撮影日時を読み取り中..."),
                                          QStringLiteral("中止"), 0, total, this);
    dates_progress_->setWindowTitle(QStringLiteral("並べ替え"));
    dates_progress_->setWindowModality(Qt::WindowModal);
    dates_progress_->setAutoClose(false);
    dates_progress_->setAutoReset(false);
    dates_progress_->setMinimumDuration(0);
    // 中止 stops the reading itself; the rows keep their order.
    connect(dates_progress_, &QProgressDialog::canceled, &session_, &RenameSession::cancel_reading);
    dates_progress_->show();
}

void MainWindow::on_dates_read() {
    if (dates_progress_) {
        dates_progress_->deleteLater();
        // Cleared so that the next reading opens a fresh dialog.
        dates_progress_ = nullptr;
    }
}

void MainWindow::sort_files() {
    const RenameRow* row = row_at(current_row());
    // The cursor photo's on-disk name goes with the sort, empty for the folder-up row or when no
    // row is current.
    const QString current = row && !row->is_up() ? row->on_disk_name() : QString();
    // An empty combo reports -1, which becomes sort index 0.
    session_.set_sort_index(std::max(0, sort_combo_->currentIndex()), current);
}

}  // namespace renamer
