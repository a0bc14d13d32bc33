// Capture date-times of the rename window: pending date changes and the list's sort.

#include <QApplication>
#include <QComboBox>
#include <QListWidgetItem>
#include <QProgressDialog>
#include <algorithm>

#include "core/photos.h"
#include "renamer/date_time_dialog.h"
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/row_data.h"

namespace renamer {

namespace {

// More unread photos than this show the progress of reading their date-times.
constexpr int PROGRESS_THRESHOLD = 30;

}  // namespace

LocalDateTime MainWindow::_proposed_dt(QListWidgetItem* item) {
    if (has_pending_dt(item)) {
        return item->data(DT_ROLE).value<LocalDateTime>();
    }
    return _capture_dt(item);
}

void MainWindow::_set_pending_dt(QListWidgetItem* item, const LocalDateTime& dt) {
    if (dt == _capture_dt(item)) {
        item->setData(DT_ROLE, QVariant());
    } else {
        item->setData(DT_ROLE, QVariant::fromValue(dt));
    }
    _refresh_display(item);
}

void MainWindow::set_capture_datetime() {
    const std::vector<QListWidgetItem*> targets = _target_items();
    if (targets.empty()) {
        return;
    }
    DateTimeDialog dialog(static_cast<int>(targets.size()), _proposed_dt(targets.front()), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const DateTimeChoice choice = dialog.values();
    if (!choice.set_date && !choice.set_time && !choice.sync_ftime) {
        _update_status(QStringLiteral("撮影日時: 変更する項目がありませんでした"));
        return;
    }
    const QTime t = choice.time;
    const qint64 chosen_usecs = ((t.hour() * 60LL + t.minute()) * 60 + t.second()) * 1'000'000;
    for (QListWidgetItem* item : targets) {
        if (choice.set_date || choice.set_time) {
            const LocalDateTime base = _proposed_dt(item);
            LocalDateTime next = base;
            if (choice.set_date) {
                next.date = choice.date;
            }
            if (choice.set_time) {
                next.usecs = chosen_usecs;
            }
            _set_pending_dt(item, next);
        }
        // Unticking the box takes back an earlier sync of these photos.
        item->setData(FTIME_ROLE, choice.sync_ftime ? QVariant(true) : QVariant());
        _refresh_display(item);
    }
    _on_current_changed(list->currentRow());
    clear_all_marks();
    _update_status(QStringLiteral("撮影日時/作成日時を変更予定に設定: %1 件").arg(targets.size()));
}

void MainWindow::_prepare_capture_dts() {
    std::vector<QListWidgetItem*> targets;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (is_file_row(item) && !_dt_cache.contains(row_path(item))) {
            targets.push_back(item);
        }
    }
    if (targets.empty()) {
        return;
    }
    const int n = static_cast<int>(targets.size());
    std::unique_ptr<QProgressDialog> progress;
    if (n > PROGRESS_THRESHOLD) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("撮影日時を読み取り中..."),
                                                     QStringLiteral("中止"), 0, n, this);
        progress->setWindowTitle(QStringLiteral("並べ替え"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->show();
    }
    for (int i = 0; i < n; ++i) {
        if (progress) {
            progress->setValue(i);
            QApplication::processEvents();
            // The sort still reads what is left, without progress.
            if (progress->wasCanceled()) {
                break;
            }
        }
        _capture_dt(targets[static_cast<size_t>(i)]);
    }
    if (progress) {
        progress->setValue(n);
    }
}

void MainWindow::sort_files() {
    if (list->count() == 0) {
        return;
    }
    const int index = std::max(0, sort_combo->currentIndex());
    const bool by_date = index >= 2;
    const bool descending = index == 1 || index == 3;
    if (by_date) {
        _prepare_capture_dts();
    }
    const QString current_path = list->currentItem() ? row_path(list->currentItem()) : QString();

    struct Row {
        QListWidgetItem* item;
        bool hidden;
    };
    std::vector<Row> up;
    std::vector<Row> dirs;
    std::vector<Row> photos;
    // Hidden is a state of the view, not of the item: carry it across.
    QSignalBlocker quiet(list);
    std::vector<bool> hidden(static_cast<size_t>(list->count()));
    for (int row = 0; row < list->count(); ++row) {
        hidden[static_cast<size_t>(row)] = list->item(row)->isHidden();
    }
    for (size_t i = 0; list->count() > 0; ++i) {
        QListWidgetItem* item = list->takeItem(0);
        const Row r{item, hidden[i]};
        if (is_up_row(item)) {
            up.push_back(r);
        } else if (is_dir_row(item)) {
            dirs.push_back(r);
        } else {
            photos.push_back(r);
        }
    }

    using photobook_core::natural_key;
    std::stable_sort(dirs.begin(), dirs.end(), [](const Row& a, const Row& b) {
        return natural_key(a.item->data(STEM_ROLE).toString()) <
               natural_key(b.item->data(STEM_ROLE).toString());
    });
    if (by_date) {
        std::vector<std::pair<LocalDateTime, Row>> keyed;
        keyed.reserve(photos.size());
        for (const Row& r : photos) {
            keyed.emplace_back(_capture_dt(r.item), r);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) {
            photos[i] = keyed[i].second;
        }
    } else {
        std::vector<std::pair<photobook_core::NaturalKey, Row>> keyed;
        keyed.reserve(photos.size());
        for (const Row& r : photos) {
            keyed.emplace_back(natural_key(on_disk_stem(r.item)), r);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) {
            photos[i] = keyed[i].second;
        }
    }
    if (descending) {
        std::reverse(photos.begin(), photos.end());
    }

    for (const std::vector<Row>* group : {&up, &dirs, &photos}) {
        for (const Row& r : *group) {
            list->addItem(r.item);
            r.item->setHidden(r.hidden);
        }
    }
    int target = -1;
    for (int row = 0; row < list->count() && !current_path.isEmpty(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (!item->isHidden() && row_path(item) == current_path) {
            target = row;
            break;
        }
    }
    if (target < 0) {
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->isHidden()) {
                target = row;
                break;
            }
        }
    }
    quiet.unblock();
    if (target >= 0) {
        _set_cursor(target);
    } else {
        _select_nearest_visible(-1);
    }
    list->viewport()->update();
    list->setFocus();
    _update_status(QStringLiteral("並べ替えました"));
}

}  // namespace renamer
