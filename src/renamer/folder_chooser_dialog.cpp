/*
 * A dialog that shows the folder tree under root and lets the user pick one folder, or first
 * create a subfolder. reload rebuilds the whole tree through recursive add_children, capped at
 * MAX_DIRS folders in total, and reselects a path by comparing same_path_key values. make_subdir
 * creates the folder under the current item, optionally passes its name to remember, and reloads
 * with the new folder selected. The caller reads the choice through selected_path after exec.
 */
#include "renamer/folder_chooser_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/path_text.h"
#include "renamer/name_input_dialog.h"
#include "renamer/name_sanitize.h"

namespace renamer {

namespace pt = base::path_text;

namespace {

// Each item keeps its full path in this role; the displayed text is only the last name.
constexpr int PATH_DATA = Qt::UserRole;

// Falls back to the full path when file_name yields nothing.
QString name_or_path(const QString& path) {
    const QString name = pt::file_name(path);
    return name.isEmpty() ? path : name;
}

}  // namespace

FolderChooserDialog::FolderChooserDialog(const QString& root, const QString& current, int count,
                                         const QStringList& history,
                                         std::function<void(const QString&)> remember,
                                         QWidget* parent)
    : QDialog(parent), root(root), history(history), remember(std::move(remember)) {
    setWindowTitle(QStringLiteral("移動先フォルダを選択"));
    resize(460, 480);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("%1 件の移動先フォルダを選んでください。\n"
                                            "(実際の移動は「書き込み」ボタンを押したときです)")
                                 .arg(count),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    layout->addWidget(tree, 1);
    auto* row = new QHBoxLayout();
    auto* make = new QPushButton(QStringLiteral("新規フォルダ (K)"), this);
    make->setToolTip(
        QStringLiteral("選択中のフォルダの下に新しいフォルダを作ります(ショートカット: K)"));
    // Because this button is not auto-default, Enter goes to the OK button instead of creating a
    // folder.
    make->setAutoDefault(false);
    row->addWidget(make);
    row->addStretch(1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(make, &QPushButton::clicked, this, &FolderChooserDialog::make_subdir);
    // The item is made current first, so selected_path returns the double-clicked folder.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        tree->setCurrentItem(item);
        accept();
    });
    // A shortcut, because the tree would take K as the start of a keyboard search.
    auto* make_key = new QShortcut(QKeySequence(Qt::Key_K), this);
    connect(make_key, &QShortcut::activated, this, &FolderChooserDialog::make_subdir);
    reload(current);
    tree->setFocus();
}

std::optional<QString> FolderChooserDialog::selected_path() const {
    if (QTreeWidgetItem* item = tree->currentItem()) {
        return item->data(0, PATH_DATA).toString();
    }
    return std::nullopt;
}

void FolderChooserDialog::reload(const QString& select) {
    tree->clear();
    // The folder cap counts per reload, so it restarts at zero each time.
    dir_count_ = 0;
    auto* top = new QTreeWidgetItem(tree, {name_or_path(root)});
    top->setData(0, PATH_DATA, root);
    add_children(top, root);
    top->setExpanded(true);
    // The root and its first level start expanded; deeper levels start collapsed.
    for (int i = 0; i < top->childCount(); ++i) {
        top->child(i)->setExpanded(true);
    }
    if (!select.isEmpty()) {
        // Paths are compared by same_path_key, not as raw text, and the first match in tree order
        // wins.
        const QString key = pt::same_path_key(select);
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (pt::same_path_key((*it)->data(0, PATH_DATA).toString()) == key) {
                tree->setCurrentItem(*it);
                tree->scrollToItem(*it);
                break;
            }
        }
    }
    // With no match or no select path, the root becomes current, so selected_path returns a value
    // after any reload.
    if (tree->currentItem() == nullptr) {
        tree->setCurrentItem(top);
    }
}

void FolderChooserDialog::add_children(QTreeWidgetItem* item, const QString& path) {
    // The tree is built depth-first: each folder's whole subtree is added before its next sibling,
    // so once the cap is reached, later siblings and branches are left out.
    if (dir_count_ >= MAX_DIRS) {
        return;
    }
    FolderEntries entries;
    QString error;
    // An unreadable folder gets no children, and its error text is not shown.
    if (!read_folder(path, entries, error)) {
        return;
    }
    natural_sort(entries.dirs);
    for (const QString& name : entries.dirs) {
        if (dir_count_ >= MAX_DIRS) {
            return;
        }
        ++dir_count_;
        const QString child_path = pt::join(path, name);
        auto* child = new QTreeWidgetItem(item, {name});
        child->setData(0, PATH_DATA, child_path);
        add_children(child, child_path);
    }
}

void FolderChooserDialog::make_subdir() {
    // Without a current item, the new folder goes under root.
    const QString base = selected_path().value_or(root);
    NameInputDialog input(QStringLiteral("新規フォルダ"),
                          QStringLiteral("「%1」の下に作成する名前:").arg(name_or_path(base)),
                          history, QString(), this);
    if (input.exec() != QDialog::Accepted) {
        return;
    }
    // A name that sanitize_dirname reduces to empty is refused before anything is created.
    const QString name = sanitize_dirname(input.name());
    if (name.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("新規フォルダ"),
                             QStringLiteral("フォルダ名が空です。"));
        return;
    }
    const QString path = pt::join(base, name);
    QString error;
    if (!make_folder(path, true, error)) {
        QMessageBox::critical(this, QStringLiteral("新規フォルダ"),
                              QStringLiteral("作成できませんでした:\n%1").arg(error));
        return;
    }
    // The name is remembered only after creation succeeded and only when the input's keep is set.
    // Prepending puts the newest name first in this dialog's history for the next input, without
    // duplicates.
    if (input.keep() && remember) {
        remember(name);
        if (!history.contains(name)) {
            history.prepend(name);
        }
    }
    // Reloading makes the new folder appear and become current.
    reload(path);
}

}  // namespace renamer
