/*
 * Builds a form of rows: the intro with the photo count, a date row and a time row each switched
 * by a checkbox, the file-time checkbox, a hint, and OK/Cancel. values() reads the widgets into a
 * DateTimeChoice. set_blackboard_photos can later add a warning and an opt-in checkbox above the
 * buttons.
 */
#include "renamer/date_time_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QTimeEdit>

#include "renamer/blackboard_guard.h"

namespace renamer {

DateTimeDialog::DateTimeDialog(int count, const LocalDateTime& sample, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("撮影日時を変更"));
    auto* form = new QFormLayout(this);
    // Kept so that set_blackboard_photos can insert rows after construction.
    form_ = form;

    auto* intro =
        new QLabel(QStringLiteral("対象: %1 件\n変更する項目にチェックを入れてください。\n"
                                  "(実際の書き込みは「書き込み」ボタンを押したときです)")
                       .arg(count),
                   this);
    intro->setWordWrap(true);
    form->addRow(intro);

    date_check = new QCheckBox(QStringLiteral("日付を変更する"), this);
    date_edit = new QDateEdit(sample.date, this);
    date_edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    date_edit->setCalendarPopup(true);
    form->addRow(date_check, date_edit);

    time_check = new QCheckBox(QStringLiteral("時刻を変更する"), this);
    const QTime t = sample.time();
    // Only hours, minutes and seconds are kept, so the editor starts without the sample's fraction
    // of a second.
    time_edit = new QTimeEdit(QTime(t.hour(), t.minute(), t.second()), this);
    time_edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    form->addRow(time_check, time_edit);

    ftime_check =
        new QCheckBox(QStringLiteral("ファイルの作成日時・更新日時も撮影日時に合わせる"), this);
    form->addRow(ftime_check);

    auto* hint = new QLabel(QStringLiteral("日付・時刻を変えずにこれだけチェックすると、"
                                           "作成日時を今の撮影日時に合わせるだけにできます。"),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#888;"));
    form->addRow(hint);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    connect(date_check, &QCheckBox::toggled, date_edit, &QWidget::setEnabled);
    connect(time_check, &QCheckBox::toggled, time_edit, &QWidget::setEnabled);
    // A time of day shared by several photos is rarely meant; one photo gets both.
    date_check->setChecked(true);
    time_check->setChecked(count == 1);
    ftime_check->setChecked(true);
    // These two lines are needed for an unchecked start. With count 3, time_check stays false and
    // emits no toggled signal. Without the explicit call, time_edit would stay enabled.
    date_edit->setEnabled(date_check->isChecked());
    time_edit->setEnabled(time_check->isChecked());
}

DateTimeChoice DateTimeDialog::values() const {
    return {date_check->isChecked(),  date_edit->date(),
            time_check->isChecked(),  time_edit->time(),
            ftime_check->isChecked(), blackboard_check && blackboard_check->isChecked()};
}

void DateTimeDialog::set_blackboard_photos(const QStringList& paths) {
    // An empty list or a second call adds nothing, so the warning rows appear at most once.
    if (paths.isEmpty() || blackboard_note) {
        return;
    }
    blackboard_note = new QLabel(blackboard_date_warning(paths), this);
    // Plain text, so path characters are never read as markup.
    blackboard_note->setTextFormat(Qt::PlainText);
    blackboard_note->setWordWrap(true);
    blackboard_note->setStyleSheet(QStringLiteral("color:#c62828;"));
    blackboard_check = new QCheckBox(
        QStringLiteral("それでも小黒板の写真に撮影日時を書き込む(改ざん検知値が合わなくなります)"),
        this);
    blackboard_check->setChecked(false);
    // Above the buttons, below the hint.
    const int at = form_->rowCount() - 1;
    form_->insertRow(at, blackboard_note);
    form_->insertRow(at + 1, blackboard_check);
}

}  // namespace renamer
