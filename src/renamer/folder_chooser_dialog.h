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

    void _reload(const QString& select = {});
    void _make_subdir();

    QTreeWidget* tree = nullptr;
    int _count = 0;

  private:
    void _add_children(QTreeWidgetItem* item, const QString& path);

    QString root;
    QStringList history;
    std::function<void(const QString&)> remember;
};

}  // namespace renamer
