#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "core/blackboard.h"

namespace photobook_core {

// A blackboard field a photo's caption can be taken from: the key the settings store and
// the name the user sees.
struct BlackboardCaptionField {
    const char* key;
    const char* label;
};

// In the order the settings dialog offers them; the first is the default.
inline constexpr std::array<BlackboardCaptionField, 6> BLACKBOARD_CAPTION_FIELDS{{
    {"title", "写真タイトル"},
    {"shooting_spot", "撮影箇所"},
    {"small_classification", "細別"},
    {"middle_classification", "種別"},
    {"construction_type", "工種"},
    {"photo_classification", "写真区分"},
}};
inline constexpr const char* DEFAULT_BLACKBOARD_CAPTION_FIELD = "title";

// The text of the field with a key of BLACKBOARD_CAPTION_FIELDS; empty for another key.
QString blackboard_text(const BlackboardData& data, const QString& key);

// The Japanese name of a blackboard property as the apps store it ("Title" gives
// 写真タイトル); the property name itself when it is not known.
QString blackboard_field_label(const QString& property);

// The filled fields as "name: value" lines, in the order of the blackboard, for a tooltip
// or a detail view. Empty when nothing is filled.
QStringList blackboard_lines(const BlackboardData& data);

// One group of measurements as one line: "classification / name 設計 10mm 実測 11mm、…".
QString measurement_text(const BlackboardMeasurements& measurements);

// The caption of a photo the user gave none: the blackboard's field with the key
// caption_field when it is set and the photo's blackboard has it filled, else the text made
// from the file name (make_caption). The build and the photobook tab both ask here, so
// that the tab shows what the sheet gets.
QString default_caption(const QString& path, bool strip_dup, const QString& caption_field,
                        const BlackboardData* blackboard);

}  // namespace photobook_core
