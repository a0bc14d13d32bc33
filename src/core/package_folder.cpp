/*
 * Unpacks a ZIP package into a folder, packs a folder back into an archive, and swaps a finished
 * file into place. extract_package takes every entry from read_zip, checks each name with
 * is_safe_entry_name and a path check, and writes it with write_file. archive_folder collects the
 * folder's files, reads each with read_file and hands them to write_zip. ooxml::Error from the
 * archive code is rethrown as Error, so callers catch one type.
 */
#include "core/package_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "core/error.h"
#include "core/ooxml/error.h"
#include "core/ooxml/zip_archive.h"

namespace photobook_core {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

// Backslashes become "/" first, so "a\..\x" splits into the steps "a", "..", "x" and is refused
// like "a/../x".
bool is_safe_entry_name(const QString& name) {
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (unified.isEmpty() || unified.startsWith(QLatin1Char('/')) ||
        unified.contains(QLatin1Char(':')) || unified.contains(QChar(0))) {
        return false;
    }
    const QStringList steps = unified.split(QLatin1Char('/'));
    return std::none_of(steps.begin(), steps.end(),
                        [](const QString& step) { return step == QLatin1String(".."); });
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("「%1」を読み込めません: %2").arg(native(path), file.errorString()));
    }
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush()) {
        throw Error(
            QStringLiteral("「%1」に書き込めません: %2").arg(native(path), file.errorString()));
    }
}

QStringList extract_package(const QString& zip_path, const QString& folder) {
    std::vector<ooxml::ZipEntry> entries;
    try {
        entries = ooxml::read_zip(zip_path);
    } catch (const ooxml::Error& e) {
        throw Error(e.message());
    }
    const QDir root(folder);
    // The trailing "/" stops a sibling folder such as "/tmp/book2" from passing the prefix check
    // for "/tmp/book".
    const QString root_prefix = QDir::cleanPath(root.absolutePath()) + QLatin1Char('/');
    QStringList names;
    for (const ooxml::ZipEntry& entry : entries) {
        // A name that cleans to the folder itself, such as ".", gives a target without the
        // trailing "/" and is refused.
        const QString target = QDir::cleanPath(root.absoluteFilePath(entry.name));
        // Entries are checked one at a time while writing, so files of entries before a refused
        // one are already on disk when this throws.
        if (!is_safe_entry_name(entry.name) || !target.startsWith(root_prefix)) {
            throw Error(QStringLiteral("ブック「%1」に展開できない名前の項目があります: %2")
                            .arg(native(zip_path), entry.name));
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            throw Error(QStringLiteral("フォルダ「%1」を作成できません。")
                            .arg(native(QFileInfo(target).absolutePath())));
        }
        write_file(target, entry.data);
        names.append(entry.name);
    }
    return names;
}

void archive_folder(const QString& folder, const QString& zip_path, const QStringList& order) {
    const QDir root(folder);
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths are relative to folder, for example "word/document.xml"; hidden files are
        // included.
        found.append(root.relativeFilePath(it.next()));
    }
    // Sorting makes the order of the files not listed in order the same on every run.
    found.sort();
    const QSet<QString> present(found.begin(), found.end());

    QStringList names;
    QSet<QString> taken;
    // Names in order that are not on disk are skipped and repeats are kept once. Example: order
    // {"b", "x", "b"} with files {"a", "b"} gives "b", then "a".
    for (const QString& name : order) {
        if (present.contains(name) && !taken.contains(name)) {
            names.append(name);
            taken.insert(name);
        }
    }
    for (const QString& name : found) {
        if (!taken.contains(name)) {
            names.append(name);
        }
    }

    std::vector<ooxml::ZipEntry> entries;
    entries.reserve(names.size());
    for (const QString& name : names) {
        entries.push_back({QDir::fromNativeSeparators(name), read_file(root.filePath(name))});
    }
    try {
        ooxml::write_zip(zip_path, entries);
    } catch (const ooxml::Error& e) {
        throw Error(e.message());
    }
}

void replace_file(const QString& source, const QString& target) {
    // cleared is true when target is absent or was deleted; the copy below also runs when rename
    // fails after that.
    const bool cleared = !QFileInfo::exists(target) || QFile::remove(target);
    if (cleared && QFile::rename(source, target)) {
        return;
    }
    // The target may be open in a program that allows writing but not deleting it.
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("「%1」を読み込めません: %2").arg(native(source), in.errorString()));
    }
    const QByteArray data = in.readAll();
    in.close();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size() ||
        !out.flush()) {
        throw Error(QStringLiteral("出力ファイル「%1」を上書きできません。"
                                   "ほかのアプリで開いている場合は閉じてください: %2")
                        .arg(native(target), out.errorString()));
    }
    out.close();
    // Source is deleted only after target was written and flushed; a failed delete here is not
    // reported.
    QFile::remove(source);
}

}  // namespace photobook_core
