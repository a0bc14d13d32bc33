#include "project_store/project_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/windows_api.h"
#ifndef _WIN32
#include <unistd.h>

#include <cstdio>
#endif

#include "base/system_error_text.h"

namespace project_store {

namespace {

[[noreturn]] void fail(const QString& reason, const QString& file) {
    throw base::Error(QStringLiteral("%1\n%2").arg(reason, QDir::toNativeSeparators(file)));
}

void make_folder(const QString& folder) {
    if (QFileInfo(folder).isDir()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), ec);
    if (ec) {
        fail(base::system_error_text(ec.value()), folder);
    }
}

// The data reaches the disk before the rename, so that a crash right after it cannot leave
// an empty project file in place of the old one. Throws like the write itself.
#ifdef _WIN32
void flush_to_disk(const QString& tmp) {
    // Reopened by name: QFile's handle is no Win32 handle to flush.
    const std::wstring name = QDir::toNativeSeparators(tmp).toStdWString();
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool ok = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
    const int code = ok ? 0 : int(GetLastError());
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    if (!ok) {
        QFile::remove(tmp);
        fail(base::system_error_text(code), tmp);
    }
}
#endif

void write_temporary(const QString& tmp, const std::string& text) {
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(file.errorString(), tmp);
    }
    const qint64 size = qint64(text.size());
    bool ok = file.write(text.data(), size) == size && file.flush();
    QString reason = file.errorString();
#ifndef _WIN32
    if (ok && ::fsync(file.handle()) != 0) {
        ok = false;
        reason = base::system_error_text(errno);
    }
#endif
    file.close();
    if (!ok) {
        file.remove();
        fail(reason, tmp);
    }
#ifdef _WIN32
    flush_to_disk(tmp);
#endif
}

// One step that puts tmp in the place of target, overwriting it: the old file is never
// deleted first, so at every moment one complete project file is there.
void replace(const QString& tmp, const QString& target) {
#ifdef _WIN32
    const std::wstring from = QDir::toNativeSeparators(tmp).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int code = int(GetLastError());
        QFile::remove(tmp);
        fail(base::system_error_text(code), target);
    }
#else
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) !=
        0) {
        const int code = errno;
        QFile::remove(tmp);
        fail(base::system_error_text(code), target);
    }
#endif
}

bool starts_with_bom(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool is_utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// The deepest nesting of arrays and objects, counted outside strings.
int nesting_depth(const QByteArray& bytes) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

QString settings_dir() {
    const QString appdata = qEnvironmentVariable("APPDATA");
    const QString base = appdata.isEmpty() ? QDir::homePath() : appdata;
    return QDir(base).filePath(QStringLiteral("Kanamiru"));
}

std::string _encode(const nlohmann::ordered_json& data) {
    // Texts that came from QString are valid UTF-8; replace is a guard, never a path taken.
    return data.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void save(const QString& path, const nlohmann::ordered_json& data) {
    const QString target = QFileInfo(path).absoluteFilePath();
    const std::string text = _encode(data);
    make_folder(QFileInfo(target).absolutePath());
    const QString tmp = target + QStringLiteral(".tmp");
    write_temporary(tmp, text);
    replace(tmp, target);
}

std::optional<nlohmann::ordered_json> load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    if (starts_with_bom(bytes) || !is_utf8(bytes) || nesting_depth(bytes) > MAX_DEPTH) {
        return std::nullopt;
    }
    nlohmann::ordered_json data =
        nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!data.is_object()) {
        return std::nullopt;  // parse failures are discarded values, which are no objects
    }
    return data;
}

}  // namespace project_store
