/*
 * Builds a dialog that asks for a name through an editable combo box prefilled with the given
 * history, next to a tick box for keeping that name. After the dialog closes, the caller reads
 * name() and keep(). Pressing Enter in the combo's line edit accepts the dialog just as OK does.
 */
#include "renamer/name_input_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace renamer {

NameInputDialog::NameInputDialog(const QString& title, const QString& prompt,
                                 const QStringList& history, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("%1 - カナミル").arg(title));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto* row = new QHBoxLayout();
    combo = new QComboBox(this);
    combo->setEditable(true);
    // NoInsert stops Enter from adding the typed text as a new item, so the drop-down holds only
    // the history passed in.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The blank first item lets the user pick an empty entry from the drop-down; setEditText then
    // shows the given text without selecting any history item.
    combo->addItem(QString());
    combo->addItems(history);
    combo->setEditText(text);
    combo->setToolTip(QStringLiteral("▼ から前に登録した名前を選べます。手入力も可能です"));
    row->addWidget(combo, 1);
    keep_box = new QCheckBox(QStringLiteral("履歴に登録"), this);
    keep_box->setToolTip(
        QStringLiteral("チェックして OK すると、この名前が次回からプルダウンで選べます"));
    row->addWidget(keep_box);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(combo->lineEdit(), &QLineEdit::returnPressed, this, &QDialog::accept);
    // The prefilled text is selected so that typing replaces it at once.
    combo->lineEdit()->selectAll();
    combo->setFocus();
}

QString NameInputDialog::name() const {
    // For an editable combo, currentText is the line edit's text, so a hand-typed name counts as
    // well as a picked one; trimming drops blanks at both ends.
    return combo->currentText().trimmed();
}

bool NameInputDialog::keep() const {
    return keep_box->isChecked();
}

}  // namespace renamer
