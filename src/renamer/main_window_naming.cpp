// Proposed names: the name field, copying the name above, sequential and replaced names in
// batches, discarding every pending change, and the tab's own settings.

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "base/error.h"
#include "base/path_text.h"
#include "renamer/main_window.h"
#include "renamer/name_sanitize.h"
#include "renamer/naming_dialogs.h"
#include "renamer/rename_row.h"
#include "settings_store/settings.h"

namespace renamer {

void MainWindow::return_to_list() {
    // The input method is committed first so unfinished composed text lands in the field. Then it
    // is reset, and input methods are turned off on the list so its keys act as shortcuts.
    QInputMethod* im = QGuiApplication::inputMethod();
    im->commit();
    im->reset();
    list_->setAttribute(Qt::WA_InputMethodEnabled, false);
    list_->setFocus();
}

namespace {

// The unit differs by platform: Windows counts characters, other systems count UTF-8 bytes,
// against MAX_NAME_UNITS including the extension.
QString too_long_text(int count) {
#ifdef Q_OS_WIN
    const QString unit = QStringLiteral("文字");
#else
    const QString unit = QStringLiteral("バイト(UTF-8)");
#endif
    return QStringLiteral(
               "名前が長すぎるため、%1 件は変更しませんでした。\n"
               "ファイル名は拡張子を含めて %2 %3までです。")
        .arg(QString::number(count), QString::number(MAX_NAME_UNITS), unit);
}

}  // namespace

void MainWindow::apply_current_name() {
    const int row = current_row();
    // A hidden photo (deleted, or going elsewhere) never takes a name.
    if (!is_active_row(row)) {
        return;
    }
    // The check uses the sanitized stem plus the row's extension. A refused name keeps focus in
    // the field so it can be shortened.
    if (!name_fits(sanitize_filename(rename_edit_->text()) + session_.row(row).extension())) {
        QMessageBox::warning(this, QStringLiteral("名前が長すぎます"), too_long_text(1));
        rename_edit_->setFocus();
        return;
    }
    // Only after the name is stored is the pane rebuilt from the row, and focus goes back to the
    // list.
    set_pending(row, rename_edit_->text());
    on_current_changed(current_row());
    update_status();
    return_to_list();
}

void MainWindow::focus_rename_field(int row) {
    set_cursor(row);
    rename_edit_->setFocus();
    rename_edit_->selectAll();
}

// Closing the box or pressing Cancel matches neither button, so nothing happens.
void MainWindow::batch_rename_chooser(int count) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("一括リネーム"),
                    QStringLiteral("マーク %1 件をどの方法でリネームしますか？").arg(count),
                    QMessageBox::NoButton, this);
    QPushButton* sequential = box.addButton(QStringLiteral("連番で設定"), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(QStringLiteral("一括変換(置換)"), QMessageBox::ActionRole);
    box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == sequential) {
        set_sequential();
    } else if (box.clickedButton() == replace) {
        set_replace();
    }
}

// Two or more marks open the batch chooser. A single mark is renamed even when the cursor is
// elsewhere.
void MainWindow::rename_action() {
    if (session_.row_count() == 0) {
        return;
    }
    const std::vector<int> marked = marked_rows();
    if (marked.size() >= 2) {
        batch_rename_chooser(static_cast<int>(marked.size()));
        return;
    }
    const int row = marked.size() == 1 ? marked.front() : current_row();
    if (!is_active_row(row)) {
        return;
    }
    focus_rename_field(row);
}

// stem_of gets the row and its position k among rows, including refused rows, so sequential
// numbers leave a gap for a refused name. The return value counts every row tried. For example,
// three rows with one refused returns 3.
int MainWindow::apply_pending(const std::vector<int>& rows,
                              const std::function<QString(int, int)>& stem_of) {
    int index = 0;
    int refused = 0;
    for (int row : rows) {
        const QString stem = stem_of(row, index);
        // A name the file system cannot hold would only fail at the commit.
        if (name_fits(sanitize_filename(stem) + session_.row(row).extension())) {
            set_pending(row, stem);
        } else {
            ++refused;
        }
        ++index;
    }
    on_current_changed(current_row());
    update_status();
    if (refused > 0) {
        QMessageBox::warning(this, QStringLiteral("名前が長すぎます"), too_long_text(refused));
    }
    return_to_list();
    return index;
}

