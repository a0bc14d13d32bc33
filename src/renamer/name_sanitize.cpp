/*
 * Cleans the names the user types for files and folders, and carries out the folder operations the
 * rename tab relies on: listing sub-folders and photos, counting photos, checking that a path lies
 * within a root, creating and removing folders, and natural sorting. Paths go into std::filesystem
 * through to_fs and come back through from_fs. Both use wide strings on Windows and Qt's file-name
 * encoding elsewhere. Every filesystem call passes a std::error_code rather than throwing, and a
 * failure becomes false with the error's message text.
 */
#include "renamer/name_sanitize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "core/photos.h"
#include "renamer/row_data.h"

namespace renamer {

namespace fs = std::filesystem;

namespace {

bool is_forbidden(QChar c) {
    // These are the characters Windows refuses in file names; both sanitizers drop them.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return forbidden.contains(c);
}

// Only leading and trailing dots go: "..a.b.." gives "a.b", and a text made only of dots gives an
// empty string.
QString strip_dots(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'.') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u'.') {
        --end;
    }
    return text.mid(begin, end - begin);
}

fs::path to_fs(const QString& path) {
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString from_fs(const fs::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

QString error_text(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message().c_str());
}

}  // namespace

QString sanitize_filename(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // isSpace already covers CR, LF and tab, and every white space is dropped, even inside the
        // name, so "a b" gives "ab".
        if (is_forbidden(c) || c == u'\r' || c == u'\n' || c == u'\t' || c.isSpace()) {
            continue;
        }
        out.append(c);
    }
    return strip_dots(out);
}

QString sanitize_dirname(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!is_forbidden(c)) {
            out.append(c);
        }
    }
    // Trimming happens both before and after strip_dots, so " .name. " and ". name ." both give
    // "name", while blanks inside the name stay.
    return strip_dots(out.trimmed()).trimmed();
}

bool read_folder(const QString& folder, FolderEntries& out, QString& error) {
    // out is reset first, so a failed read leaves it holding only this folder's entries read
    // before the error.
    out = FolderEntries();
    std::error_code ec;
    fs::directory_iterator it(to_fs(folder), ec);
    if (ec) {
        error = error_text(ec);
        return false;
    }
    // Errors from increment land in ec and are checked both inside and after the loop, so a folder
    // that fails partway through returns false.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            error = error_text(ec);
            return false;
        }
        // total counts every entry, including those whose status cannot be read and which
        // therefore fall into neither list.
        ++out.total;
        std::error_code kind_ec;
        // status(), not symlink_status(): links are followed.
        const fs::file_status status = it->status(kind_ec);
        const QString name = from_fs(it->path().filename());
        // An entry whose status lookup fails, such as a broken link, is neither a directory nor a
        // regular file, so it is skipped without failing the read.
        if (fs::is_directory(status)) {
            out.dirs.append(name);
        } else if (fs::is_regular_file(status) && is_photo_name(name)) {
            out.photos.append(name);
        }
    }
    if (ec) {
        error = error_text(ec);
        return false;
    }
    return true;
}

int count_photos(const QString& folder) {
    FolderEntries entries;
    QString error;
    // A folder that cannot be read counts as 0, the same as a folder with no photos.
    return read_folder(folder, entries, error) ? static_cast<int>(entries.photos.size()) : 0;
}

bool is_within(const QString& path, const QString& root) {
    // canonicalFilePath resolves links and "..", and it is empty for a path that does not exist,
    // so a missing path or root is never within.
    const QString real_path = QFileInfo(path).canonicalFilePath();
    const QString real_root = QFileInfo(root).canonicalFilePath();
    if (real_path.isEmpty() || real_root.isEmpty()) {
        return false;
    }
    const QString p = base::path_text::same_path_key(real_path);
    const QString r = base::path_text::same_path_key(real_root);
    if (p == r) {
        return true;
    }
    // The root is compared with a trailing separator so that a sibling such as "/photos2" does not
    // count as inside "/photos"; a root that already ends in the separator is used as it is.
    const QString sep = QDir::toNativeSeparators(QStringLiteral("/"));
    return p.startsWith(r.endsWith(sep) ? r : r + sep);
}

bool make_folder(const QString& folder, bool parents, QString& error) {
    std::error_code ec;
    const fs::path path = to_fs(folder);
    if (parents) {
        fs::create_directories(path, ec);
    } else {
        fs::create_directory(path, ec);
    }
    if (ec) {
        error = error_text(ec);
        return false;
    }
    // The path must end up a directory, so a path already taken by something else ends in false
    // with file_exists even when creation reported no error.
    if (!fs::is_directory(path, ec)) {
        error = error_text(std::make_error_code(std::errc::file_exists));
        return false;
    }
    return true;
}

bool remove_empty_folder(const QString& folder, QString& error) {
    std::error_code ec;
    // fs::remove removes only an empty folder; a non-empty one fails with the system's text.
    if (!fs::remove(to_fs(folder), ec) || ec) {
        // remove returns false without setting ec when nothing was there, and that case is
        // reported as no_such_file_or_directory.
        error = ec ? error_text(ec)
                   : error_text(std::make_error_code(std::errc::no_such_file_or_directory));
        return false;
    }
    return true;
}

void natural_sort(QStringList& names) {
    // Each key is computed once per name rather than inside each comparison; stable_sort keeps
    // names with equal keys in their given order.
    std::vector<std::pair<photobook_core::NaturalKey, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& name : names) {
        keyed.emplace_back(photobook_core::natural_key(name), name);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < names.size(); ++i) {
        names[i] = keyed[static_cast<size_t>(i)].second;
    }
}

}  // namespace renamer
