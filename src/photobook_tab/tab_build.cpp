// The status line and the build of the workbook on a worker thread.
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>
#include <utility>

#include "base/path_text.h"
#include "core/sheet_assembly.h"
#include "core/template_locate.h"
#include "photobook_tab/build_worker.h"
#include "photobook_tab/folder_table.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photobook_tab.h"
#include "photobook_tab/tab_text.h"
#include "photobook_tab/thumb_loader.h"
#include "settings_store/settings.h"

namespace photobook_tab {

namespace pt = base::path_text;

void PhotobookTab::_update_status() {
    const auto [sheets, photos] = _session.totals();
    const QString mode = settings_.image_mode();
    const QString label = mode == QLatin1String(photobook_core::IMAGE_MODE_EMBED)
                              ? QStringLiteral("シート内にデータを貼り付け")
                              : QStringLiteral("リンク貼り付け");
    status_->setText(QStringLiteral("シート %1 枚 / 写真 %2 枚を貼り付けます   ［%3］")
                         .arg(QString::number(sheets), QString::number(photos), label));
    build_btn_->setEnabled(sheets != 0 && !_worker && !_session.loading());
    delivery_btn_->setEnabled(sheets != 0 && !_worker && !_session.loading());
}

std::optional<QString> PhotobookTab::output_path() {
    const QString root = _session.root();
    QString stem = clean_out_stem(_session.out_name());
    if (stem.isEmpty()) {
        stem = _default_out_stem();
    }
    const QString file_name = stem + QStringLiteral(".xlsx");
    const QString mode = settings_.output_mode();
    if (mode == QLatin1String(settings_store::Settings::OUTPUT_INSIDE)) {
        return pt::join(root, file_name);
    }
    if (mode == QLatin1String(settings_store::Settings::OUTPUT_ASK)) {
        QString dir = settings_.last_output_dir();
        if (dir.isEmpty()) {
            dir = root;
        }
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("写真帳の保存先"),
                                                            pt::join(dir, file_name),
                                                            QStringLiteral("Excelブック (*.xlsx)"));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        settings_.set_last_output_dir(QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()));
        return photobook_core::normalize_output_path(chosen);
    }
    // A parent folder at the top of a drive has no folder beside it: "Excel" goes inside.
    QString beside = pt::parent(pt::absolute(root));
    if (beside.isEmpty()) {
        beside = root;
    }
    return pt::join(pt::join(beside, QStringLiteral("Excel")), file_name);
}

void PhotobookTab::build() {
    if (_worker) {
        return;
    }
    if (_session.root().isEmpty()) {
        QMessageBox::information(this, QStringLiteral("写真帳の作成"),
                                 QStringLiteral("先に親フォルダを選んでください。"));
        return;
    }
    std::vector<photobook_core::SheetJob> jobs = _session.jobs();
    if (jobs.empty()) {
        QMessageBox::information(this, QStringLiteral("写真帳の作成"),
                                 QStringLiteral("貼り付ける写真がありません。"));
        return;
    }
    const QString template_path = settings_.template_path();
    if (template_path.isEmpty() || !QFileInfo(template_path).isFile()) {
        QMessageBox::critical(
            this, QStringLiteral("テンプレートがありません"),
            QStringLiteral("「") + QString::fromUtf8(photobook_core::TEMPLATE_NAME) +
                QStringLiteral("」が見つかりません。\n\nアプリと同じ場所に置いてください:\n") +
                photobook_core::app_dir());
        return;
    }
    const std::optional<QString> out_path = output_path();
    if (!out_path) {
        return;
    }
    if (QFileInfo::exists(*out_path)) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("上書きの確認"),
            QStringLiteral("すでにある写真帳を上書きします。よろしいですか？\n\n") + *out_path);
        if (answer != QMessageBox::Yes) {
            return;
        }
    }
    int total = 0;
    for (const auto& job : jobs) {
        total += int(job.photos.size());
    }

    auto* dialog = new QProgressDialog(QStringLiteral("写真帳を作成しています..."),
                                       QStringLiteral("キャンセル"), 0, 0, this);
    dialog->setWindowTitle(QStringLiteral("写真帳の作成"));
    // Not modal: a modal dialog would keep the window's own close button from working.
    // The tab and the window take no input meanwhile (buildingChanged).
    dialog->setWindowModality(Qt::NonModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    _build_text = dialog->labelText();
    _build_count.clear();
    _counting_pages = false;
    _quiet_stop = false;
    dialog->show();
    _progress = dialog;
    build_btn_->setEnabled(false);

    auto* worker =
        new BuildWorker(std::move(jobs), *out_path, template_path, settings_.image_mode(),
                        settings_.max_px(), settings_.make_pdf(), this);
    _worker = worker;
    connect(dialog, &QProgressDialog::canceled, this, &PhotobookTab::cancel_build);
    connect(worker, &BuildWorker::progress, this, [this](const QString& text) {
        if (_progress && !(_worker && _worker->cancel_requested())) {
            // The PDF's own page texts ("PDF: 20 / 45 ページ") come every so many pages;
            // the count under the text says the same after every page.
            if (!(_counting_pages && text.startsWith(QStringLiteral("PDF: ")))) {
                _build_text = text;
            }
            _show_build_progress();
        }
    });
    const auto count = [this](int done, int total, bool pages) {
        if (_progress && !(_worker && _worker->cancel_requested())) {
            _progress->setRange(0, total);
            _progress->setValue(done);
            _build_count = done_line(done, total, pages);
            _counting_pages = pages;
            _show_build_progress();
        }
    };
    connect(worker, &BuildWorker::photosDone, this,
            [count](int done, int total) { count(done, total, false); });
    connect(worker, &BuildWorker::pagesDone, this,
            [count](int done, int total) { count(done, total, true); });
    connect(worker, &BuildWorker::finished_ok, this,
            [this, total](const photobook_core::BuildResult& result, const PdfOutcome& pdf) {
                _on_built(result, pdf, total);
            });
    connect(worker, &BuildWorker::failed, this, &PhotobookTab::_on_build_failed);
    connect(worker, &BuildWorker::cancelled, this, &PhotobookTab::_on_build_cancelled);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    _set_building(true);
}

