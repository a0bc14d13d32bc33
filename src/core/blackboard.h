#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace photobook_core {

// One measured item of an electronic blackboard (電子小黒板), as the camera app stored it.
struct BlackboardMeasurementItem {
    QString name;
    QString mark;
    QString designed_value;
    QString measured_value;
    QString unit_name;
};

struct BlackboardMeasurements {
    QString classification;
    std::vector<BlackboardMeasurementItem> items;
};

// The fields a blackboard camera app keeps in a photo's XMP. Every field is optional in
// the wild: an empty text or an unset flag means the app did not store it.
struct BlackboardData {
    QString construction_name;
    QString contractor;
    QString large_classification;   // 写真-大分類
    QString photo_classification;   // 写真区分
    QString construction_type;      // 工種
    QString middle_classification;  // 種別
    QString small_classification;   // 細別
    QString title;                  // 写真タイトル
    QStringList classification_remarks;
    QString shooting_spot;  // 撮影箇所
    std::optional<bool> is_representative;         // 代表写真
    std::optional<bool> is_frequency_of_submission;  // 提出頻度写真
    QString contractor_remarks;
    QString remarks;
    std::vector<BlackboardMeasurements> measurements;
};

}  // namespace photobook_core
