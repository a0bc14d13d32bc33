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
    const QString trimmed = without_trailing_separators(absolute_path);
    const qsizetype sep = last_separator(trimmed);
    return sep < 0 ? QString() : trimmed.left(sep);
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
