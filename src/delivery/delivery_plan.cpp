/*
 * Turns the book's rows of photos into a delivery plan: one numbered record per photo with its
 * delivery file name, plus each problem found along the way. plan_delivery reads each photo's
 * header once for blackboard, format, pixels and capture date. It applies a typed date over the
 * capture date and runs check_record. It then warns about non-JPEG files and pixel counts outside
 * MIN_PIXELS to MAX_PIXELS. delivery_file_name supplies the names, and plan_summary turns the
 * totals into a one-line description.
 */
#include "delivery/delivery_plan.h"

#include <QFileInfo>
#include <QLocale>

#include "base/file_kind.h"
#include "base/path_text.h"
#include "core/capture_time.h"
#include "core/photo_header.h"
#include "delivery/record_checks.h"
#include "delivery/record_resolution.h"
#include "delivery/sjis_text.h"

namespace delivery {

namespace pt = base::path_text;

QString delivery_file_name(int serial, const QString& source_path) {
    const QString name = pt::file_name(source_path);
    // dot > 0 ignores a leading dot, so ".hidden" gets no extension, and neither does a name
    // without a dot. Example: serial 12 with "img.jpeg" gives "P0000012.JPG".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString ext = dot > 0 ? name.mid(dot).toUpper() : QString();
    if (ext == QStringLiteral(".JPEG")) {
        ext = QStringLiteral(".JPG");
    }
    return QStringLiteral("P%1").arg(serial, 7, 10, QLatin1Char('0')) + ext;
}

DeliveryPlan plan_delivery(const std::vector<SourceRow>& rows, const QString& standard,
                           const std::function<bool()>& stop) {
    DeliveryPlan plan;
    plan.standard = standard.trimmed();
    // The standard is checked once, before any photo, with the same text checks used for delivery
    // fields.
    for (Problem& p : check_delivery_text(QStringLiteral("適用要領基準"), plan.standard)) {
        plan.problems.push_back(std::move(p));
    }
    int serial = 0;
    for (const SourceRow& row : rows) {
        for (const SourcePhoto& photo : row.photos) {
            // On a stop, the plan returns with the records so far plus one error problem.
            if (stop && stop()) {
                plan.problems.push_back(
                    {Severity::error, {}, {}, {}, QStringLiteral("確認を中止しました")});
                return plan;
            }
            const bool present = base::is_regular_file(photo.path);
            const photobook_core::PhotoHeader header =
                present ? photobook_core::read_photo_header(photo.path)
                        : photobook_core::PhotoHeader{};
            // The blackboard comes from the same read as the date and pixels unless the
            // caller already had it.
            SourcePhoto with_board = photo;
            if (!with_board.blackboard) {
                with_board.blackboard = header.blackboard;
            }
            PhotoRecord record = resolve_record(row, with_board);
            // Serials count every photo, missing ones included, so the numbers follow book order.
            record.serial = ++serial;
            record.file_name = delivery_file_name(record.serial, photo.path);
            const QString name = pt::file_name(photo.path);
            // The original name is kept only when it encodes in Shift JIS and fits
            // USUAL_FIELD_BYTES. Otherwise japanese_name keeps what resolve_record gave it.
            if (encode_sjis(name) && sjis_length(name) <= USUAL_FIELD_BYTES) {
                record.japanese_name = name;
            }
            plan.blackboard_photos += record.has_blackboard ? 1 : 0;

            const auto problem = [&](Severity severity, const char* field, const QString& text) {
                plan.problems.push_back(
                    {severity, record.folder, name, QString::fromUtf8(field), text});
            };
            if (!present) {
                // A missing photo keeps its record and number but skips the size, date,
                // check_record, format and pixel steps.
                problem(Severity::error, "", QStringLiteral("写真のファイルが見つかりません"));
                plan.records.push_back(std::move(record));
                continue;
            }
            record.size = QFileInfo(photo.path).size();
            plan.total_bytes += record.size;

            // A typed date wins over the photo's own. A blank typed date falls back to the capture
            // time.
            if (photo.edits.date && !photo.edits.date->trimmed().isEmpty()) {
                if (const auto date = normalize_date(*photo.edits.date)) {
                    record.date = *date;
                } else {
                    problem(Severity::error, "撮影年月日",
                            QStringLiteral("「%1」は日付として正しくありません（例: 2026-07-24）")
                                .arg(*photo.edits.date));
                }
            } else if (const auto taken =
                           photobook_core::exif_capture_datetime(photo.path, header)) {
                record.date = taken->date().toString(QStringLiteral("yyyy-MM-dd"));
            }
            // A typed date that is no date is told above; the record's check would only
            // say it is missing.
            for (Problem& p : check_record(record)) {
                // Date problems are dropped only when the user typed a date, because that date was
                // already reported above.
                const bool told = p.field == QStringLiteral("撮影年月日") && photo.edits.date &&
                                  !photo.edits.date->trimmed().isEmpty();
                if (!told) {
                    plan.problems.push_back(std::move(p));
                }
            }
            if (header.format != photobook_core::PhotoHeader::Format::jpeg) {
                problem(Severity::warning, "",
                        QStringLiteral("JPEG ではありません。電子納品の写真は JPEG が基本です"));
            }
            if (header.readable()) {
                // Multiplied in 64 bits so that large dimensions cannot overflow int.
                const qint64 pixels = qint64(header.width) * header.height;
                if (pixels < MIN_PIXELS || pixels > MAX_PIXELS) {
                    problem(Severity::warning, "",
                            QStringLiteral("%1×%2（約 %3 万画素）です。有効画素数は 100〜300 "
                                           "万画素程度が目安です")
                                .arg(header.width)
                                .arg(header.height)
                                .arg((pixels + 5000) / 10000));
                }
            }
            plan.records.push_back(std::move(record));
        }
    }
    // A plan with no photos gets an error here, even when no other problem was found.
    if (plan.records.empty()) {
        plan.problems.push_back(
            {Severity::error, {}, {}, {}, QStringLiteral("納める写真がありません")});
    }
    return plan;
}

QString plan_summary(const DeliveryPlan& plan) {
    // One decimal, in traditional 1024-based units.
    const QString size = QLocale(QLocale::Japanese).formattedDataSize(plan.total_bytes, 1, QLocale::DataSizeTraditionalFormat);
    QString text = QStringLiteral("写真 %1 枚、%2").arg(plan.records.size()).arg(size);
    if (plan.blackboard_photos > 0) {
        text += QStringLiteral("（電子小黒板つき %1 枚）").arg(plan.blackboard_photos);
    }
    return text;
}

}  // namespace delivery
