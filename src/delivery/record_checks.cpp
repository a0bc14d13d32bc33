/*
 * Validates records before a delivery, collecting every finding as a Problem rather than stopping
 * at the first. check_record runs each text field through check_text, which looks first for
 * characters Shift_JIS cannot hold and then for byte lengths against the usual and hard limits,
 * and afterwards checks the class lists, the 写真区分 that 工事 needs and the date's form.
 * check_delivery_text applies the same character and length rules to a delivery-wide text.
 * Problem::line formats a finding for the user, and DeliveryPlan counts only errors, so warnings
 * never count toward has_errors.
 */
#include "delivery/record_checks.h"

#include <QDate>

#include "base/path_text.h"
#include "delivery/sjis_text.h"

namespace delivery {

namespace {

// value points into the record being checked and is used only while check_record runs.
struct Field {
    const char* name;
    const QString* value;
    bool required;
};

// The auto parameter makes this a template, so any of the std::array lists of UTF-8 names can be
// searched.
bool in_list(const QString& value, const auto& list) {
    for (const char* item : list) {
        if (value == QString::fromUtf8(item)) {
            return true;
        }
    }
    return false;
}

QString joined(const auto& list) {
    QStringList items;
    for (const char* item : list) {
        items << QString::fromUtf8(item);
    }
    return items.join(QStringLiteral("、"));
}

// Characters and length of one text; appended to out.
void check_text(const QString& field, const QString& value, const QString& folder,
                const QString& photo, std::vector<Problem>& out) {
    const CharFinding finding = find_unencodable(value);
    // At most one finding per field: an unencodable character ends the check, and the length is
    // not measured.
    if (finding.fault != CharFault::none) {
        out.push_back({Severity::error, folder, photo, field, finding.message()});
        return;
    }
    const int bytes = sjis_length(value);
    // Example: 130 full-width characters are 260 bytes, over 254, so a warning; the message gives
    // 130 characters and a limit of 127. Past 2000 bytes the same text is an error instead.
    if (bytes > HARD_FIELD_BYTES) {
        out.push_back({Severity::error, folder, photo, field,
                       QStringLiteral("長すぎます（%1 文字）。全角 %2 文字までにしてください")
                           .arg(value.size())
                           .arg(USUAL_FIELD_BYTES / 2)});
    } else if (bytes > USUAL_FIELD_BYTES) {
        out.push_back({Severity::warning, folder, photo, field,
                       QStringLiteral("目安の長さ（全角 %1 文字）を超えています（%2 文字）")
                           .arg(USUAL_FIELD_BYTES / 2)
                           .arg(value.size())});
    }
}

}  // namespace

// Example: folder A, photo b.jpg, field 写真タイトル gives "フォルダ「A」 写真「b.jpg」 写真タイトル: text"; a warning
// starts with （注意）, and with no place at all only the mark and text remain.
QString Problem::line() const {
    QStringList parts;
    if (!folder.isEmpty()) {
        parts << QStringLiteral("フォルダ「%1」").arg(folder);
    }
    if (!photo.isEmpty()) {
        parts << QStringLiteral("写真「%1」").arg(photo);
    }
    QString head = parts.join(QLatin1Char(' '));
    if (!field.isEmpty()) {
        head += (head.isEmpty() ? QString() : QStringLiteral(" ")) + field;
    }
    const QString mark = severity == Severity::error ? QString() : QStringLiteral("（注意）");
    return head.isEmpty() ? mark + text : mark + head + QStringLiteral(": ") + text;
}

bool DeliveryPlan::has_errors() const {
    return error_count() > 0;
}

int DeliveryPlan::error_count() const {
    int n = 0;
    for (const Problem& p : problems) {
        n += p.severity == Severity::error ? 1 : 0;
    }
    return n;
}

std::vector<Problem> check_record(const PhotoRecord& record) {
    std::vector<Problem> out;
    // Photos are named by their source file name, not by the P0000001.JPG name they get in the
    // delivery.
    const QString photo = base::path_text::file_name(record.source_path);
    const Field fields[] = {
        {"写真-大分類", &record.major_class, true},
        {"写真区分", &record.photo_class, false},
        {"工種", &record.work_type, false},
        {"種別", &record.work_kind, false},
        {"細別", &record.work_detail, false},
        {"写真タイトル", &record.title, true},
        {"撮影箇所", &record.spot, false},
        {"撮影年月日", &record.date, true},
        {"施工管理値", &record.control_value, false},
        {"請負者説明文", &record.remarks, false},
    };
    for (const Field& field : fields) {
        const QString name = QString::fromUtf8(field.name);
        // An empty required field gives one error, the empty date with its own message; an empty
        // optional field is skipped without further checks.
        if (field.value->isEmpty()) {
            if (field.required) {
                const QString text = name == QStringLiteral("撮影年月日")
                                         ? QStringLiteral(
                                               "撮影日がわかりません（写真に撮影日時の記録がありま"
                                               "せん）。撮影年月日を入力してください")
                                         : QStringLiteral("入力されていません");
                out.push_back({Severity::error, record.folder, photo, name, text});
            }
            continue;
        }
        check_text(name, *field.value, record.folder, photo, out);
    }
    // An empty major class is not tested here, since the loop above already reported it as
    // missing.
    if (!record.major_class.isEmpty() && !in_list(record.major_class, MAJOR_CLASSES)) {
        out.push_back({Severity::error, record.folder, photo, QStringLiteral("写真-大分類"),
                       QStringLiteral("「%1」は使えません。%2 のどれかにしてください")
                           .arg(record.major_class, joined(MAJOR_CLASSES))});
    }
    if (record.major_class == QString::fromUtf8(DEFAULT_MAJOR_CLASS)) {
        // 写真区分 is optional in the field list but required for 工事, so an empty one is reported only
        // in this branch.
        if (record.photo_class.isEmpty()) {
            out.push_back({Severity::error, record.folder, photo, QStringLiteral("写真区分"),
                           QStringLiteral("大分類が工事のときは必要です。%1 のどれかにしてください")
                               .arg(joined(PHOTO_CLASSES))});
        } else if (!in_list(record.photo_class, PHOTO_CLASSES)) {
            out.push_back({Severity::error, record.folder, photo, QStringLiteral("写真区分"),
                           QStringLiteral("「%1」は使えません。%2 のどれかにしてください")
                               .arg(record.photo_class, joined(PHOTO_CLASSES))});
        }
    }
    if (!record.date.isEmpty() &&
        !QDate::fromString(record.date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        out.push_back({Severity::error, record.folder, photo, QStringLiteral("撮影年月日"),
                       QStringLiteral("「%1」は日付として正しくありません（例: 2026-07-24）")
                           .arg(record.date)});
    }
    return out;
}

std::vector<Problem> check_delivery_text(const QString& field, const QString& value) {
    std::vector<Problem> out;
    // Blank or whitespace-only text is one error, and its characters are not checked.
    if (value.trimmed().isEmpty()) {
        out.push_back({Severity::error, {}, {}, field, QStringLiteral("入力されていません")});
        return out;
    }
    check_text(field, value, {}, {}, out);
    return out;
}

}  // namespace delivery
