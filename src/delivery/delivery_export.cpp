/*
 * Writes a photo delivery folder: the record file, the document type file, and a picture folder
 * with a copy of every planned photo. write_delivery rejects plans with errors, checks the target
 * through target_refusal, creates the target folder when needed, and hands off to write_into.
 * write_into builds everything in a fresh work folder beside the final place and checks its
 * contents exactly. Only then does it swap the work folder into place with base::replace_folder. A
 * WorkFolder guard removes the work folder on every path except success. After a failure,
 * write_delivery also removes a target folder it created if that folder is still empty.
 */
#include "delivery/delivery_export.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "base/error.h"
#include "base/file_kind.h"
#include "base/folder_replace.h"
#include "base/path_text.h"
#include "base/system_error_text.h"
#include "base/write_replacing.h"
#include "delivery/photo_xml.h"
#include "delivery/work_folders.h"

namespace delivery {

namespace pt = base::path_text;

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// path is folder or lies below it.
bool is_within(const QString& path, const QString& folder) {
    // Both sides are compared in their same_path_key form rather than as typed.
    const QString p = pt::same_path_key(path);
    QString f = pt::same_path_key(folder);
    if (p == f) {
        return true;
    }
    // A separator is appended before the prefix test. Without it, a folder /a/photo would count as
    // containing /a/photos.
    if (!f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\'))) {
        f += QDir::separator();
#ifdef _WIN32
        f = f.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    }
    return p.startsWith(f);
}

// A new, empty folder beside target, named so that no user folder is taken.
QString make_work_folder(const QString& target_dir) {
    // Up to 100 names are tried while each one already exists. A failed mkdir on a free name ends
    // the tries at once and reports the folder as not writable.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = new_work_folder_name();
        const QString path = QDir(target_dir).filePath(name);
        if (QFileInfo::exists(path)) {
            continue;
        }
        if (QDir(target_dir).mkdir(name)) {
            return path;
        }
        break;
    }
    throw base::Error(QStringLiteral("「%1」に作業用のフォルダを作れません。書き込めるフォルダを"
                                     "選んでください。")
                          .arg(shown(target_dir)));
}

