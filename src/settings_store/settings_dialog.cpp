/*
 * A modal settings dialog over one Settings object. The constructor builds five group boxes and a
 * label naming the settings file, then _load fills every control from the getters. Only after that
 * are the preview signals connected, and _load calls each update function once by hand. accept
 * writes every control's choice through the setters inside one Batch, then calls save once, shows
 * any failure in a box, and closes either way. The reference to Settings is kept in s, so that
 * object must outlive the dialog.
 */
#include "settings_store/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/error.h"
#include "core/blackboard_fields.h"
#include "core/build_types.h"
#include "core/date_format.h"
#include "core/photos.h"
#include "core/template_layout.h"
#include "settings_store/settings.h"

namespace settings_store {

namespace {

// Quality rows sit under their radio button, indented like its text.
constexpr int INDENT_PX = 22;

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

QLabel* note_label(const QString& text, const char* style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(style));
    label->setWordWrap(true);
    return label;
}

// Selects the item whose data equals `value`, else the first item.
void select_data(QComboBox* combo, const QVariant& value) {
    // findData gives -1 when no item carries the value, as for a hand-edited value; the first item
    // is then selected.
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

// Any exception from reading the template, and an empty result, fall back to kinds 2 and 3, so the
// kind combo is never empty.
std::vector<int> offered_kinds(const QString& template_path) {
    std::vector<int> kinds;
    try {
        kinds = photobook_core::available_kinds(template_path);
    } catch (...) {
        // An unreadable template still leaves the two common forms to choose from.
        kinds.clear();
    }
    if (kinds.empty()) {
        kinds = {2, 3};
    }
    return kinds;
}

SettingsDialog::SettingsDialog(Settings& settings, QWidget* parent) : QDialog(parent), s(settings) {
    setWindowTitle(QStringLiteral("設定"));
    setMinimumWidth(620);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_make_image_group());
    layout->addWidget(_make_output_group());
    layout->addWidget(_make_date_group());
    layout->addWidget(_make_file_name_group());
    layout->addWidget(_make_kind_group());

    // The path is shown even when the file was not read, so the user sees which file the warnings
    // are about.
    QString where = QStringLiteral("設定の保存先: %1").arg(QDir::toNativeSeparators(s.file_path()));
    if (const QString source = s.read_only_source(); !source.isEmpty()) {
        where += QStringLiteral(
                     "\n(プログラムのフォルダの「%1」は書き込めないため、読み込みだけに使います)")
                     .arg(QDir::toNativeSeparators(source));
    }
    // path_label also notes the read-only program-folder file, if there is one, so the user sees
    // both where settings are read and where they are written.
    path_label = note_label(where, "color:#888;", this);
    path_label->setToolTip(
        QStringLiteral("設定はこのファイルに入ります。exe と一緒にコピーすれば、"
                       "別のパソコンでも同じ設定で使えます"));
    // Selectable so the path can be copied.
    path_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path_label);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);

    // Runs before the connects below, so filling the controls does not trigger the previews one by
    // one.
    _load();

    connect(rb_embed, &QRadioButton::toggled, this, &SettingsDialog::_update_px_enabled);
    connect(rb_embed, &QRadioButton::toggled, this, &SettingsDialog::_update_px_note);
    connect(px_combo, &QComboBox::currentIndexChanged, this, &SettingsDialog::_update_px_note);
    connect(prefix_combo, &QComboBox::editTextChanged, this, &SettingsDialog::_update_date_sample);
    connect(date_combo, &QComboBox::currentIndexChanged, this,
            &SettingsDialog::_update_date_sample);
    connect(time_combo, &QComboBox::currentIndexChanged, this,
            &SettingsDialog::_update_date_sample);
    connect(strip_dup_check, &QCheckBox::toggled, this, &SettingsDialog::_update_strip_dup_sample);
}

