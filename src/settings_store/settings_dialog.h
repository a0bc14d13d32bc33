#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <array>
#include <vector>

#include "settings_store/settings_keys.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace settings_store {

class Settings;

// Names and notes of the picture qualities, in the order of PX_CHOICES.
inline constexpr std::array<const char*, PX_CHOICES.size()> PX_LABELS{"超軽量版", "通常印刷用",
                                                                      "詳細版", "超詳細版"};
inline constexpr std::array<const char*, PX_CHOICES.size()> PX_NOTES{
    "とにかく軽くしたいとき。メールで送るとき向け（写真50枚で約 0.2MB）",
    "ふつうに印刷するならこれで十分です（写真50枚で約 1.7MB）",
    "拡大して見ることがあるとき（写真50枚で約 6MB）",
    "1枚帳票を大きく印刷するとき。これ以上は紙の上で変わりません（写真50枚で約 20MB）",
};

// The moment every date sample shows: 24 July 2026, 11:25:00.
inline const QDateTime SAMPLE_DATETIME{QDate(2026, 7, 24), QTime(11, 25, 0)};

// The form kinds of the template to offer as the default form; 2 and 3 when the
// template cannot be read or offers none.
std::vector<int> offered_kinds(const QString& template_path);

// The photobook settings: paste method and quality, output folder and
// whether a PDF comes with the workbook, capture-date writing,
// duplicate numbers in captions and the default form. Stores only on OK.
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SettingsDialog(Settings& settings, QWidget* parent = nullptr);

    Settings& s;

    QButtonGroup* mode_group = nullptr;
    QRadioButton* rb_link = nullptr;
    QRadioButton* rb_embed = nullptr;
    QLabel* px_label = nullptr;
    QComboBox* px_combo = nullptr;
    QLabel* px_note = nullptr;

    QButtonGroup* output_group = nullptr;
    QRadioButton* rb_sibling = nullptr;
    QRadioButton* rb_inside = nullptr;
    QRadioButton* rb_ask = nullptr;
    QCheckBox* make_pdf_check = nullptr;

    QComboBox* prefix_combo = nullptr;
    QComboBox* date_combo = nullptr;
    QComboBox* time_combo = nullptr;
    QLabel* date_sample = nullptr;

    QCheckBox* strip_dup_check = nullptr;
    QLabel* strip_dup_sample = nullptr;
    QCheckBox* blackboard_caption_check = nullptr;
    QComboBox* blackboard_field_combo = nullptr;

    QComboBox* kind_combo = nullptr;
    QLabel* path_label = nullptr;

    // The prefix as chosen from the list, or exactly as typed.
    QString chosen_prefix() const;

  public Q_SLOTS:
    void accept() override;

  private Q_SLOTS:
    void _update_px_enabled();
    void _update_px_note();
    void _update_date_sample();
    void _update_strip_dup_sample();

  private:
    QWidget* _make_image_group();
    QWidget* _make_output_group();
    QWidget* _make_date_group();
    QWidget* _make_file_name_group();
    QWidget* _make_kind_group();
    void _load();
};

}  // namespace settings_store
