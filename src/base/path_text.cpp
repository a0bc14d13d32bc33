#include "base/path_text.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace base::path_text {

namespace {

bool is_separator(QChar c) {
    return c == u'/' || c == u'\\';
}

QString without_trailing_separators(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && is_separator(path[end - 1])) {
        --end;
    }
    return path.left(end);
}

qsizetype last_separator(const QString& path) {
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

bool is_drive_letter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The length of the root a path starts with: "\\server\share", "E:\", "E:" (a drive's
// current folder), "/" or nothing.
qsizetype root_length(const QString& path) {
    const qsizetype n = path.size();
    if (n >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        // \\server\share: the share is the top; nothing above it can be listed.
        qsizetype i = 2;
        while (i < n && is_separator(path[i])) {
            ++i;
        }
        int names = 0;
        while (i < n && names < 2) {
            while (i < n && !is_separator(path[i])) {
                ++i;
            }
            ++names;
            if (names < 2) {
                while (i < n && is_separator(path[i])) {
                    ++i;
                }
            }
        }
        return i;
    }
    if (n >= 2 && is_drive_letter(path[0]) && path[1] == u':') {
        return n >= 3 && is_separator(path[2]) ? 3 : 2;
    }
    return n >= 1 && is_separator(path[0]) ? 1 : 0;
}

}  // namespace

QString file_name(const QString& path) {
    const QString trimmed = without_trailing_separators(path);
    return trimmed.mid(last_separator(trimmed) + 1);
}

QString stem(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    for (qsizetype i = 0; i < dot; ++i) {
        if (name[i] != u'.') {
            return name.left(dot);
        }
    }
    return name;
}

QString join(const QString& dir, const QString& name) {
    if (dir.isEmpty() || is_separator(dir.back())) {
        return dir + name;
    }
    return dir + QDir::separator() + name;
}

QString absolute(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QString parent(const QString& absolute_path) {
    const qsizetype root = root_length(absolute_path);
    const QString trimmed = without_trailing_separators(absolute_path);
    if (trimmed.size() <= root) {
        return QString();  // a root, or a drive-relative "E:" whose place is unknown
    }
    const qsizetype sep = last_separator(trimmed);
    if (sep < 0) {
        return QString();
    }
    QString up = trimmed.left(sep);
    while (up.size() > root && is_separator(up.back())) {
        up.chop(1);
    }
    // A folder at the top of a drive or of "/" has that root as its parent: "E:\", never
    // the drive-relative "E:", which names the drive's current folder.
    return up.size() < root ? absolute_path.left(root) : up;
}

QString clean(const QString& path) {
    if (path.isEmpty()) {
        return path;
    }
    const qsizetype root = root_length(path);
    QChar separator = QDir::separator();
    for (const QChar c : path) {
        if (is_separator(c)) {
            separator = c;
            break;
        }
    }
    // The root as written, its separators made one kind: "E:/", "\\server\share", "/".
    QString head = path.left(root);
    for (QChar& c : head) {
        if (is_separator(c)) {
            c = separator;
        }
    }
    if (head.size() > 2 && is_separator(head[0]) && is_separator(head[1])) {
        // \\server\\share: the server and the share are separated once.
        const QStringList names = head.mid(2).split(separator, Qt::SkipEmptyParts);
        head = QString(2, separator) + names.join(separator);
    } else if (root > 0 && is_separator(head[0]) && head.size() > 1) {
        head = QString(separator);  // "//" that names no share is the root "/"
    }
    QStringList parts;
    qsizetype start = root;
    for (qsizetype i = root; i <= path.size(); ++i) {
        if (i < path.size() && !is_separator(path[i])) {
            continue;
        }
        const QString part = path.mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty() && parts.back() != QLatin1String("..")) {
                parts.removeLast();
                continue;
            }
            if (root > 0) {
                continue;  // nothing is above a root
            }
        }
        parts.append(part);
    }
    QString joined = parts.join(separator);
    if (head.isEmpty()) {
        return joined.isEmpty() ? QStringLiteral(".") : joined;
    }
    if (joined.isEmpty()) {
        return head;
    }
    return is_separator(head.back()) ? head + joined : head + separator + joined;
}

QString same_path_key(const QString& path) {
    if (path.isEmpty()) {
        return QString();
    }
#ifdef Q_OS_WIN
    return absolute(path).toLower().replace(u'/', u'\\');
#else
    return absolute(path);
#endif
}

}  // namespace base::path_text
