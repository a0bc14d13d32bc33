#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace renamer {

// Chooses the folder that photos are to be moved to, anywhere below the top folder; new
// folders can be made from here at once.
class FolderChooserDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int MAX_DIRS = 3000;

    FolderChooserDialog(const QString& root, const QString& current, int count,
                        const QStringList& history,
                        std::function<void(const QString&)> remember = {},
                        QWidget* parent = nullptr);

    // The path of the current tree item.
    std::optional<QString> selected_path() const;

    QTreeWidget* tree = nullptr;

  private:
    void reload(const QString& select = {});
    void make_subdir();
    void add_children(QTreeWidgetItem* item, const QString& path);

    // Folders listed below the top one, up to MAX_DIRS.
    int dir_count_ = 0;

    QString root;
    QStringList history;
    std::function<void(const QString&)> remember;
};

}  // namespace renamer
