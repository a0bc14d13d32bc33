// The commit of the rename window: the one place where photo files change. The file work
// runs on a worker thread while a progress dialog keeps the user out of the tab.

#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include "base/error.h"
#include "base/path_text.h"
#include "renamer/blackboard_guard.h"
#include "renamer/commit_plan.h"
#include "renamer/commit_recovery.h"
#include "renamer/commit_run.h"
#include "renamer/commit_settle.h"
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "settings_store/settings.h"

namespace renamer {

namespace pt = base::path_text;

namespace {

// How long work may run before its progress dialog appears.
constexpr int PROGRESS_DELAY_MS = 400;
// At most this many photos are named in a message box; the rest are counted.
constexpr int LISTED_FAILURES = 15;

// Builds one "・name: reason" line per failure, each starting with a newline so it can follow a
// heading directly. After LISTED_FAILURES lines the rest are only counted: 20 failures give 15
// lines and then "ほか 5 件".
QString failure_lines(const std::vector<PhotoFailure>& failures) {
    QString text;
    int shown = 0;
    for (const PhotoFailure& f : failures) {
        // The check comes before the line is written, so exactly 15 are named. With exactly 15
        // failures the loop ends before the check fires, and no "ほか" line appears.
        if (shown++ == LISTED_FAILURES) {
            text += QStringLiteral("\n・ほか %1 件").arg(failures.size() - LISTED_FAILURES);
            break;
        }
        text += QStringLiteral("\n・%1: %2").arg(pt::file_name(f.path), f.reason);
    }
    return text;
}

// Works like failure_lines, but for bare paths: only each file name is shown, and the same cutoff
// of 15 applies.
QString name_lines(const std::vector<QString>& paths) {
    QString text;
    int shown = 0;
    for (const QString& path : paths) {
        if (shown++ == LISTED_FAILURES) {
            text += QStringLiteral("\n・ほか %1 件").arg(paths.size() - LISTED_FAILURES);
            break;
        }
        text += QStringLiteral("\n・") + pt::file_name(path);
    }
    return text;
}

}  // namespace

// Blocks the caller until work returns, while a local event loop keeps the window alive. The
// dialog is a stack object, so progress_ points to it only during this call. Range 0..0 shows a
// busy bar until show_progress sets a real range.
void MainWindow::run_with_progress(const QString& title, const std::function<void()>& work,
                                   std::atomic<bool>* cancel) {
    QProgressDialog dialog(this);
    dialog.setWindowTitle(title);
    dialog.setLabelText(title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(PROGRESS_DELAY_MS);
    dialog.setRange(0, 0);
    if (cancel) {
        dialog.setCancelButtonText(QStringLiteral("中止"));
        // The dialog stays up until the worker reaches a safe point and stops.
        disconnect(&dialog, &QProgressDialog::canceled, &dialog, &QProgressDialog::cancel);
        // The lambda holds the stack dialog by reference. It uses the dialog as context, so the
        // connection ends when the dialog is destroyed.
        connect(&dialog, &QProgressDialog::canceled, &dialog, [&dialog, cancel] {
            cancel->store(true);
            dialog.setLabelText(QStringLiteral("中止しています…(安全な区切りで止まります)"));
        });
    } else {
        dialog.setCancelButton(nullptr);
    }
    // Lets show_progress, which runs during the work, reach this dialog.
    progress_ = &dialog;
    QEventLoop loop;
    // The thread's finished signal quits the local loop, and that ends loop.exec() below.
    QThread* thread = QThread::create(work);
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    // Shows the dialog only after PROGRESS_DELAY_MS, so work that ends sooner never shows it.
    QTimer show_later;
    show_later.setSingleShot(true);
    connect(&show_later, &QTimer::timeout, &dialog, &QProgressDialog::show);
    show_later.start(PROGRESS_DELAY_MS);
    // busy_ and the disabled window keep input out while the loop below dispatches events.
    busy_ = true;
    setEnabled(false);
    thread->start();
    // A local loop, as a modal dialog's exec() has: the window repaints and the progress
    // dialog answers while the worker runs.
    loop.exec();
    // The loop quits on finished, but wait() makes sure the thread has fully ended before it is
    // deleted.
    thread->wait();
    delete thread;
    // Cleared before the stack dialog is destroyed, so any later show_progress call returns early.
    progress_ = nullptr;
    setEnabled(true);
    busy_ = false;
}

// Takes a progress report. The first report with a total turns the busy bar into a bar of
// 0..total.
void MainWindow::show_progress(int done, int total, const QString& path) {
    if (!progress_) {
        return;
    }
    // The range is set again only when the total changes.
    if (progress_->maximum() != total) {
        progress_->setRange(0, total);
    }
    // Moves the bar directly, not through setValue, so a report does not run the event loop inside
    // this handler.
    set_progress_value(progress_, done);
    // After 中止 the label keeps its "中止しています" text instead of being overwritten by the next photo.
    if (!progress_->wasCanceled()) {
        progress_->setLabelText(QStringLiteral("写真 %1 / %2 件\n%3")
                                    .arg(QString::number(done), QString::number(total),
                                         QDir::toNativeSeparators(path)));
    }
}

// Does nothing when the dialog has no QProgressBar child.
void set_progress_value(QProgressDialog* dialog, int value) {
    if (auto* bar = dialog->findChild<QProgressBar*>()) {
        bar->setValue(value);
    }
}

// Used for the asynchronous commit. Unlike run_with_progress, the window itself stays enabled; the
// central widget, the tool bar and the window's own actions are switched off. busy_ also makes
// commit() return early.
void MainWindow::set_busy(bool busy) {
    busy_ = busy;
    // The tab is out of reach while files change; the window itself still repaints.
    centralWidget()->setEnabled(!busy);
    toolbar_->setEnabled(!busy);
    // Covers the actions added to the window itself, so their shortcuts stop while busy.
    for (QAction* action : actions()) {
        action->setEnabled(!busy);
    }
}

// Asks, sets up a progress dialog, and starts the session's commit, then returns.
// on_commit_finished undoes this setup when the report arrives.
void MainWindow::commit() {
    // Guards against a second commit while this window or the session is still working.
    if (busy_ || session_.busy()) {
        return;
    }
    if (session_.pending().empty()) {
        QMessageBox::information(this, QStringLiteral("書き込み"),
                                 QStringLiteral("変更はありません。"));
        return;
    }
    QString question = commit_question(session_.pending(), static_cast<int>(pending_dirs().size()));
    // Dates bound for blackboard photos were asked for deliberately; the question says
    // again what they break, and this time No is the default.
    QStringList dated;
    // Collects the photos whose pending change sets a date and does not delete them.
    for (const auto& [key, entry] : session_.pending()) {
        if (entry.dt && !entry.delete_) {
            dated << entry.path;
        }
    }
    const QStringList guarded = blackboard_photos(dated);
    if (!guarded.isEmpty()) {
        const QString ask = QStringLiteral("\nよろしいですか？");
        // Puts the blackboard warning before a trailing "よろしいですか？" so the question stays last.
        // "…\nよろしいですか？" becomes "…" + warning + "\nよろしいですか？".
        const bool asks = question.endsWith(ask);
        if (asks) {
            question.chop(ask.size());
        }
        question += blackboard_commit_warning(guarded) + (asks ? ask : QString());
    }
    // NoButton lets QMessageBox choose its own default. When blackboard photos are involved, No is
    // the default, so Enter declines.
    if (QMessageBox::question(
            this, QStringLiteral("書き込み"), question, QMessageBox::Yes | QMessageBox::No,
            guarded.isEmpty() ? QMessageBox::NoButton : QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // The cursor photo's path, empty when no row is current, is handed to the session with the
    // commit.
    const RenameRow* current = row_at(current_row());
    const QString current_path = current ? current->path : QString();

    // The dialog lives on the heap because commit() returns at once. WA_DeleteOnClose makes the
    // close in on_commit_finished dispose of it.
    auto* dialog = new QProgressDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("書き込み中"));
    dialog->setLabelText(QStringLiteral("書き込み中"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(PROGRESS_DELAY_MS);
    dialog->setRange(0, 0);
    dialog->setCancelButtonText(QStringLiteral("中止"));
    // The dialog stays up until the worker reaches a safe point and stops.
    disconnect(dialog, &QProgressDialog::canceled, dialog, &QProgressDialog::cancel);
    // The lambda asks the session to stop and updates the label through progress_, which may
    // already be cleared.
    connect(dialog, &QProgressDialog::canceled, this, [this] {
        session_.cancel_commit();
        if (progress_) {
            progress_->setLabelText(QStringLiteral("中止しています…(安全な区切りで止まります)"));
        }
    });
    progress_ = dialog;
    // Shown only when the work takes long: a quick commit never flashes a window.
    QTimer::singleShot(PROGRESS_DELAY_MS, dialog, [this, dialog] {
        if (progress_ == dialog) {
            dialog->show();
        }
    });
    set_busy(true);
    // The duplicate-naming style and start number come from the settings.
    session_.start_commit(settings_.dup_style(), settings_.dup_start(), current_path);
}

// Closes the dialog, leaves the busy state, relists the folder, and reports the moves. It then
// shows either a short success box, after which committed is sent, or a detailed box.
void MainWindow::on_commit_finished(const CommitReport& report) {
    if (progress_) {
        progress_->close();
        progress_ = nullptr;
    }
    set_busy(false);
    const CommitOutcome& out = report.outcome;
    const QString done_counts =
        QStringLiteral("リネーム %1 件、撮影日時 %2 件、作成日時 %3 件、移動 %4 件、削除 %5 件")
            .arg(QString::number(out.renamed), QString::number(out.dt_written),
                 QString::number(out.ftime_written), QString::number(out.moved),
                 QString::number(out.deleted));
    // Shown when the new listing arrives, which would replace it otherwise.
    const QString status =
        QStringLiteral(
            "%1: リネーム %2 件 / 撮影日時 %3 件 / 作成日時 %4 件 / 移動 %5 件 / "
            "削除 %6 件")
            .arg(out.failed()    ? QStringLiteral("書き込み(一部失敗)")
                 : out.cancelled ? QStringLiteral("書き込み中止")
                                 : QStringLiteral("書き込み完了"),
                 QString::number(out.renamed), QString::number(out.dt_written),
                 QString::number(out.ftime_written), QString::number(out.moved),
                 QString::number(out.deleted));
    // The status text is shown once the new listing arrives.
    session_.relist(report.current_name, status);
    if (!out.moved_photos.isEmpty()) {
        // Sent before any message box, so listeners learn of the moves even when the commit
        // stopped part way.
        Q_EMIT photosMoved(out.moved_photos);
    }

    // committed is sent only here: no failure, no cancel and no vanished photos.
    if (!out.failed() && !out.cancelled && report.vanished.empty()) {
        QMessageBox::information(this, QStringLiteral("書き込み"),
                                 done_counts + QStringLiteral("を反映しました。"));
        Q_EMIT committed(report.root);
        return;
    }
    QString text = done_counts + QStringLiteral("を反映しました。");
    if (out.cancelled) {
        text += QStringLiteral("\n途中で中止しました。残りの変更は未書き込みのまま残っています。");
    }
    if (out.stopped) {
        text += QStringLiteral(
            "\n処理中にエラーが発生したため、そこで止めました。残りの変更は未書き込みのまま"
            "残っています(次の「書き込み」で続けられます)。");
    }
    if (!out.failures.empty()) {
        text += QStringLiteral("\n\n失敗した写真:") + failure_lines(out.failures);
    }
    if (!out.stopped && !out.failures.empty()) {
        // Without a stop, every failure is a photo's date work.
        text += QStringLiteral(
            "\n\n日時を書き込めなかった写真は変更予定のまま残っています。"
            "次の「書き込み」で再び書き込みます。");
    }
    if (!out.temporaries.empty()) {
        text += QStringLiteral(
            "\n\n次の写真は一時名(.__tmp_...)のままです。このフォルダを次に開くと、"
            "書き込みを完了するか元の名前に戻すかを選べます:");
        for (const QString& t : out.temporaries) {
            text += QStringLiteral("\n・") + pt::file_name(t);
        }
    }
    // A stop or leftover temporary names make the result hard: a critical icon and the title
    // "書き込み失敗". Otherwise failures give a warning, and a plain cancel gives information.
    const bool hard = out.stopped || !out.temporaries.empty();
    const QString title = hard ? QStringLiteral("書き込み失敗") : QStringLiteral("書き込み");
    if (report.vanished.empty()) {
        if (hard) {
            QMessageBox::critical(this, title, text);
        } else if (!out.failures.empty()) {
            QMessageBox::warning(this, title, text);
        } else {
            QMessageBox::information(this, title, text);
        }
        return;
    }
    // Vanished photos always go through the keep-or-drop question, whatever the severity.
    ask_about_vanished(title, text, report.vanished, hard);
}

// Adds the vanished names, at most 15 and the rest counted, plus an explanation to the text, then
// offers to keep or drop their changes.
void MainWindow::ask_about_vanished(const QString& title, QString text,
                                    const std::vector<QString>& vanished, bool hard) {
    text += QStringLiteral(
                "\n\n次の写真は元の場所に見つかりません(別のプログラムが移動または削除した"
                "可能性があります):") +
            name_lines(vanished) +
            QStringLiteral(
                "\n\nこれらの写真の変更を残すと、写真が元の場所に戻ったときに次の「書き込み」"
                "で書き込めます(戻らないうちは、書き込みがそこで止まります)。"
                "取り消すと、これらの写真の変更はなくなります。");
    QMessageBox box(hard ? QMessageBox::Critical : QMessageBox::Warning, title, text,
                    QMessageBox::NoButton, this);
    QPushButton* keep = box.addButton(QStringLiteral("変更を残す"), QMessageBox::AcceptRole);
    QPushButton* drop =
        box.addButton(QStringLiteral("変更を取り消す"), QMessageBox::DestructiveRole);
    // Closing the box keeps them: nothing the user planned goes unless asked to.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    // Any answer but 取り消す, including Escape or closing the box, leaves the pending changes as they
    // are.
    if (box.clickedButton() != drop) {
        return;
    }
    // Only the vanished photos lose their pending changes; the status bar shows how many.
    session_.drop_pending(vanished);
    statusBar()->showMessage(
        QStringLiteral("見つからない写真 %1 件の変更を取り消しました").arg(vanished.size()));
}

// Each root with a journal is handled in turn, and each may show its own dialogs.
void MainWindow::recover_interrupted(const QString& folder) {
    // The journal lies in the top folder of the commit's tree, which may be this folder,
    // one above it or one directly inside it.
    for (const QString& root : find_journal_roots(folder)) {
        recover_tree(root);
    }
}

// Checks the journal first. If it is refused, the photos are left alone and refuse_journal
// explains why. Otherwise the user chooses to finish or undo, and the recovery runs on a worker.
void MainWindow::recover_tree(const QString& root) {
    QString refused;
    try {
        // The result is not used; only whether reading throws matters here.
        read_checked_journal(root);
    } catch (const base::Error& e) {
        refused = e.message();
    }
    if (!refused.isEmpty()) {
        refuse_journal(root, refused);
        return;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("中断された書き込み"),
                    QStringLiteral("「%1」には、前回の書き込みが途中で終わった記録があります。\n"
                                   "一部の写真が一時名(.__tmp_...)や途中の名前のままです。\n\n"
                                   "書き込みを最後まで行いますか？ それとも、すべての写真を"
                                   "書き込み前の名前と場所に戻しますか？")
                        .arg(QDir::toNativeSeparators(root)),
                    QMessageBox::NoButton, this);
    QPushButton* finish =
        box.addButton(QStringLiteral("書き込みを完了する"), QMessageBox::AcceptRole);
    QPushButton* undo = box.addButton(QStringLiteral("元に戻す"), QMessageBox::RejectRole);
    box.setDefaultButton(finish);
    box.setEscapeButton(undo);
    box.exec();
    // Any answer but the finish button, including Escape, undoes the commit.
    const bool finishing = box.clickedButton() == finish;

    RecoveryOutcome out;
    QString error;
    run_with_progress(
        finishing ? QStringLiteral("書き込みを完了しています") : QStringLiteral("元に戻しています"),
        [&] {
            try {
                out = recover_commit(root, finishing);
            } catch (const base::Error& e) {
                error = e.message();
            }
        },
        nullptr);
    // On an error the journal stays in place, and the user is told to open the folder again later.
    if (!error.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("中断された書き込み"),
                              QStringLiteral("中断された書き込みの記録を処理できません:\n%1\n\n"
                                             "記録は残してあります。原因を取り除いてから、"
                                             "このフォルダをもう一度開いてください。")
                                  .arg(error));
        return;
    }
    if (out.complete()) {
        const QString text =
            finishing ? QStringLiteral("中断されていた書き込みを完了しました(写真 %1 件)。")
                      : QStringLiteral("写真 %1 件を書き込み前の名前と場所に戻しました。");
        QMessageBox::information(this, QStringLiteral("中断された書き込み"), text.arg(out.photos));
        return;
    }
    QString text = finishing ? QStringLiteral(
                                   "中断されていた書き込みを最後まで行えませんでした"
                                   "(写真 %1 件のうち %2 件に問題があります)。")
                             : QStringLiteral(
                                   "写真を書き込み前の状態に戻しきれませんでした"
                                   "(写真 %1 件のうち %2 件に問題があります)。");
    // The problem count adds failures and photos left with new dates: 10 photos, 2 failures and 1
    // kept date give "10 件のうち 3 件".
    text = text.arg(QString::number(out.photos),
                    QString::number(out.failures.size() + out.kept_dates.size()));
    if (!out.failures.empty()) {
        text += QStringLiteral("\n\n処理できなかった写真:") + failure_lines(out.failures);
    }
    if (!out.kept_dates.empty()) {
        text += QStringLiteral("\n\n新しい撮影日時のままの写真:") + failure_lines(out.kept_dates);
    }
    // The ending depends on whether the recovery kept the journal or removed it.
    text += out.journal_kept ? QStringLiteral(
                                   "\n\n記録は残してあります。原因(ほかのプログラムが使用中、"
                                   "書き込み禁止など)を取り除いてから、このフォルダをもう一度"
                                   "開いてください。")
                             : QStringLiteral(
                                   "\n\nそれ以外の写真は処理を終えたため、記録は削除しました。"
                                   "見つからない写真は、別のプログラムが移動または削除した"
                                   "可能性があります。");
    QMessageBox::warning(this, QStringLiteral("中断された書き込み"), text);
}

// Offers to rename the unusable journal so the folder can be used. Keep is both the default and
// the Escape answer; a failed rename is shown as an error.
void MainWindow::refuse_journal(const QString& root, const QString& reason) {
    const QString path = QDir::toNativeSeparators(journal_path(root));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("中断された書き込み"),
                    QStringLiteral("中断された書き込みの記録「%1」を使えません。\n理由: %2\n\n"
                                   "記録を読んだだけで、写真は一枚も変更していません。\n\n"
                                   "記録を別名にして残すと(削除はしません)、このフォルダを"
                                   "そのまま使えます。記録をこのまま残して問い合わせる場合は"
                                   "「このまま残す」を選んでください。")
                        .arg(path, reason),
                    QMessageBox::NoButton, this);
    QPushButton* aside =
        box.addButton(QStringLiteral("記録を別名にして残す"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QStringLiteral("このまま残す"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() != aside) {
        return;
    }
    try {
        const QString kept = set_journal_aside(root);
        QMessageBox::information(this, QStringLiteral("中断された書き込み"),
                                 QStringLiteral("記録を「%1」という名前で残しました。")
                                     .arg(QDir::toNativeSeparators(kept)));
    } catch (const base::Error& e) {
        QMessageBox::critical(this, QStringLiteral("中断された書き込み"), e.message());
    }
}

}  // namespace renamer
