/*
 * Implements the relink loop declared in the header. It asks project_store which top folders of
 * the data are missing, shows a warning box for the first one and lets the user pick its present
 * place, then rewrites the data with project_store::remap_root and asks again. The data is taken
 * by value and changed only in this copy, so the caller's data is untouched when the user cancels.
 */
#include "app/relink_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "app/project_paths.h"
#include "project_store/relink.h"

namespace app {

std::optional<nlohmann::ordered_json> relink_missing_folders(QWidget* parent,
                                                             nlohmann::ordered_json data,
                                                             const QString& project_path) {
    const QString title = QStringLiteral("プロジェクトを開く");
    // The missing list is worked out again after each remap instead of walked once, so each pass
    // sees the data as it now stands.
    for (QStringList missing = project_store::missing_roots(data); !missing.isEmpty();
         missing = project_store::missing_roots(data)) {
        const QString old = missing.front();
        const QString component = last_component(old);
        // For a root such as "D:\" last_component is empty, so the whole stored path names the
        // folder in the dialog's title.
        const QString name = component.isEmpty() ? old : component;

        QMessageBox box(
            QMessageBox::Warning, title,
            QStringLiteral("保存されていたフォルダが見つかりませんでした。\n\n%1\n\n"
                           "別のパソコンで作ったときや、フォルダを移したときに起きます。\n"
                           "今ある場所を選び直せば、そのまま続きができます。")
                .arg(old),
            QMessageBox::NoButton, parent);
        QPushButton* choose =
            box.addButton(QStringLiteral("フォルダを選び直す"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.setDefaultButton(choose);
        box.exec();
        if (box.clickedButton() != choose) {
            return std::nullopt;
        }
        const QString chosen = QFileDialog::getExistingDirectory(
            parent, QStringLiteral("「%1」が今ある場所を選んでください").arg(name),
            QFileInfo(project_path).absolutePath());
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        data = project_store::remap_root(data, old, chosen);
        if (project_store::missing_roots(data).contains(old)) {
            // The choice did not resolve this folder; asking again would never end. The
            // tabs refuse what still points nowhere and the user is told.
            break;
        }
    }
    // Reached when nothing is missing, or after the break, so the returned data can still hold a
    // root that points nowhere.
    return data;
}

}  // namespace app
