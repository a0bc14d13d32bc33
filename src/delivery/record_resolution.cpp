/*
 * Works out each record field from layered sources: the user's PhotoEdits first, then the photo's
 * electronic blackboard, then the folder row's classes, and last what can be taken from the folder
 * and file names. The classes come from the board and row only, never from edits; titles, spots,
 * flags, control values and remarks give an edit precedence even when it is blank after trimming.
 * resolve_record leaves serial, file name, Japanese name, date and size at their defaults.
 * normalize_date turns a typed date into the CCYY-MM-DD that PhotoEdits::date holds.
 */
#include "delivery/record_resolution.h"

#include <QDate>
#include <QRegularExpression>

#include "base/path_text.h"
#include "core/blackboard_fields.h"
#include "core/photos.h"

namespace delivery {

namespace {

// The first of the texts that is not blank, trimmed.
QString first_filled(std::initializer_list<QString> texts) {
    // Blank texts are skipped: {"  ", " 工事 "} gives "工事", and all blank gives an empty string.
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return {};
}

template <typename T>
T edited_or(const std::optional<T>& edit, const T& otherwise) {
    return edit ? *edit : otherwise;
}

// The blackboard's measurements as 施工管理値: one group after another, as the board
// shows them.
QString measured_values(const photobook_core::BlackboardData& board) {
    QStringList groups;
    for (const photobook_core::BlackboardMeasurements& m : board.measurements) {
        // Groups that are empty after trimming are left out; the rest are joined with a full-width
        // semicolon.
        const QString text = photobook_core::measurement_text(m).trimmed();
        if (!text.isEmpty()) {
            groups << text;
        }
    }
    return groups.join(QStringLiteral("；"));
}

}  // namespace

RowClasses default_classes(const QString& folder) {
    // Folders are often numbered to keep their order ("01_施工状況写真"): the number does
    // not belong to the name.
    static const QRegularExpression order_number(QStringLiteral(R"(^[0-9]+[_\-. ]\s*)"));
    RowClasses classes;
    const QString name = base::path_text::file_name(folder).trimmed();
    // Example: "01_施工状況写真" becomes "施工状況写真"; only one leading number is removed.
    const QString unnumbered = QString(name).remove(order_number);
    for (const char* photo_class : PHOTO_CLASSES) {
        const QString candidate = QString::fromUtf8(photo_class);
        // Both the plain and unnumbered name are compared, so "その他" and "3 その他" both match the
        // last class; a name matching none leaves 写真区分 empty.
        if (name == candidate || unnumbered == candidate) {
            classes.photo_class = candidate;
        }
    }
    return classes;
}

QString default_title(const SourceRow& row, const SourcePhoto& photo) {
    // Order: the book's caption, then the row's subtitle when is_same_as_minor holds for the
    // photo, then a caption made from the path.
    if (photo.caption && !photo.caption->trimmed().isEmpty()) {
        return photo.caption->trimmed();
    }
    if (!row.minor.trimmed().isEmpty() &&
        photobook_core::is_same_as_minor(photo.path, row.minor.trimmed())) {
        return row.minor.trimmed();
    }
    return photobook_core::make_caption(photo.path, row.strip_dup).trimmed();
}

PhotoRecord resolve_record(const SourceRow& row, const SourcePhoto& photo) {
    // A photo without a board takes the same path with a default BlackboardData; has_blackboard
    // still records whether it had one.
    const photobook_core::BlackboardData board =
        photo.blackboard.value_or(photobook_core::BlackboardData{});
    const PhotoEdits& edits = photo.edits;

    PhotoRecord record;
    record.source_path = photo.path;
    record.folder = base::path_text::file_name(row.folder);
    record.has_blackboard = photo.blackboard.has_value();
    record.major_class = first_filled({board.large_classification, row.classes.major_class,
                                       QString::fromUtf8(DEFAULT_MAJOR_CLASS)});
    record.photo_class = first_filled({board.photo_classification, row.classes.photo_class});
    record.work_type = first_filled({board.construction_type, row.classes.work_type});
    record.work_kind = first_filled({board.middle_classification, row.classes.work_kind});
    record.work_detail = first_filled({board.small_classification, row.classes.work_detail});
    // An edited title wins even when blank after trimming, and check_record then reports it as
    // missing.
    record.title = edits.title ? edits.title->trimmed()
                               : first_filled({board.title, default_title(row, photo)});
    record.spot = edits.spot ? edits.spot->trimmed() : first_filled({board.shooting_spot});
    record.representative =
        edited_or(edits.representative, board.is_representative.value_or(false));
    record.frequency = edited_or(edits.frequency, board.is_frequency_of_submission.value_or(false));
    record.control_value = edits.control_value ? edits.control_value->trimmed()
                                                : first_filled({measured_values(board)});
    record.remarks =
        edits.remarks ? edits.remarks->trimmed() : first_filled({board.contractor_remarks});
    return record;
}

std::optional<QString> normalize_date(const QString& typed) {
    // Accepts -, / or . between parts, one- or two-digit month and day, and spaces around each
    // part.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*([0-9]{4})\s*[-/.]\s*([0-9]{1,2})\s*[-/.]\s*([0-9]{1,2})\s*$)"));
    const auto match = shape.match(typed);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    // Example: "2026/7/4" gives "2026-07-04", while "2026-2-30" matches the shape but is not a
    // real day, so no date is returned.
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace delivery
