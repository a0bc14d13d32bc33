#pragma once

#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>

#include "renamer/elided_label.h"
#include "renamer/file_list_widget.h"
#include "renamer/folder_chooser_dialog.h"
#include "renamer/main_window.h"
#include "renamer/preview_label.h"
#include "renamer/row_data.h"
#include "support/modal_answer.h"

// The rename tab as its user sees it: the list's rows read from its model, its widgets
// found by name, and the keys and buttons that act on it.
namespace rename_test {

// Chooses the tree item of path in the move chooser and accepts it.
inline std::function<void(QWidget*)> choose_folder(const QString& path) {
    return [path](QWidget* dialog) {
        auto* chooser = qobject_cast<renamer::FolderChooserDialog*>(dialog);
        QVERIFY(chooser);
        for (QTreeWidgetItemIterator it(chooser->tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == path) {
                chooser->tree->setCurrentItem(*it);
            }
        }
        chooser->accept();
    };
}

class TabView {
  public:
    // --- widgets, by their object names ------------------------------------------------
    template <typename T>
    T* part(const char* name) const {
        T* found = tab_->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) {
            qFatal("the rename tab has no %s", name);
        }
        return found;
    }
    renamer::FileListWidget* list() const { return part<renamer::FileListWidget>("list"); }
    QLineEdit* rename_edit() const { return part<QLineEdit>("rename_edit"); }
    QLabel* ext_label() const { return part<QLabel>("ext_label"); }
    QPushButton* apply_btn() const { return part<QPushButton>("apply_btn"); }
    QPushButton* commit_btn() const { return part<QPushButton>("commit_btn"); }
    QPushButton* settings_btn() const { return part<QPushButton>("settings_btn"); }
    QComboBox* sort_combo() const { return part<QComboBox>("sort_combo"); }
    renamer::ElidedLabel* info_label() const { return part<renamer::ElidedLabel>("info_label"); }
    renamer::ElidedLabel* path_label() const { return part<renamer::ElidedLabel>("path_label"); }
    renamer::PreviewLabel* preview() const { return part<renamer::PreviewLabel>("preview"); }
    QLabel* pending_label() const { return part<QLabel>("pending_label"); }
    QAction* action(const char* name) const { return part<QAction>(name); }
    // Triggers the tool bar's or the tab's action of that name (act_...).
    void trigger(const char* name) const { action(name)->trigger(); }
    QString status() const { return tab_->statusBar()->currentMessage(); }

    // --- rows, as the list's model gives them ---------------------------------------------
    int count() const { return list()->model()->rowCount(); }
    QVariant data(int row, int role) const { return list()->model()->index(row, 0).data(role); }
    // The row whose on-disk name is name (".." for the go-up row), or -1.
    int row_of(const QString& name) const {
        for (int r = 0; r < count(); ++r) {
            if (data(r, renamer::NAME_ROLE).toString() == name) {
                return r;
            }
        }
        return -1;
    }
    // On-disk names of the rows, hidden ones in brackets.
    QStringList rows() const {
        QStringList names;
        for (int r = 0; r < count(); ++r) {
            const QString name = data(r, renamer::NAME_ROLE).toString();
            names.append(list()->isRowHidden(r) ? QStringLiteral("[%1]").arg(name) : name);
        }
        return names;
    }
    // The texts of the rows shown.
    QStringList texts() const {
        QStringList out;
        for (int r = 0; r < count(); ++r) {
            if (!list()->isRowHidden(r)) {
                out.append(data(r, Qt::DisplayRole).toString());
            }
        }
        return out;
    }
    QString text(const QString& name) const {
        return data(row_of(name), Qt::DisplayRole).toString();
    }
    // The row's own text colour; invalid for the list's colour.
    QColor colour(const QString& name) const {
        const QVariant brush = data(row_of(name), Qt::ForegroundRole);
        return brush.isValid() ? brush.value<QBrush>().color() : QColor();
    }
    QString proposed_stem(const QString& name) const {
        return data(row_of(name), renamer::STEM_ROLE).toString();
    }
    QString row_path(const QString& name) const {
        return data(row_of(name), renamer::PATH_ROLE).toString();
    }
    bool deleted(const QString& name) const {
        return data(row_of(name), renamer::DELETE_ROLE).toBool();
    }
    bool hidden(const QString& name) const { return list()->isRowHidden(row_of(name)); }
    // Any change waiting for the commit: name, date, move or deletion.
    bool pending(const QString& name) const {
        const int r = row_of(name);
        return r >= 0 && tab_->session().row(r).is_pending();
    }
    QStringList marked() const {
        QStringList names;
        for (int r = 0; r < count(); ++r) {
            if (data(r, renamer::MARK_ROLE).toBool()) {
                names.append(data(r, renamer::NAME_ROLE).toString());
            }
        }
        return names;
    }
    QString current_name() const {
        const int r = list()->current_row();
        return r < 0 ? QString() : data(r, renamer::NAME_ROLE).toString();
    }

    // --- acting as the user does ------------------------------------------------------------
    // Puts the cursor on the row, as a plain click does (no mark changes).
    void cursor(const QString& name) const { list()->set_cursor_row(row_of(name)); }
    // A key pressed in the list.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        list()->setFocus();
        QTest::keyClick(list(), key, modifiers);
    }
    // Ctrl+Space on the row: its mark toggled, the range anchor put there.
    void toggle_mark(const QString& name) const {
        cursor(name);
        key(Qt::Key_Space, Qt::ControlModifier);
    }
    // Marks from the anchor to the row (Shift+Space).
    void mark_range_to(const QString& name) const {
        cursor(name);
        key(Qt::Key_Space, Qt::ShiftModifier);
    }
    // D on the row.
    void delete_row(const QString& name) const {
        cursor(name);
        key(Qt::Key_D);
    }
    // Waits until the folder is listed (and sorted) or the commit has ended.
    void settle() const {
        if (!QTest::qWaitFor([this] { return !tab_->session().busy(); }, 20000)) {
            qWarning("the rename session is still busy");
        }
    }
    // Enter on the folder row (or the go-up row ".."), and the listing that follows.
    void enter(const QString& name) const {
        cursor(name);
        key(Qt::Key_Return);
        settle();
    }
    // ← in the list, and the listing that follows.
    void go_up() const {
        key(Qt::Key_Left);
        settle();
    }
    // Types stem into the name field for the row and presses Enter there.
    void rename(const QString& name, const QString& stem) const {
        cursor(name);
        rename_edit()->setFocus();
        rename_edit()->setText(stem);
        QTest::keyClick(rename_edit(), Qt::Key_Return);
    }

    // 移動(M) for the row, choosing folder (a path) in the chooser.
    void move(const QString& name, const QString& folder) const {
        cursor(name);
        test_support::ModalAnswer answer(choose_folder(folder));
        trigger("act_move");
        QVERIFY(answer.answered());
    }

  protected:
    renamer::MainWindow* tab_ = nullptr;
};

}  // namespace rename_test