QWidget* SettingsDialog::_make_image_group() {
    auto* box = new QGroupBox(QStringLiteral("写真貼り付け方法"), this);
    auto* v = new QVBoxLayout(box);
    rb_link = new QRadioButton(QStringLiteral("リンク貼り付け"), box);
    rb_embed = new QRadioButton(QStringLiteral("シート内にデータを貼り付け"), box);
    // An exclusive group keeps exactly one mode checked; the ids 0 and 1 are not read elsewhere in
    // this file, and accept reads the buttons directly.
    mode_group = new QButtonGroup(this);
    mode_group->setExclusive(true);
    mode_group->addButton(rb_link, 0);
    mode_group->addButton(rb_embed, 1);
    v->addWidget(rb_link);
    v->addWidget(rb_embed);

    auto* quality_row = new QHBoxLayout;
    quality_row->addSpacing(INDENT_PX);
    px_label = new QLabel(QStringLiteral("画質:"), box);
    px_combo = new QComboBox(box);
    // PX_CHOICES and PX_LABELS are indexed together, so PX_LABELS must be at least as long. The
    // pixel count is the item data that select_data and accept use.
    for (std::size_t i = 0; i < PX_CHOICES.size(); ++i) {
        px_combo->addItem(
            QStringLiteral("%1px （%2）").arg(QString::number(PX_CHOICES[i]), utf8(PX_LABELS[i])),
            PX_CHOICES[i]);
    }
    quality_row->addWidget(px_label);
    quality_row->addWidget(px_combo);
    quality_row->addStretch();
    v->addLayout(quality_row);

    auto* note_row = new QHBoxLayout;
    note_row->addSpacing(INDENT_PX);
    // Starts empty; _update_px_note fills it.
    px_note = note_label(QString(), "color:#888;", box);
    note_row->addWidget(px_note, 1);
    v->addLayout(note_row);
    return box;
}

QWidget* SettingsDialog::_make_output_group() {
    auto* box = new QGroupBox(QStringLiteral("写真帳の保存先"), this);
    auto* v = new QVBoxLayout(box);
    rb_sibling = new QRadioButton(
        QStringLiteral("親フォルダと同じ階層の「Excel」フォルダに入れる(自動)"), box);
    rb_inside = new QRadioButton(QStringLiteral("親フォルダの中に入れる"), box);
    rb_ask = new QRadioButton(QStringLiteral("毎回ダイアログで保存先を選ぶ"), box);
    output_group = new QButtonGroup(this);
    output_group->setExclusive(true);
    output_group->addButton(rb_sibling, 0);
    output_group->addButton(rb_inside, 1);
    output_group->addButton(rb_ask, 2);
    v->addWidget(rb_sibling);
    v->addWidget(rb_inside);
    v->addWidget(rb_ask);
    auto* note =
        new QLabel(QStringLiteral("ファイル名は「<親フォルダ名>_写真帳.xlsx」になります。"), box);
    // Plain text, so "<親フォルダ名>" is shown as written rather than taken as a markup tag.
    note->setTextFormat(Qt::PlainText);
    note->setStyleSheet(QStringLiteral("color:#666;"));
    v->addWidget(note);
    make_pdf_check = new QCheckBox(QStringLiteral("PDF も作る"), box);
    make_pdf_check->setToolTip(
        QStringLiteral("写真帳と同じフォルダに、同じ名前の PDF（印刷したときの姿）も作ります。\n"
                       "Excel がないパソコンでも見られ、そのまま配れます"));
    v->addWidget(make_pdf_check);
    return box;
}

QWidget* SettingsDialog::_make_date_group() {
    auto* box = new QGroupBox(QStringLiteral("撮影日時の書き方"), this);
    auto* v = new QVBoxLayout(box);
    v->addWidget(note_label(
        QStringLiteral("「日時」にチェックを入れたフォルダに書く、撮影日時の形を決めます。"),
        "color:#666;", box));

    auto* prefix_row = new QHBoxLayout;
    prefix_row->addWidget(new QLabel(QStringLiteral("頭に付ける言葉:"), box));
    prefix_combo = new QComboBox(box);
    // Editable so any prefix can be typed. NoInsert keeps typed text out of the item list;
    // chosen_prefix tells typed text from a chosen item.
    prefix_combo->setEditable(true);
    prefix_combo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* prefix : photobook_core::DATE_PREFIXES) {
        const QString text = utf8(prefix);
        // An empty prefix is shown as a label but keeps "" as its data, which is what gets stored.
        prefix_combo->addItem(text.isEmpty() ? QStringLiteral("(付けない)") : text, text);
    }
    prefix_combo->setToolTip(
        QStringLiteral("「撮影日：」などを日時の頭に付けます。付けないときは「(付けない)」を"
                       "選んでください。手入力もできます"));
    prefix_row->addWidget(prefix_combo, 1);
    v->addLayout(prefix_row);

    auto* style_row = new QHBoxLayout;
    style_row->addWidget(new QLabel(QStringLiteral("日付:"), box));
    date_combo = new QComboBox(box);
    for (const photobook_core::StyleSample& style : photobook_core::DATE_STYLES) {
        // The sample is shown, and the key is the data that select_data and accept use.
        date_combo->addItem(utf8(style.sample), utf8(style.key));
    }
    style_row->addWidget(date_combo, 1);
    style_row->addSpacing(12);
    style_row->addWidget(new QLabel(QStringLiteral("時刻:"), box));
    time_combo = new QComboBox(box);
    for (const photobook_core::StyleSample& style : photobook_core::TIME_STYLES) {
        time_combo->addItem(utf8(style.sample), utf8(style.key));
    }
    style_row->addWidget(time_combo, 1);
    v->addLayout(style_row);

    auto* sample_row = new QHBoxLayout;
    sample_row->addWidget(new QLabel(QStringLiteral("例:"), box));
    date_sample = new QLabel(box);
    date_sample->setTextFormat(Qt::PlainText);
    date_sample->setStyleSheet(QStringLiteral("color:#2e7d32; font-weight:bold;"));
    sample_row->addWidget(date_sample, 1);
    v->addLayout(sample_row);
    return box;
}