void MainWindow::set_sequential() {
    const std::vector<int> targets = target_rows();
    if (targets.empty()) {
        return;
    }
    // The rows may be listed anew while the dialog is up; the photos are found again after.
    const QStringList paths = paths_of(targets);
    SequentialDialog dialog(static_cast<int>(targets.size()), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const SequentialDialog::Values v = dialog.values();
    // Positions k = 0, 1, 2 give numbers v.start, v.start + 1 and v.start + 2, padded by v.pad.
    const int n = apply_pending(rows_of_paths(paths), [&v](int, int k) {
        return sequential_stem(v.base, v.start + k, v.pad);
    });
    clear_all_marks();
    update_status(QStringLiteral("連番を設定: %1 件").arg(n));
}

void MainWindow::set_replace() {
    const std::vector<int> targets = target_rows();
    if (targets.empty()) {
        return;
    }
    const QStringList paths = paths_of(targets);
    ReplaceDialog dialog(static_cast<int>(targets.size()), settings_.words(),
                         settings_.name_history(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const ReplaceDialog::Values v = dialog.values();
    // The new name is saved to history before applying, when keep is set.
    if (v.keep) {
        remember(QStringLiteral("name_history"), v.newname);
    }
    // Each row's replacement is computed from its own current stem.
    const int n = apply_pending(rows_of_paths(paths), [this, &v](int row, int) {
        return replaced_stem(v, session_.row(row).stem);
    });
    clear_all_marks();
    update_status(QStringLiteral("一括変換: %1 件").arg(n));
}

void MainWindow::copy_from_above() {
    if (session_.row_count() == 0) {
        return;
    }
    // Two or more marks are used as they are. Otherwise the active cursor row is used, and failing
    // that the single mark. The source is the nearest active row above the first target.
    std::vector<int> targets = marked_rows();
    if (targets.size() < 2) {
        const int current = current_row();
        if (is_active_row(current)) {
            targets = {current};
        } else if (targets.size() != 1) {
            return;
        }
    }
    int source = -1;
    for (int row = targets.front() - 1; row >= 0; --row) {
        if (is_active_row(row)) {
            source = row;
            break;
        }
    }
    if (source < 0) {
        statusBar()->showMessage(QStringLiteral("一番上の行には「上のファイル」がありません"));
        return;
    }
    const QString stem = session_.row(source).stem;
    for (int row : targets) {
        set_pending(row, stem);
    }
    // For a single row, the copied name is left selected in the field so a number can be edited
    // before pressing Enter.
    if (targets.size() == 1) {
        set_cursor(targets.front());
        on_current_changed(current_row());
        rename_edit_->setFocus();
        rename_edit_->selectAll();
        update_status(
            QStringLiteral("上の名前をコピー: %1(番号を直して Enter / そのまま Enter でも可)")
                .arg(stem));
    } else {
        on_current_changed(current_row());
        update_status(QStringLiteral("上の名前をコピー: %1(マーク %2 件)")
                          .arg(stem, QString::number(targets.size())));
    }
}

void MainWindow::reset_pending() {
    if (session_.pending().empty()) {
        return;
    }
    // The detail text is taken before discarding, since it describes changes that will be gone
    // afterwards.
    const QString detail = pending_detail();
    const auto answer = QMessageBox::question(
        this, QStringLiteral("変更を破棄"),
        QStringLiteral("未書き込みの変更 %1 をすべて破棄しますか？").arg(detail));
    if (answer != QMessageBox::Yes) {
        return;
    }
    const RenameRow* current = row_at(current_row());
    // The current row's on-disk name is passed along with the status text. The up row passes an
    // empty name.
    session_.discard_pending(current && !current->is_up() ? current->on_disk_name() : QString(),
                             QStringLiteral("変更を破棄しました(") + detail + u')');
}

void MainWindow::open_settings() {
    DupSettingsDialog dialog(settings_.dup_style(), settings_.dup_start(), settings_.words(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const DupSettingsDialog::Values v = dialog.values();
    {
        // One write for the three keys, whose failure is told here rather than as success.
        const settings_store::Settings::Batch batch(settings_);
        settings_.set_dup_style(v.style);
        settings_.set_dup_start(v.start);
        settings_.set_words(v.words);
    }
    try {
        settings_.save();
    } catch (const base::Error& error) {
        // The choices stay in effect for this run; a later save writes them.
        QMessageBox::critical(this, QStringLiteral("設定"), error.message());
        update_status(QStringLiteral("設定を保存できませんでした"));
        return;
    }
    update_status(QStringLiteral("設定を保存しました"));
}

}  // namespace renamer