void PhotobookTab::_show_build_progress() {
    if (_progress) {
        _progress->setLabelText(
            _build_count.isEmpty() ? _build_text : _build_text + QLatin1Char('\n') + _build_count);
    }
}

void PhotobookTab::_set_building(bool building) {
    // Everything of the tab but its windows (the progress dialog, message boxes); what was
    // off before the build stays off after it.
    if (building) {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                _paused.emplace_back(child);
            }
        }
    } else {
        for (const QPointer<QWidget>& child : std::exchange(_paused, {})) {
            if (child) {
                child->setEnabled(true);
            }
        }
        _update_status();
    }
    Q_EMIT buildingChanged(building);
}

void PhotobookTab::stop_build_for_close() {
    if (!_worker) {
        return;
    }
    _quiet_stop = true;
    cancel_build();
}

void PhotobookTab::trigger_build() {
    if (build_btn_->isEnabled()) {
        build_btn_->animateClick();
    }
}

void PhotobookTab::focus_folders() {
    table_->setFocus(Qt::TabFocusReason);
}

void PhotobookTab::cancel_build() {
    if (!_worker) {
        return;
    }
    _worker->cancel();
    // The dialog stays until the build has stopped at its next page or picture, so the
    // tab is not changed under a build that is still winding down.
    if (_progress) {
        _progress->setLabelText(QStringLiteral("作成を取り消しています..."));
        if (QPushButton* button = _progress->findChild<QPushButton*>()) {
            button->setEnabled(false);
        }
        _progress->show();
    }
}

void PhotobookTab::_on_build_cancelled() {
    if (_closing) {
        return;
    }
    _cleanup_worker();
    if (_quiet_stop) {
        return;
    }
    status_->setText(
        QStringLiteral("写真帳の作成を取り消しました。前からあるファイルはそのままです"));
}

void PhotobookTab::_on_built(const photobook_core::BuildResult& result, const PdfOutcome& pdf,
                             int total) {
    if (_closing) {
        return;
    }
    _cleanup_worker();
    if (_quiet_stop) {
        return;
    }
    QStringList details;
    for (const auto& [sheet, count] : result.counts) {
        details << sheet_count_line(sheet, count);
    }
    QString files = result.output_path;
    if (!pdf.path.isEmpty()) {
        files += QLatin1Char('\n') + QDir::toNativeSeparators(pdf.path) +
                 QStringLiteral("（%1 ページ）").arg(pdf.pages);
    }
    QString message = built_message(files, qsizetype(result.counts.size()), total,
                                    details.join(QLatin1Char('\n')));
    if (!pdf.problem.isEmpty()) {
        message += QStringLiteral("\n\n") + pdf.problem;
    }
    if (!result.warnings.isEmpty()) {
        QStringList lines;
        for (const QString& w : result.warnings) {
            lines << QStringLiteral("  ・") + w;
        }
        message += QStringLiteral("\n\n注意:\n") + lines.join(QLatin1Char('\n'));
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("写真帳の作成"), message,
                    QMessageBox::NoButton, this);
    QPushButton* open = box.addButton(QStringLiteral("フォルダを開く"), QMessageBox::ActionRole);
    box.addButton(QStringLiteral("閉じる"), QMessageBox::AcceptRole);
    box.exec();
    if (box.clickedButton() == open) {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QFileInfo(result.output_path).absolutePath()));
    }
}

void PhotobookTab::_on_build_failed(const QString& text) {
    if (_closing) {
        return;
    }
    _cleanup_worker();
    if (_quiet_stop) {
        return;
    }
    QMessageBox::critical(this, QStringLiteral("作成できませんでした"), text);
}

void PhotobookTab::_cleanup_worker() {
    if (_progress) {
        _progress->close();
        _progress->deleteLater();
    }
    _progress = nullptr;
    if (_worker && _quiet_stop) {
        // It sent its last signal and is returning: the window that closes next must not
        // destroy a thread still running.
        _worker->wait(STOP_WAIT_MS);
    }
    const bool was_building = _worker != nullptr;
    _worker = nullptr;
    _update_status();
    if (was_building) {
        _set_building(false);
    }
}

namespace {

// A thread that did not end in time is let go: it no longer reports to the tab and deletes
// itself if it ever ends, so neither the window nor the process waits for it.
void release_thread(QThread* thread, QObject* receiver) {
    thread->disconnect(receiver);
    thread->setParent(nullptr);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

}  // namespace

void PhotobookTab::stop_threads() {
    _session.stop();
    for (ThumbLoader* loader : _loaders) {
        loader->stop();
    }
    if (_worker) {
        _worker->cancel();
    }
    // One short wait for all of them together: a loader stuck on an unanswering network
    // share must not hold the window open.
    QDeadlineTimer deadline(STOP_WAIT_MS);
    for (ThumbLoader* loader : _loaders) {
        if (!loader->wait(deadline)) {
            release_thread(loader, this);
        }
    }
    // Loaders that ended stay children of the tab until their queued end arrives.
    _loaders.clear();
    if (_worker && !_worker->wait(deadline)) {
        release_thread(_worker, this);
    }
    _worker = nullptr;
    _closing = true;
}

}  // namespace photobook_tab