QWidget* SettingsDialog::_make_file_name_group() {
    auto* box = new QGroupBox(QStringLiteral("ファイル名"), this);
    auto* v = new QVBoxLayout(box);
    strip_dup_check = new QCheckBox(QStringLiteral("同じ名前が重なったときの枝番を書かない"), box);
    strip_dup_check->setToolTip(
        QStringLiteral("リネームで名前が重なると、実際のファイル名には枝番が付きます。\n"
                       "写真帳では同じ被写体の2枚目・3枚目という意味なので、\n"
                       "ふつうは書きません(チェックを入れたまま)"));
    v->addWidget(strip_dup_check);
    strip_dup_sample = note_label(QString(), "color:#888;", box);
    strip_dup_sample->setTextFormat(Qt::PlainText);
    v->addWidget(strip_dup_sample);

    auto* blackboard_row = new QHBoxLayout;
    blackboard_caption_check = new QCheckBox(QStringLiteral("写真名に小黒板の内容を使う"), box);
    blackboard_caption_check->setToolTip(
        QStringLiteral("電子小黒板のデータがある写真は、ファイル名の代わりに小黒板の項目を"
                       "写真名にします。\n小黒板のない写真と、写真名を自分で変えた写真は"
                       "今までどおりです"));
    blackboard_row->addWidget(blackboard_caption_check);
    blackboard_field_combo = new QComboBox(box);
    for (const photobook_core::BlackboardCaptionField& field :
         photobook_core::BLACKBOARD_CAPTION_FIELDS) {
        blackboard_field_combo->addItem(utf8(field.label), utf8(field.key));
    }
    blackboard_field_combo->setToolTip(QStringLiteral("写真名にする小黒板の項目"));
    blackboard_row->addWidget(blackboard_field_combo);
    blackboard_row->addStretch(1);
    v->addLayout(blackboard_row);
    // The field combo is usable only while the caption check is on; _load sets the starting state
    // because this signal only fires on change.
    connect(blackboard_caption_check, &QCheckBox::toggled, blackboard_field_combo,
            &QWidget::setEnabled);
    return box;
}

QWidget* SettingsDialog::_make_kind_group() {
    auto* box = new QGroupBox(QStringLiteral("帳票"), this);
    auto* row = new QHBoxLayout(box);
    row->addWidget(new QLabel(QStringLiteral("既定の帳票:"), box));
    kind_combo = new QComboBox(box);
    row->addWidget(kind_combo);
    row->addStretch();
    return box;
}

void SettingsDialog::_load() {
    // image_mode only returns link or embed, so anything but embed checks the link button.
    const bool embed = s.image_mode() == utf8(photobook_core::IMAGE_MODE_EMBED);
    (embed ? rb_embed : rb_link)->setChecked(true);
    select_data(px_combo, s.max_px());

    const QString output = s.output_mode();
    // output_mode has already mapped unknown text to sibling, so the last branch covers it.
    if (output == utf8(Settings::OUTPUT_INSIDE)) {
        rb_inside->setChecked(true);
    } else if (output == utf8(Settings::OUTPUT_ASK)) {
        rb_ask->setChecked(true);
    } else {
        rb_sibling->setChecked(true);
    }

    // Index 0 is set first so chosen_prefix has an item to compare against. setEditText only
    // replaces the visible text; the index stays 0.
    prefix_combo->setCurrentIndex(0);
    prefix_combo->setEditText(s.date_prefix());
    select_data(date_combo, s.date_style());
    select_data(time_combo, s.time_style());

    make_pdf_check->setChecked(s.make_pdf());
    strip_dup_check->setChecked(s.strip_dup());
    blackboard_caption_check->setChecked(s.blackboard_caption());
    select_data(blackboard_field_combo, s.blackboard_caption_field());
    blackboard_field_combo->setEnabled(blackboard_caption_check->isChecked());

    // Filled here rather than in _make_kind_group, since the offered kinds depend on the template
    // Settings points to.
    for (int kind : offered_kinds(s.template_path())) {
        kind_combo->addItem(photobook_core::kind_label(kind), kind);
    }
    select_data(kind_combo, s.default_kind());

    // Called by hand, because the signals that would call them are connected only after _load.
    _update_px_enabled();
    _update_px_note();
    _update_date_sample();
    _update_strip_dup_sample();
}

