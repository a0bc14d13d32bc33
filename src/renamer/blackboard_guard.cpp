#include "renamer/blackboard_guard.h"

#include "base/path_text.h"
#include "core/photo_header.h"

namespace renamer {

namespace pt = base::path_text;

namespace {

// At most this many photos are named; the rest are counted.
constexpr int LISTED = 8;

QString listed_names(const QStringList& paths) {
    QString text;
    for (int i = 0; i < paths.size(); ++i) {
        if (i == LISTED) {
            text += QStringLiteral("\n・ほか %1 件").arg(paths.size() - LISTED);
            break;
        }
        text += QStringLiteral("\n・") + pt::file_name(paths[i]);
    }
    return text;
}

}  // namespace

QStringList blackboard_photos(const QStringList& paths) {
    QStringList found;
    for (const QString& path : paths) {
        // Whether the XMP names the blackboard's schema is enough, and cheaper than parsing
        // it: a packet the parser refuses may still come with a check value, and the date
        // write is then refused all the same.
        photobook_core::BlackboardPackets packets;
        photobook_core::read_photo_header(path, packets);
        if (!packets.empty()) {
            found << path;
        }
    }
    return found;
}

QString blackboard_date_warning(const QStringList& paths) {
    return QStringLiteral(
               "電子小黒板のデータがある写真が %1 件あります。撮影日時を書き込むと"
               "写真の改ざん検知値が合わなくなり、電子納品の検査で改ざんと"
               "みなされます。下のチェックを入れない限り、これらの写真の"
               "撮影日時は変えません(作成日時合わせはできます)。")
               .arg(paths.size()) +
           listed_names(paths);
}

QString blackboard_commit_warning(const QStringList& paths) {
    return QStringLiteral(
               "\n\n注意: 電子小黒板のデータがある写真 %1 件に撮影日時を書き込みます。"
               "書き込むと改ざん検知値が合わなくなり、電子納品の検査で改ざんと"
               "みなされます。元には戻せません。")
               .arg(paths.size()) +
           listed_names(paths);
}

}  // namespace renamer
