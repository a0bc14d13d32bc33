#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "core/blackboard.h"

// The electronic delivery folder (PHOTO): what the user chose for it and what it holds.
namespace delivery {

// The edition of the photo standard the record names, and earlier ones for clients that
// still ask for them.
inline constexpr const char* DEFAULT_STANDARD = "土木202303-01";
inline constexpr std::array<const char*, 2> STANDARDS{"土木202303-01", "土木201603-01"};

inline constexpr const char* DEFAULT_MAJOR_CLASS = "工事";
// 写真-大分類.
inline constexpr std::array<const char*, 7> MAJOR_CLASSES{"工事", "測量", "調査",  "地質",
                                                          "広報", "設計", "その他"};
// 写真区分 of construction photos (大分類 工事).
inline constexpr std::array<const char*, 9> PHOTO_CLASSES{
    "着手前及び完成写真", "施工状況写真", "安全管理写真", "使用材料写真", "品質管理写真",
    "出来形管理写真",     "災害写真",     "事故写真",     "その他"};

// The classes a folder row gives its photos.
struct RowClasses {
    QString major_class = QString::fromUtf8(DEFAULT_MAJOR_CLASS);  // 写真-大分類
    QString photo_class;                                           // 写真区分
    QString work_type;                                             // 工種
    QString work_kind;                                             // 種別
    QString work_detail;                                           // 細別

    bool operator==(const RowClasses&) const = default;
};

// The classes of a folder nobody has set: 工事, and a 写真区分 when the folder is named
// exactly like one, or like one after an ordering number ("01_施工状況写真").
RowClasses default_classes(const QString& folder);

// What the user typed for one photo; absent fields fall to the blackboard, the row and
// the defaults.
struct PhotoEdits {
    std::optional<QString> title;  // 写真タイトル
    std::optional<QString> spot;   // 撮影箇所
    // 撮影年月日 typed as CCYY-MM-DD, for a photo whose capture date is missing or wrong.
    std::optional<QString> date;
    std::optional<bool> representative;    // 代表写真
    std::optional<bool> frequency;         // 提出頻度写真
    std::optional<QString> control_value;  // 施工管理値
    std::optional<QString> remarks;        // 請負者説明文

    bool empty() const {
        return !title && !spot && !date && !representative && !frequency && !control_value &&
               !remarks;
    }
    bool operator==(const PhotoEdits&) const = default;
};

// Everything of the delivery that a project keeps: per folder its classes (only those set
// by the user), per photo path its edits, and the choices of the export.
struct DeliveryInputs {
    QHash<QString, RowClasses> rows;
    QHash<QString, PhotoEdits> photos;
    QString standard = QString::fromUtf8(DEFAULT_STANDARD);  // 適用要領基準
    QString dtd_file;    // an official DTD to copy in place of the program's own
    QString target_dir;  // where the last delivery was made

    bool empty() const {
        return rows.isEmpty() && photos.isEmpty() &&
               standard == QString::fromUtf8(DEFAULT_STANDARD) && dtd_file.isEmpty() &&
               target_dir.isEmpty();
    }
    bool operator==(const DeliveryInputs&) const = default;
};

// One photo as a delivery takes it, in book order.
struct SourcePhoto {
    QString path;
    std::optional<QString> caption;  // the book's caption, as the photo list keeps it
    PhotoEdits edits;
    // The photo's electronic blackboard, when it has one.
    std::optional<photobook_core::BlackboardData> blackboard;
};

// One folder row as a delivery takes it: only rows that make a sheet, only used photos.
struct SourceRow {
    QString folder;
    QString minor;  // the row's subtitle
    bool with_minor = true;
    bool with_caption = true;
    bool strip_dup = true;
    RowClasses classes;
    std::vector<SourcePhoto> photos;
};

// One 写真情報 of the record.
struct PhotoRecord {
    int serial = 0;
    QString source_path;
    QString folder;         // the source's folder name, for messages
    QString file_name;      // P0000001.JPG
    QString japanese_name;  // the source's file name, when Shift_JIS can hold it
    QString major_class;
    QString photo_class;
    QString work_type;
    QString work_kind;
    QString work_detail;
    QString title;
    QString spot;
    QString date;  // CCYY-MM-DD; empty when there is none
    bool representative = false;
    bool frequency = false;
    QString control_value;
    QString remarks;
    qint64 size = 0;
    bool has_blackboard = false;
};

enum class Severity { error, warning };

// One finding of the checks, with where it is.
struct Problem {
    Severity severity = Severity::error;
    QString folder;  // empty when it concerns the whole delivery
    QString photo;
    QString field;
    QString text;

    // "フォルダ「A」 写真「b.jpg」 写真タイトル: text".
    QString line() const;
};

// What a delivery would write, and what stands in its way.
struct DeliveryPlan {
    std::vector<PhotoRecord> records;
    std::vector<Problem> problems;
    qint64 total_bytes = 0;
    int blackboard_photos = 0;
    QString standard = QString::fromUtf8(DEFAULT_STANDARD);

    bool has_errors() const;
    int error_count() const;
};

}  // namespace delivery
