/*
 * Turns the blackboard data of a photo into text: one field chosen by key for a caption, every
 * field as labelled lines, and each measurement group as one line. blackboard_lines walks the
 * fields in a fixed order, keeps only those with text and labels each through
 * blackboard_field_label. default_caption prefers the chosen blackboard field and falls back to
 * make_caption on the photo's path.
 */
#include "core/blackboard_fields.h"

#include <QHash>

#include "core/photos.h"

namespace photobook_core {

// Only six keys map to fields, through member pointers; any other key, the empty one included,
// gives an empty string, which default_caption treats as no blackboard caption. The table is built
// on the first call.
QString blackboard_text(const BlackboardData& data, const QString& key) {
    static const QHash<QString, QString BlackboardData::*> fields{
        {QStringLiteral("title"), &BlackboardData::title},
        {QStringLiteral("shooting_spot"), &BlackboardData::shooting_spot},
        {QStringLiteral("small_classification"), &BlackboardData::small_classification},
        {QStringLiteral("middle_classification"), &BlackboardData::middle_classification},
        {QStringLiteral("construction_type"), &BlackboardData::construction_type},
        {QStringLiteral("photo_classification"), &BlackboardData::photo_classification},
    };
    const auto it = fields.constFind(key);
    return it == fields.constEnd() ? QString() : data.*(*it);
}

// An unknown property comes back unchanged, so a field without a label still shows under its own
// name; three spellings all give 施工者.
QString blackboard_field_label(const QString& property) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("ConstructionName"), QStringLiteral("工事名")},
        {QStringLiteral("Contructor"), QStringLiteral("施工者")},
        {QStringLiteral("Constructor"), QStringLiteral("施工者")},
        {QStringLiteral("Contractor"), QStringLiteral("施工者")},
        {QStringLiteral("LargeClassification"), QStringLiteral("写真-大分類")},
        {QStringLiteral("PhotoClassification"), QStringLiteral("写真区分")},
        {QStringLiteral("ConstructionType"), QStringLiteral("工種")},
        {QStringLiteral("MiddleClassification"), QStringLiteral("種別")},
        {QStringLiteral("SmallClassification"), QStringLiteral("細別")},
        {QStringLiteral("Title"), QStringLiteral("写真タイトル")},
        {QStringLiteral("ClassificationRemarks"), QStringLiteral("工種区分予備")},
        {QStringLiteral("ShootingSpot"), QStringLiteral("撮影箇所")},
        {QStringLiteral("IsRepresentative"), QStringLiteral("代表写真")},
        {QStringLiteral("IsFrequencyOfSubmission"), QStringLiteral("提出頻度写真")},
        {QStringLiteral("ContractorRemarks"), QStringLiteral("受注者説明文")},
        {QStringLiteral("Remarks"), QStringLiteral("備考")},
        {QStringLiteral("Measurements"), QStringLiteral("計測")},
    };
    return labels.value(property, property);
}

namespace {

// An empty value adds no line, so unset texts, flags and empty measurement groups leave no trace.
void add(QStringList& lines, const char* property, const QString& value) {
    if (!value.isEmpty()) {
        lines << blackboard_field_label(QString::fromLatin1(property)) + QStringLiteral(": ") +
                     value;
    }
}

// Unset gives an empty string and so no line; true gives はい, false いいえ.
QString flag_text(const std::optional<bool>& flag) {
    return flag ? (*flag ? QStringLiteral("はい") : QStringLiteral("いいえ")) : QString();
}

QString item_text(const BlackboardMeasurementItem& item) {
    QStringList parts;
    // The mark shows in parentheses only when it differs from the name: name 幅 with mark W gives
    // "幅(W)", with mark 幅 or none just "幅". The unit follows each value directly, so designed 100,
    // measured 98, unit mm gives "幅(W) 設計 100mm 実測 98mm".
    const QString name = item.mark.isEmpty() || item.mark == item.name
                             ? item.name
                             : item.name + QStringLiteral("(") + item.mark + QStringLiteral(")");
    if (!name.isEmpty()) {
        parts << name;
    }
    if (!item.designed_value.isEmpty()) {
        parts << QStringLiteral("設計 ") + item.designed_value + item.unit_name;
    }
    if (!item.measured_value.isEmpty()) {
        parts << QStringLiteral("実測 ") + item.measured_value + item.unit_name;
    }
    return parts.join(QStringLiteral(" "));
}

}  // namespace

QStringList blackboard_lines(const BlackboardData& data) {
    QStringList lines;
    add(lines, "ConstructionName", data.construction_name);
    add(lines, "Contructor", data.contractor);
    add(lines, "LargeClassification", data.large_classification);
    add(lines, "PhotoClassification", data.photo_classification);
    add(lines, "ConstructionType", data.construction_type);
    add(lines, "MiddleClassification", data.middle_classification);
    add(lines, "SmallClassification", data.small_classification);
    add(lines, "Title", data.title);
    add(lines, "ClassificationRemarks", data.classification_remarks.join(QStringLiteral("、")));
    add(lines, "ShootingSpot", data.shooting_spot);
    add(lines, "IsRepresentative", flag_text(data.is_representative));
    add(lines, "IsFrequencyOfSubmission", flag_text(data.is_frequency_of_submission));
    add(lines, "ContractorRemarks", data.contractor_remarks);
    add(lines, "Remarks", data.remarks);
    // Each group gives its own 計測 line, in the stored order.
    for (const BlackboardMeasurements& m : data.measurements) {
        add(lines, "Measurements", measurement_text(m));
    }
    return lines;
}

QString measurement_text(const BlackboardMeasurements& m) {
    QStringList items;
    for (const BlackboardMeasurementItem& item : m.items) {
        const QString text = item_text(item);
        if (!text.isEmpty()) {
            items << text;
        }
    }
    // Items join with 、 and the classification goes in front with " / ", as in "出来形 / 幅(W) 設計
    // 100mm"; without items the classification stands alone, and with neither the result is empty.
    QString value = items.join(QStringLiteral("、"));
    if (!m.classification.isEmpty()) {
        value = value.isEmpty() ? m.classification
                                : m.classification + QStringLiteral(" / ") + value;
    }
    return value;
}

QString default_caption(const QString& path, bool strip_dup, const QString& caption_field,
                        const BlackboardData* blackboard) {
    // The blackboard wins only when one is given, a field is chosen and its text is non-empty;
    // otherwise the caption is made from the path with strip_dup.
    if (blackboard && !caption_field.isEmpty()) {
        const QString text = blackboard_text(*blackboard, caption_field);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return make_caption(path, strip_dup);
}

}  // namespace photobook_core
