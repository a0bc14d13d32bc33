/*
 * Provides the dialogs the rename tab uses to set names in bulk, together with the functions that
 * turn their values into stems. SequentialDialog and DupSettingsDialog rebuild a green example
 * label whenever an input changes, calling the same sequential_stem and dup_suffix whose output
 * the example shows. ReplaceDialog gathers either a whole new name or a find and replace pair,
 * plus a prefix and suffix, which replaced_stem applies to a target's current stem. Each values()
 * reads the widgets when it is called, so it reflects whatever they hold at that moment.
 */
#include "renamer/naming_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "renamer/commit_names.h"
#include "settings_store/rename_keys.h"

namespace renamer {

namespace {

// This is the OK and Cancel row wired to accept and reject, so the dialog's result tells which
// button was pressed.
QDialogButtonBox* ok_cancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The combo is editable and starts blank: the empty first item is selected and the edit text is
// cleared, so nothing is prefilled, and NoInsert stops Enter from adding typed text to the list.
QComboBox* word_combo(QWidget* parent, const QStringList& entries) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItem(QString());
    combo->addItems(entries);
    combo->setCurrentIndex(0);
    combo->setEditText(QString());
    return combo;
}

}  // namespace

QString sequential_stem(const QString& base, int number, int pad) {
    // arg with field width pad and fill '0' pads to at least pad digits without cutting longer
    // numbers: base "A", number 7 and pad 3 give "A007", while number 1234 with pad 3 gives
    // "A1234".
    return base + QStringLiteral("%1").arg(number, pad, 10, QLatin1Char('0'));
}

SequentialDialog::SequentialDialog(int count, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("連番で設定"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("対象: %1 件").arg(count), this));
    base_edit = new QLineEdit(this);
    base_edit->setPlaceholderText(QStringLiteral("(空欄なら 1, 2, 3 … になります)"));
    form->addRow(QStringLiteral("ベース名"), base_edit);
    start_spin = new QSpinBox(this);
    // The inputs are bounded here: the start number runs from 0 to 999999 and the padding from 1
    // to 6 digits.
    start_spin->setRange(0, 999999);
    start_spin->setValue(1);
    form->addRow(QStringLiteral("開始番号"), start_spin);
    pad_spin = new QSpinBox(this);
    pad_spin->setRange(1, 6);
    pad_spin->setValue(1);
    form->addRow(QStringLiteral("桁数(ゼロ埋め)"), pad_spin);
    example = new QLabel(this);
    example->setStyleSheet(QStringLiteral("color:#0a0;"));
    form->addRow(QStringLiteral("例"), example);
    form->addRow(ok_cancel(this));
    connect(base_edit, &QLineEdit::textChanged, this, &SequentialDialog::_update_example);
    connect(start_spin, &QSpinBox::valueChanged, this, &SequentialDialog::_update_example);
    connect(pad_spin, &QSpinBox::valueChanged, this, &SequentialDialog::_update_example);
    // This call fills the example once, so it shows before any input changes.
    _update_example();
    base_edit->setFocus();
}

void SequentialDialog::_update_example() {
    // The example uses the start number and a fixed .jpg extension: base "A", start 1 and pad 2
    // show "A01.jpg".
    example->setText(sequential_stem(base_edit->text(), start_spin->value(), pad_spin->value()) +
                     QStringLiteral(".jpg"));
}

SequentialDialog::Values SequentialDialog::values() const {
    return {base_edit->text(), start_spin->value(), pad_spin->value()};
}

ReplaceDialog::ReplaceDialog(int count, const QStringList& words, const QStringList& history,
                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("一括変換(条件指定)"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("対象: %1 件").arg(count), this));
    auto* hint = new QLabel(
        QStringLiteral("「ファイル名変更」に入れた名前で、ファイル名をまるごと付け替えます。\n"
                       "名前の一部だけ直したいときは、下の検索文字・置換文字を使います。\n"
                       "▼ から履歴・登録ワードを選べます。手入力も可能です。"),
        this);
    hint->setStyleSheet(QStringLiteral("color:#888;"));
    form->addRow(hint);

    // History comes first and the registered words not already in it follow, so a word found in
    // both appears once, in its history position.
    QStringList name_entries = history;
    for (const QString& word : words) {
        if (!history.contains(word)) {
            name_entries.append(word);
        }
    }
    name_combo = word_combo(this, name_entries);
    name_combo->setToolTip(
        QStringLiteral("ここに入れた名前で、ファイル名をまるごと付け替えます(検索文字は不要です)"));
    keep_box = new QCheckBox(QStringLiteral("履歴に登録"), this);
    keep_box->setToolTip(
        QStringLiteral("チェックして OK すると、この名前が次回からプルダウンで選べます"));
    auto* name_row = new QHBoxLayout();
    name_row->addWidget(name_combo, 1);
    name_row->addWidget(keep_box);
    form->addRow(QStringLiteral("ファイル名変更"), name_row);
    find_combo = word_combo(this, words);
    form->addRow(QStringLiteral("検索文字"), find_combo);
    repl_combo = word_combo(this, words);
    form->addRow(QStringLiteral("置換文字"), repl_combo);
    prefix_edit = new QLineEdit(this);
    form->addRow(QStringLiteral("先頭に追加"), prefix_edit);
    suffix_edit = new QLineEdit(this);
    form->addRow(QStringLiteral("末尾に追加"), suffix_edit);
    form->addRow(ok_cancel(this));
    // Enter in the new-name field accepts the dialog directly.
    connect(name_combo->lineEdit(), &QLineEdit::returnPressed, this, &QDialog::accept);
    name_combo->setFocus();
}