void SettingsDialog::_update_px_enabled() {
    const bool embed = rb_embed->isChecked();
    px_label->setEnabled(embed);
    px_combo->setEnabled(embed);
    px_note->setEnabled(embed);
}

void SettingsDialog::_update_px_note() {
    if (!rb_embed->isChecked()) {
        px_note->setText(
            QStringLiteral("リンク貼り付けは元の写真をそのまま使うので、画質は選べません"));
        return;
    }
    const int index = px_combo->currentIndex();
    // Guards the index against PX_NOTES: it is -1 when the combo is empty, and PX_NOTES may be
    // shorter than the item list.
    const bool known = index >= 0 && index < static_cast<int>(PX_NOTES.size());
    px_note->setText(known ? utf8(PX_NOTES[static_cast<std::size_t>(index)]) : QString());
}

QString SettingsDialog::chosen_prefix() const {
    const int index = prefix_combo->currentIndex();
    // Example: choosing the "(付けない)" item makes the text equal that item's text, so its data "" is
    // returned. Typing "撮影：" leaves the index at 0 with a different text, so the typed text is
    // returned.
    if (index >= 0 && prefix_combo->currentText() == prefix_combo->itemText(index)) {
        return prefix_combo->itemData(index).toString();
    }
    return prefix_combo->currentText();
}

void SettingsDialog::_update_date_sample() {
    // Built from the controls, not from Settings, so the sample shows unsaved choices.
    const photobook_core::DateFormat format{chosen_prefix(), date_combo->currentData().toString(),
                                            time_combo->currentData().toString()};
    date_sample->setText(format.format(SAMPLE_DATETIME));
}

void SettingsDialog::_update_strip_dup_sample() {
    const QString files = QStringLiteral("例) 測点No1.jpg／測点No1_2.jpg／測点No1_3.jpg\n　　");
    // Text changes with the check box only; the file names in the example are fixed.
    strip_dup_sample->setText(
        files + (strip_dup_check->isChecked()
                     ? QStringLiteral("→ どれも「測点No1」と書きます")
                     : QStringLiteral(
                           "→「測点No1」「測点No1_2」「測点No1_3」と、ファイル名のまま書きます")));
}

void SettingsDialog::accept() {
    {
        // One write of the file for all the keys, whose failure is told here.
        const Settings::Batch batch(s);
        s.set_image_mode(utf8(rb_embed->isChecked() ? photobook_core::IMAGE_MODE_EMBED
                                                    : photobook_core::IMAGE_MODE_LINK));
        const QVariant px = px_combo->currentData();
        // Empty item data, as when nothing is selected, falls back to the default instead of
        // storing an invalid value.
        s.set_max_px(px.isValid() ? px.toInt() : photobook_core::DEFAULT_MAX_PX);

        if (rb_inside->isChecked()) {
            s.set_output_mode(utf8(Settings::OUTPUT_INSIDE));
        } else if (rb_ask->isChecked()) {
            s.set_output_mode(utf8(Settings::OUTPUT_ASK));
        } else {
            s.set_output_mode(utf8(Settings::OUTPUT_SIBLING));
        }

        s.set_make_pdf(make_pdf_check->isChecked());

        // chosen_prefix may give "", and set_date_prefix stores it as empty text, not as a missing
        // key.
        s.set_date_prefix(chosen_prefix());
        const QVariant date = date_combo->currentData();
        s.set_date_style(date.isValid() ? date.toString()
                                        : utf8(photobook_core::DEFAULT_DATE_STYLE));
        const QVariant time = time_combo->currentData();
        s.set_time_style(time.isValid() ? time.toString()
                                        : utf8(photobook_core::DEFAULT_TIME_STYLE));

        s.set_strip_dup(strip_dup_check->isChecked());
        s.set_blackboard_caption(blackboard_caption_check->isChecked());
        const QVariant field = blackboard_field_combo->currentData();
        s.set_blackboard_caption_field(
            field.isValid() ? field.toString()
                            : utf8(photobook_core::DEFAULT_BLACKBOARD_CAPTION_FIELD));
        const QVariant kind = kind_combo->currentData();
        // The same fallback applies here, so a kind combo with no selection still stores a kind.
        s.set_default_kind(kind.isValid() ? kind.toInt() : photobook_core::DEFAULT_KIND);
    }
    try {
        // Called after the Batch has ended, so this one save writes every key set above.
        s.save();
    } catch (const base::Error& error) {
        // The choices stay in effect for this run; a later save writes them.
        QMessageBox::critical(this, QStringLiteral("設定"), error.message());
    }

    // Closes even after a failed save, since the choices already apply to this run.
    QDialog::accept();
}

}  // namespace settings_store
