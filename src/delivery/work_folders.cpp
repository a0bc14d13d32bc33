#include "delivery/work_folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "base/running_process.h"

namespace delivery {

namespace {

// ".~kanamiru-PHOTO-…" and ".~kanamiru-old-PHOTO-…", with the process (this version) or
// without it (earlier ones).
const QRegularExpression& work_name_pattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\.~kanamiru-(?:old-)?PHOTO-(?:(\d{1,10})-)?[0-9a-f]{8}$)"));
    return pattern;
}

bool is_plain_folder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink() && !info.isSymbolicLink() && !info.isJunction() &&
           !info.isShortcut();
}

// Every entry below folder is a regular file or a folder that is no link: nothing a
// recursive removal could follow out of it.
bool holds_only_plain_entries(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || info.isSymbolicLink() || info.isJunction() || info.isShortcut()) {
            return false;
        }
        if (!info.isFile() && !is_plain_folder(info)) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString new_work_folder_name() {
    return QStringLiteral(".~kanamiru-PHOTO-%1-%2")
        .arg(base::own_process_id())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

int remove_leftover_work_folders(const QString& target_dir, const QDateTime& now) {
    const QDir dir(target_dir);
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral(".~kanamiru-*")},
                          QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const qint64 own = base::own_process_id();
    int removed = 0;
    for (const QFileInfo& info : entries) {
        const QRegularExpressionMatch match = work_name_pattern().match(info.fileName());
        if (!match.hasMatch() || !is_plain_folder(info)) {
            continue;
        }
        const qint64 age = info.lastModified().secsTo(now);
        const bool has_process = match.hasCaptured(1) && !match.captured(1).isEmpty();
        bool leftover = false;
        if (has_process) {
            const qint64 pid = match.captured(1).toLongLong();
            // Our own are in use (another export of this window may be running), unless
            // so old that an earlier process had our id.
            leftover = age > 2 * 24 * 3600 || (pid != own && !base::process_runs(pid));
        } else {
            leftover = age > 24 * 3600;
        }
        if (leftover && holds_only_plain_entries(info.filePath()) &&
            QDir(info.filePath()).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace delivery