ReplaceDialog::Values ReplaceDialog::values() const {
    // Only the new name is trimmed; the find, replace, prefix and suffix texts keep their blanks
    // as typed.
    return {name_combo->currentText().trimmed(), keep_box->isChecked(), find_combo->currentText(),
            repl_combo->currentText(),           prefix_edit->text(),   suffix_edit->text()};
}

// A given new name replaces the current stem before find and replace run on it. When there is no
// find text, a non-empty replace text becomes the whole stem, but only if no new name was given.
// For example, current "IMG_1", find "IMG_", replace "P" and prefix "x" give "xP1", while new name
// "B", empty find and replace "C" give "B".
QString replaced_stem(const ReplaceDialog::Values& v, const QString& current) {
    QString stem = v.newname.isEmpty() ? current : v.newname;
    if (!v.find.isEmpty()) {
        // Every occurrence is replaced, with letter case compared exactly.
        stem.replace(v.find, v.repl, Qt::CaseSensitive);
    } else if (!v.repl.isEmpty() && v.newname.isEmpty()) {
        stem = v.repl;
    }
    return v.prefix + stem + v.suffix;
}

DupSettingsDialog::DupSettingsDialog(const QString& style, int start, const QStringList& words,
                                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("設定"));
    resize(420, 480);
    auto* form = new QFormLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("同じ名前のファイルができたとき、2件目以降に付ける連番の書式を選びます。"),
        this);
    intro->setWordWrap(true);
    form->addRow(intro);
    style_combo = new QComboBox(this);
    // Each item shows a style's label and carries its key as data. findData picks the saved style,
    // and an unknown key, for which findData returns -1, falls back to the first item through
    // max(0, …).
    for (const settings_store::DupStyle& s : settings_store::DUP_STYLES) {
        style_combo->addItem(QString::fromUtf8(s.label), QString::fromUtf8(s.key));
    }
    style_combo->setCurrentIndex(std::max(0, style_combo->findData(style)));
    form->addRow(QStringLiteral("連番の書式"), style_combo);
    start_spin = new QSpinBox(this);
    start_spin->setRange(1, 99);
    // A saved start number outside 1 to 99 is clamped into the spin box's range, so 0 becomes 1.
    start_spin->setValue(std::clamp(start, 1, 99));
    form->addRow(QStringLiteral("開始番号"), start_spin);
    example = new QLabel(this);
    example->setStyleSheet(QStringLiteral("color:#0a0;"));
    form->addRow(QStringLiteral("例"), example);
    auto* hint = new QLabel(QStringLiteral("よく使うワードを1行に1つ登録します。\n"
                                           "「一括変換」のプルダウンに表示されます。"),
                            this);
    hint->setStyleSheet(QStringLiteral("color:#888;"));
    hint->setWordWrap(true);
    form->addRow(hint);
    words_edit = new QPlainTextEdit(this);
    words_edit->setPlaceholderText(QStringLiteral("例:\n測点No\n安全対策\n車両駐車状況"));
    // The registered words are shown one per line, the same layout that values() splits apart
    // again.
    words_edit->setPlainText(words.join(u'\n'));
    form->addRow(QStringLiteral("登録ワード"), words_edit);
    form->addRow(ok_cancel(this));
    connect(style_combo, &QComboBox::currentIndexChanged, this,
            &DupSettingsDialog::_update_example);
    connect(start_spin, &QSpinBox::valueChanged, this, &DupSettingsDialog::_update_example);
    _update_example();
}

void DupSettingsDialog::_update_example() {
    const QString style = style_combo->currentData().toString();
    const int n = start_spin->value();
    // The first name has no suffix and the next two carry dup_suffix of start and start + 1,
    // showing how later copies of the same name would be named.
    example->setText(QStringLiteral("測点No1.jpg, 測点No1%1.jpg, 測点No1%2.jpg")
                         .arg(dup_suffix(style, n), dup_suffix(style, n + 1)));
}

DupSettingsDialog::Values DupSettingsDialog::values() const {
    QStringList list;
    // Lines are trimmed, blank lines dropped and repeats kept once, in first-seen order: "a\n
    // a\n\nb" gives a, b.
    for (const QString& line : words_edit->toPlainText().split(u'\n')) {
        const QString word = line.trimmed();
        if (!word.isEmpty() && !list.contains(word)) {
            list.append(word);
        }
    }
    return {style_combo->currentData().toString(), start_spin->value(), list};
}

}  // namespace renamer
