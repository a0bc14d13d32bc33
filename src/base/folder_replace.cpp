/*
 * Swaps a newly written folder into place by renames only. rename_folder moves one folder and
 * refuses to replace an existing one; replace_folder uses it to move an existing target aside,
 * move the written folder into its place and then remove the old one, putting the old folder back
 * when the second move fails. Failures reach the user as base::Error with the system's error text.
 */
#include "base/folder_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "base/error.h"
#include "base/running_process.h"
#include "base/system_error_text.h"
#include "base/windows_api.h"
#ifndef _WIN32
#include <cstdio>
#endif

namespace base {

int rename_folder(const QString& from, const QString& to) {
#ifdef _WIN32
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring dest = QDir::toNativeSeparators(to).toStdWString();
    // No MOVEFILE_REPLACE_EXISTING: folders are never replaced by a move.
    return MoveFileExW(source.c_str(), dest.c_str(), 0) ? 0 : int(GetLastError());
#else
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        return EEXIST;  // rename would replace an empty folder; here it must not
    }
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
               ? 0
               : errno;
#endif
}

QString replace_folder(const QString& written, const QString& target) {
    const QString shown = QDir::toNativeSeparators(target);
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink()) {
        if (const int code = rename_folder(written, target)) {
            throw Error(
                QStringLiteral("「%1」を作れません: %2").arg(shown, system_error_message(code)));
        }
        return {};
    }
    if (!info.isDir() || info.isSymLink()) {
        throw Error(QStringLiteral("「%1」はフォルダではないため、置き換えません。").arg(shown));
    }
    QString aside;
    int code = 0;
    // Each try builds a name from the process id and 8 zero-padded hex digits of a random number,
    // for example -4321-00a3f19c, and skips one already taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process in the name tells a later run whether this one still uses it.
        aside = info.absolutePath() + QStringLiteral("/.~kanamiru-old-") + info.fileName() +
                QStringLiteral("-%1-%2")
                    .arg(own_process_id())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (QFileInfo::exists(aside)) {
            continue;
        }
        code = rename_folder(target, aside);
        break;
    }
    if (code != 0) {
        throw Error(
            QStringLiteral("前の「%1」を置き換えられません。フォルダの中のファイルをほかのア"
                           "プリで開いている場合は閉じてください: %2")
                .arg(shown, system_error_message(code)));
    }
    if (const int placed = rename_folder(written, target)) {
        // Puts the old folder back under its own name; only the placing error is reported, not
        // this move's result.
        rename_folder(aside, target);
        throw Error(
            QStringLiteral("「%1」を作れません: %2").arg(shown, system_error_message(placed)));
    }
    // When removal fails the old folder stays under the aside name and its path is returned for
    // the caller.
    if (!QDir(aside).removeRecursively()) {
        return aside;
    }
    return {};
}

}  // namespace base
