/*
 * Turns the project limits into refusal messages for the user. size_refusal checks the file's byte
 * count before it is read; content_refusal counts the photobook rows and rename pending arrays of
 * parsed data. Each returns an empty text when nothing exceeds its limit, with numbers grouped in
 * English style.
 */
#include "project_store/project_limits.h"

#include <QFileInfo>
#include <QLocale>

namespace project_store {

namespace {

QString number(qint64 n) {
    return QLocale(QLocale::English).toString(n);
}

// How many elements the array at section/key holds; 0 when there is none.
qsizetype array_size(const nlohmann::ordered_json& data, const char* section, const char* key) {
    if (!data.is_object()) {
        return 0;
    }
    const auto s = data.find(section);
    if (s == data.end() || !s->is_object()) {
        return 0;
    }
    const auto a = s->find(key);
    return a != s->end() && a->is_array() ? static_cast<qsizetype>(a->size()) : 0;
}

}  // namespace

QString size_refusal(const QString& path) {
    const qint64 size = QFileInfo(path).size();
    // A missing file has size 0 and passes here, so reading it reports the real problem.
    if (size <= MAX_PROJECT_BYTES) {
        return {};
    }
    // Megabytes are rounded up: 64 MB plus one byte shows as 65, never as the 64 that is allowed.
    return QStringLiteral(
               "このプロジェクトファイルは大きすぎるため開けません(%1 MB。開けるのは %2 MB "
               "までです)。")
        .arg(number((size + 1024 * 1024 - 1) / (1024 * 1024)),
             number(MAX_PROJECT_BYTES / (1024 * 1024)));
}

QString content_refusal(const nlohmann::ordered_json& data) {
    if (const qsizetype rows = array_size(data, "photobook", "rows"); rows > MAX_FOLDER_ROWS) {
        return QStringLiteral(
                   "このプロジェクトには写真帳のフォルダが %1 行あり、扱える %2 行を超えるため"
                   "開けません。")
            .arg(number(rows), number(MAX_FOLDER_ROWS));
    }
    if (const qsizetype pending = array_size(data, "rename", "pending"); pending > MAX_PENDING) {
        return QStringLiteral(
                   "このプロジェクトには未書き込みの変更が %1 件あり、扱える %2 件を超えるため"
                   "開けません。")
            .arg(number(pending), number(MAX_PENDING));
    }
    return {};
}

}  // namespace project_store
