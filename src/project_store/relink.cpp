/*
 * Moves stored paths from a missing top folder to a new one. missing_roots lists the folders under
 * ROOT_KEYS that are no directories. remap_root cleans the old and new folder and decides whether
 * separators after the folder change; swap_paths then walks the whole JSON value and passes every
 * string and object key through swap_head. Because relink_key keeps the length, the number of
 * characters matched in the key is also the number matched in the original text.
 */
#include "project_store/relink.h"

#include <QDir>
#include <QFileInfo>

#include "project_store/json_object.h"
#include "project_store/project_file.h"

namespace project_store {

bool is_separator(QChar c) {
    return c == u'\\' || c == u'/';
}

QString trim_trailing_separators(QString path) {
    // Every trailing "\" or "/" goes, so "/" alone becomes empty; clean_folder then returns the
    // original.
    while (!path.isEmpty() && is_separator(path.back())) {
        path.chop(1);
    }
    return path;
}

namespace {

QString clean_windows(QString path) {
    path.replace(u'/', u'\\');
    QString prefix;
    // A drive prefix is set aside: "C:\a\..\b" is cleaned as "\a\..\b", which gives "\b" and so
    // "C:\b".
    if (path.size() >= 2 && path[1] == u':') {
        prefix = path.left(2);
        path.remove(0, 2);
    } else if (path.startsWith(QStringLiteral("\\\\"))) {
        // For "\\server\share" one backslash goes to prefix and the rest is rooted, giving "\" +
        // "\" + "server\share"; the split below would otherwise lose the pair.
        prefix = QStringLiteral("\\");  // with the root below: the "\\" of a UNC path
        path.remove(0, 1);
    }
    const bool rooted = path.startsWith(u'\\');
    QStringList kept;
    for (const QString& part : path.split(u'\\', Qt::SkipEmptyParts)) {
        if (part == u".") {
            continue;
        }
        if (part == u"..") {
            // A ".." removes the last kept part; at a root it is dropped, and in a relative path
            // it is kept, so "..\..\a" stays as it is.
            if (!kept.isEmpty() && kept.back() != u"..") {
                kept.removeLast();
                continue;
            }
            if (rooted) {
                continue;
            }
        }
        kept << part;
    }
    return prefix + (rooted ? QStringLiteral("\\") : QString()) + kept.join(u'\\');
}

QString text_of(const nlohmann::ordered_json& value) {
    return QString::fromStdString(value.get_ref<const std::string&>());
}

}  // namespace

PathStyle native_style() {
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

QString relink_key(const QString& path) {
    QString out = path;
    // Changing characters in place, surrogates untouched, keeps the key exactly as long as the
    // text.
    for (QChar& c : out) {
        if (c == u'/') {
            c = u'\\';
        } else if (!c.isSurrogate()) {
            c = c.toLower();
        }
    }
    return out;
}

QString clean_folder(const QString& path, PathStyle style) {
    const QString cleaned = trim_trailing_separators(
        style == PathStyle::Windows ? clean_windows(path) : QDir::cleanPath(path));
    // On POSIX "/" cleans and trims to empty, so the root is returned as given.
    return cleaned.isEmpty() ? path : cleaned;
}

bool windows_shaped(const QString& path) {
    return path.contains(u'\\') || (path.size() >= 2 && path[0].isLetter() && path[1] == u':');
}

QStringList missing_roots(const nlohmann::ordered_json& data) {
    QStringList missing;
    QStringList missing_keys;
    if (!data.is_object()) {
        return missing;
    }
    for (const auto& [section_key, root_key] : ROOT_KEYS) {
        const auto section = data.find(section_key);
        if (section == data.end() || !section->is_object()) {
            continue;
        }
        const auto value = section->find(root_key);
        if (value == section->end() || !value->is_string()) {
            continue;
        }
        const QString root = text_of(*value);
        // A root whose key is already listed is skipped: "C:\Photos" and "c:/photos" in two
        // sections are asked for once.
        if (root.isEmpty() || QFileInfo(root).isDir() || missing_keys.contains(relink_key(root))) {
            continue;
        }
        missing << root;
        missing_keys << relink_key(root);
    }
    return missing;
}

nlohmann::ordered_json remap_root(const nlohmann::ordered_json& data, const QString& old,
                                  const QString& new_root) {
    return remap_root(data, old, new_root, native_style());
}

nlohmann::ordered_json remap_root(const nlohmann::ordered_json& data, const QString& old,
                                  const QString& new_root, PathStyle style) {
    // The stored folder is cleaned as Windows paths are: only its relink_key form is used, and
    // that treats both separators alike whichever system wrote it.
    const QString old_clean = clean_folder(old, PathStyle::Windows);
    const QString new_clean = clean_folder(new_root, style);
    std::optional<QChar> rest_separator;
    // Separators after the folder change only when the old path's shape differs from this system:
    // a Windows-shaped old path on POSIX gets "/", a POSIX one on Windows gets "\"; otherwise they
    // stay as stored.
    if (style == PathStyle::Posix && windows_shaped(old)) {
        rest_separator = u'/';
    } else if (style == PathStyle::Windows && !windows_shaped(old)) {
        rest_separator = u'\\';
    }
    return swap_paths(data, relink_key(old_clean), new_clean, rest_separator);
}

nlohmann::ordered_json swap_paths(const nlohmann::ordered_json& value, const QString& old_key,
                                  const QString& new_root, std::optional<QChar> rest_separator) {
    const auto swap_text = [&](const QString& text) {
        return swap_head(text, old_key, new_root, rest_separator).toStdString();
    };
    if (value.is_string()) {
        return swap_text(text_of(value));
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) {
            out.push_back(swap_paths(element, old_key, new_root, rest_separator));
        }
        return out;
    }
    if (value.is_object()) {
        // Two keys may meet under one new name: the first keeps its place, the last its value.
        ObjectBuilder out;
        for (const auto& [key, element] : value.items()) {
            out.set(swap_text(QString::fromStdString(key)),
                    swap_paths(element, old_key, new_root, rest_separator));
        }
        return out.take();
    }
    return value;
}

QString swap_head(const QString& text, const QString& old_key, const QString& new_root,
                  std::optional<QChar> rest_separator) {
    // An empty key would match every text, so nothing is swapped then.
    if (old_key.isEmpty() || relink_key(text).left(old_key.size()) != old_key) {
        return text;
    }
    // Example: old_key "c:\photos" and text "C:\Photos\2020\a.jpg" leave rest "\2020\a.jpg"; with
    // new root "/mnt/p" and separator '/', the result is "/mnt/p/2020/a.jpg".
    QString rest = text.mid(old_key.size());
    if (rest.isEmpty()) {
        return new_root;
    }
    if (!is_separator(rest.front())) {
        return text;  // a longer name that only begins with the same letters
    }
    if (rest_separator) {
        rest.replace(u'\\', *rest_separator).replace(u'/', *rest_separator);
    }
    if (!new_root.isEmpty() && is_separator(new_root.back())) {
        rest.remove(0, 1);  // a root folder such as "/" already ends in one
    }
    return new_root + rest;
}

}  // namespace project_store