// Removes the work folder whatever happens after it was made.
class WorkFolder {
  public:
    explicit WorkFolder(QString path) : path_(std::move(path)) {}
    ~WorkFolder() {
        if (!path_.isEmpty()) {
            QDir(path_).removeRecursively();
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const QString& path() const { return path_; }
    // Called once the work folder has become the delivery, so the destructor leaves it in place.
    void release() { path_.clear(); }

  private:
    QString path_;
};

QByteArray dtd_bytes(const QString& dtd_file) {
    // With no file chosen, the built-in document type text is used, converted to Shift JIS.
    if (dtd_file.isEmpty()) {
        return to_sjis(dtd_text(), QStringLiteral("文書型定義"));
    }
    if (!base::is_regular_file(dtd_file)) {
        throw base::Error(
            QStringLiteral("指定の DTD ファイル「%1」が見つかりません。").arg(shown(dtd_file)));
    }
    QFile file(dtd_file);
    if (!file.open(QIODevice::ReadOnly)) {
        throw base::Error(QStringLiteral("指定の DTD ファイル「%1」を読めません: %2")
                              .arg(shown(dtd_file), file.errorString()));
    }
    return file.readAll();
}

// The work folder holds exactly what the delivery names, nothing else.
void check_contents(const QString& work, const DeliveryPlan& plan) {
    // The expected relative paths are the two files, the picture folder and each photo inside it.
    // The iterator also lists hidden and system entries, so any extra entry is caught.
    QSet<QString> expected{QString::fromUtf8(RECORD_NAME), QString::fromUtf8(DTD_NAME),
                           QString::fromUtf8(PIC_FOLDER)};
    for (const PhotoRecord& r : plan.records) {
        expected.insert(QString::fromUtf8(PIC_FOLDER) + QLatin1Char('/') + r.file_name);
    }
    QDirIterator it(work, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int found = 0;
    while (it.hasNext()) {
        const QString relative = QDir(work).relativeFilePath(it.next());
        if (!expected.contains(relative)) {
            throw base::Error(
                QStringLiteral("作成中のフォルダに予期しないファイル「%1」があります。")
                    .arg(relative));
        }
        ++found;
    }
    // Every entry found is already known to be expected, so a count below the set's size means an
    // expected entry is missing.
    if (found != expected.size()) {
        throw base::Error(QStringLiteral("作成中のフォルダのファイルが足りません。"));
    }
}

// Declared here so write_delivery can call it; it is defined below it.
ExportResult write_into(const DeliveryPlan& plan, const QString& dir, const ExportOptions& options,
                        const CopyControl& control, const std::function<void(int, int)>& progress);

}  // namespace

QString target_refusal(const QString& target_dir, const ExportOptions& options,
                       const DeliveryPlan& plan) {
    if (target_dir.trimmed().isEmpty()) {
        return QStringLiteral("出力先のフォルダを選んでください。");
    }
    const QString dir = pt::absolute(target_dir);
    const QString photo = QDir(dir).filePath(QString::fromUtf8(PHOTO_FOLDER));
    QStringList trees = options.photo_trees;
    for (const PhotoRecord& r : plan.records) {
        // Each photo's own folder is protected as well, so a target inside any source folder is
        // refused even when photo_trees is empty.
        trees << pt::parent(pt::absolute(r.source_path));
    }
    for (const QString& tree : trees) {
        // The test uses the PHOTO folder that would be written, not the target folder itself.
        if (!tree.isEmpty() && is_within(photo, tree)) {
            return QStringLiteral(
                       "出力先「%1」は写真フォルダ「%2」の中です。写真フォルダの外を"
                       "選んでください。")
                .arg(shown(dir), shown(tree));
        }
    }
    const QFileInfo dir_info(dir);
    if (dir_info.exists() && !dir_info.isDir()) {
        return QStringLiteral("出力先「%1」はフォルダではありません。").arg(shown(dir));
    }
    const QFileInfo photo_info(photo);
    // isSymLink is tested as well because exists follows links. A dangling link reports as missing
    // but still takes the name.
    if (photo_info.exists() || photo_info.isSymLink()) {
        if (!photo_info.isDir() || photo_info.isSymLink()) {
            return QStringLiteral(
                       "出力先に「%1」という名前のファイルがあります。別の出力先を"
                       "選んでください。")
                .arg(shown(photo));
        }
        // A real existing PHOTO folder is accepted only with replace_existing.
        if (!options.replace_existing) {
            return QStringLiteral("出力先にはすでに「%1」があります。").arg(shown(photo));
        }
    }
    return {};
}

ExportResult write_delivery(const DeliveryPlan& plan, const QString& target_dir,
                            const ExportOptions& options, const CopyControl& control,
                            const std::function<void(int, int)>& progress) {
    if (plan.has_errors()) {
        throw base::Error(QStringLiteral("電子納品データを作成できません。直すところが %1 件あり"
                                         "ます。")
                              .arg(plan.error_count()));
    }
    if (const QString refusal = target_refusal(target_dir, options, plan); !refusal.isEmpty()) {
        throw base::Error(refusal);
    }
    const QString dir = pt::absolute(target_dir);
    // Remembered so that a failure removes only a folder this call made.
    const bool made_dir = !QFileInfo(dir).isDir();
    if (made_dir && !QDir().mkpath(dir)) {
        throw base::Error(QStringLiteral("出力先のフォルダ「%1」を作れません。").arg(shown(dir)));
    }
    try {
        return write_into(plan, dir, options, control, progress);
    } catch (...) {
        if (made_dir) {
            QDir().rmdir(dir);  // only when it is still empty
        }
        throw;
    }
}

namespace {

ExportResult write_into(const DeliveryPlan& plan, const QString& dir, const ExportOptions& options,
                        const CopyControl& control, const std::function<void(int, int)>& progress) {
    // The record and the document type are made first: a text that cannot be written stops
    // the export before the long copy.
    const QByteArray record =
        to_sjis(record_text(plan.records, plan.standard), QStringLiteral("PHOTO.XML"));
    // Both texts are ready before any folder is touched. So a missing or unreadable DTD file
    // leaves the target untouched.
    const QByteArray dtd = dtd_bytes(options.dtd_file);

    // What a killed export left goes before this one adds its own.
    remove_leftover_work_folders(dir);
    // From here on, the guard removes the work folder on any exception.
    WorkFolder work(make_work_folder(dir));
    const QString pic = QDir(work.path()).filePath(QString::fromUtf8(PIC_FOLDER));
    if (!QDir(work.path()).mkdir(QString::fromUtf8(PIC_FOLDER))) {
        throw base::Error(QStringLiteral("「%1」を作れません。").arg(shown(pic)));
    }
    const auto write_text = [&](const char* name, const QByteArray& bytes) {
        const QString path = QDir(work.path()).filePath(QString::fromUtf8(name));
        // write_fault may return a system error code for a path. A nonzero code stops the export
        // with that code's message; zero writes normally.
        if (control.write_fault) {
            if (const int code = control.write_fault(path)) {
                throw base::Error(QStringLiteral("「%1」に書き込めません: %2")
                                      .arg(shown(path), base::system_error_message(code)));
            }
        }
        base::write_new_file(path, bytes);
    };
    write_text(RECORD_NAME, record);
    write_text(DTD_NAME, dtd);

    ExportResult result;
    const int total = int(plan.records.size());
    for (const PhotoRecord& r : plan.records) {
        if (progress) {
            // Progress is reported before each copy, so the first call is (0, total). The call
            // after the swap is (total, total).
            progress(result.photos, total);
        }
        copy_exact(r.source_path, QDir(pic).filePath(r.file_name), control);
        ++result.photos;
        // The byte total is taken from each source file's size.
        result.bytes += QFileInfo(r.source_path).size();
    }
    // A stop seen after the last copy still cancels before PHOTO is replaced, and the guard then
    // removes the work folder.
    if (control.stop && control.stop()) {
        throw ExportCancelled{};
    }
    check_contents(work.path(), plan);

    result.folder = QDir(dir).filePath(QString::fromUtf8(PHOTO_FOLDER));
    // replace_folder puts the work folder in PHOTO's place. It returns an old folder it could not
    // remove, and the result reports that folder.
    result.left_aside = base::replace_folder(work.path(), result.folder);
    // release must follow the swap immediately, or the destructor would delete the new delivery.
    work.release();
    if (progress) {
        progress(total, total);
    }
    return result;
}

}  // namespace

}  // namespace delivery
