/*
 * Reads and writes the project file. save encodes the data, creates the target's folder when it is
 * no directory yet and hands the bytes to base::write_file_replacing. load refuses anything but a
 * readable regular file, then a leading byte-order mark or nesting deeper than MAX_DEPTH before
 * parsing, and keeps only a top-level object.
 */
#include "project_store/project_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/file_kind.h"
#include "base/json_depth.h"
#include "base/system_error_text.h"
#include "base/user_folders.h"
#include "base/write_replacing.h"
#include "project_store/json_object.h"

namespace project_store {

namespace {

[[noreturn]] void fail(const QString& reason, const QString& file) {
    // The system's reason goes on the first line and the path, with native separators, on the
    // second.
    throw base::Error(QStringLiteral("%1\n%2").arg(reason, QDir::toNativeSeparators(file)));
}

void make_folder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    std::error_code ec;
    // The error_code overload reports failure in ec instead of throwing, so it can be turned into
    // base::Error here.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), ec);
    if (ec) {
        fail(base::system_error_message(ec.value()), folder);
    }
}

bool starts_with_bom(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF");
}

}  // namespace

QString settings_dir() {
    return base::per_user_dir();
}

std::string encode(const nlohmann::ordered_json& data) {
    // Texts that came from QString are valid UTF-8; replace is a guard, never a path taken.
    return data.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void save(const QString& path, const nlohmann::ordered_json& data) {
    const QString target = QFileInfo(path).absoluteFilePath();
    const std::string text = encode(data);
    make_folder(QFileInfo(target).absolutePath());
    base::write_file_replacing(target, QByteArray::fromStdString(text));
}

std::optional<nlohmann::ordered_json> load(const QString& path) {
    if (!base::is_regular_file(path)) {
        return std::nullopt;  // a pipe or a device would never end or never answer
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll can return partial data after a read error; this check keeps a truncated file from
    // being parsed.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    // Texts that are not UTF-8 are refused by the parser itself.
    if (starts_with_bom(bytes) || base::json_nesting_depth(bytes) > MAX_DEPTH) {
        return std::nullopt;
    }
    std::optional<nlohmann::ordered_json> data = parse_json(bytes);
    if (!data || !data->is_object()) {
        return std::nullopt;
    }
    return data;
}

}  // namespace project_store
