#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "photobook_tab/folder_table.h"
#include "photobook_tab/form_picker.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photobook_tab.h"
#include "settings_store/settings.h"
#include "support/modal_answer.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"

// A photobook tab over a small photo tree made for the test, with its own settings file.
struct TabFixture {
    test_support::SettingsSandbox sandbox;
    QTemporaryDir dir;
    std::unique_ptr<settings_store::Settings> settings;
    std::unique_ptr<photobook_tab::PhotobookTab> tab;
    QString root;

    explicit TabFixture(const QString& root_name = QStringLiteral("現場A")) {
        settings = std::make_unique<settings_store::Settings>();
        // In the platform's separators, as the tab hands paths out.
        root = QDir::toNativeSeparators(QDir(dir.path()).filePath(root_name));
        QDir().mkpath(root);
    }

    void make_tab() { tab = std::make_unique<photobook_tab::PhotobookTab>(*settings); }

    // Waits until the folders being read are shown; false when that takes too long.
    bool wait_loaded() const {
        return QTest::qWaitFor([this] { return !tab->loading(); }, 30000);
    }
    // Reads a parent folder as the buttons do and waits for its rows.
    void load(const QString& path, bool keep) {
        tab->load_root(path, keep);
        wait_loaded();
    }
    // Opens a project section and waits for it to be checked against the disk.
    bool restore(const nlohmann::ordered_json& section) {
        const bool taken = tab->from_state(section);
        wait_loaded();
        return taken;
    }

    // A folder under the parent folder with small photos of the given names.
    QString folder(const QString& name, const QStringList& photos) {
        const QString path = QDir::toNativeSeparators(QDir(root).filePath(name));
        QDir().mkpath(path);
        for (const QString& photo : photos) {
            test_support::write_marked_photo(QDir(path).filePath(photo), 32, 24);
        }
        return path;
    }

    static QString photo(const QString& folder, const QString& name) {
        return QDir::toNativeSeparators(QDir(folder).filePath(name));
    }

    // The tab's views, by their object names.
    template <typename T>
    T* part(const char* name) const {
        T* found = tab->findChild<T*>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }
    photobook_tab::FolderTable* table() const { return part<photobook_tab::FolderTable>("table"); }
    photobook_tab::PhotoGrid* grid() const { return part<photobook_tab::PhotoGrid>("grid"); }
    QLineEdit* major_edit() const { return part<QLineEdit>("major_edit"); }
    QLineEdit* outname_edit() const { return part<QLineEdit>("outname_edit"); }
    QLabel* status() const { return part<QLabel>("status"); }
    QLabel* grid_label() const { return part<QLabel>("grid_label"); }
    QLabel* path_label() const { return part<QLabel>("path_label"); }
    QWidget* progress_row() const { return part<QWidget>("progress_row"); }
    QComboBox* view_combo() const { return part<QComboBox>("view_combo"); }
    QComboBox* bulk_kind() const { return part<QComboBox>("bulk_kind"); }
    QPushButton* build_btn() const { return part<QPushButton>("build_btn"); }
    QPushButton* root_btn() const { return part<QPushButton>("root_btn"); }
    QPushButton* reload_btn() const { return part<QPushButton>("reload_btn"); }
    QPushButton* outname_reset_btn() const { return part<QPushButton>("outname_reset_btn"); }
    QPushButton* row_up_btn() const { return part<QPushButton>("row_up_btn"); }
    QPushButton* row_down_btn() const { return part<QPushButton>("row_down_btn"); }
    QPushButton* bulk_kind_btn() const { return part<QPushButton>("bulk_kind_btn"); }
    QPushButton* bulk_text_btn() const { return part<QPushButton>("bulk_text_btn"); }
    QCheckBox* bulk_check(int column) const {
        return tab->findChild<QCheckBox*>(QStringLiteral("bulk_check_%1").arg(column));
    }
    // A button of the photo tools by its text.
    QPushButton* button(const QString& text) const {
        for (QPushButton* b : tab->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    // The session's row.
    photobook_tab::RowState row(int index) const { return tab->session().rows().at(index); }
    // The caption of a shown photo, as its menu sets it.
    void set_caption(const QModelIndex& item, const std::optional<QString>& caption) const {
        tab->session().set_caption(tab->current_folder(),
                                   item.data(photobook_tab::PATH_ROLE).toString(), caption);
    }
    // Ticks or unticks a shown photo as its check box does.
    static void set_check(const QModelIndex& item, Qt::CheckState state) {
        QVERIFY(item.isValid());
        QVERIFY(const_cast<QAbstractItemModel*>(item.model())
                    ->setData(item, int(state), Qt::CheckStateRole));
    }
    void set_all(bool used) const { tab->session().set_all_used(tab->current_folder(), used); }
    void resort(const char* mode) const {
        if (QByteArray(mode) == "date") {
            tab->session().sort_by_date(tab->current_folder());
        } else {
            tab->session().sort_by_name(tab->current_folder());
        }
    }
    void move_item(const QModelIndex& item, bool to_front) const {
        tab->move_photo(item.data(photobook_tab::PATH_ROLE).toString(), to_front);
    }

    // The folder table through its model, as the view shows it.
    int row_count() const { return table()->model()->rowCount(); }
    int current_row() const { return table()->currentIndex().row(); }
    void set_current(int row, int column = photobook_tab::COL_FOLDER) const {
        table()->setCurrentIndex(table()->model()->index(row, column));
    }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return table()->model()->index(row, column).data(role);
    }
    // A cell's text as typed into it, a cell's check box ticked or not.
    void set_text(int row, int column, const QString& text) const {
        table()->model()->setData(table()->model()->index(row, column), text, Qt::EditRole);
    }
    void tick(int row, int column, bool on) const {
        table()->model()->setData(table()->model()->index(row, column),
                                  on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    // Folder base names of the table rows, in order.
    QStringList row_names() const {
        QStringList names;
        for (int row = 0; row < row_count(); ++row) {
            names << cell(row, photobook_tab::COL_FOLDER).toString();
        }
        return names;
    }

    // File names of the grid items, in order.
    QStringList grid_names() const {
        QStringList names;
        for (int i = 0; i < grid()->count(); ++i) {
            names << QFileInfo(item(i).data(photobook_tab::PATH_ROLE).toString()).fileName();
        }
        return names;
    }

    // File names of a folder's store entries, excluded ones marked with a leading "-".
    QStringList store_names(const QString& folder) const {
        QStringList names;
        for (const auto& e : tab->photos().list(folder)) {
            names << (e.used ? QString() : QStringLiteral("-")) + QFileInfo(e.path).fileName();
        }
        return names;
    }

    // The form picker of a row, as the user picks with it.
    photobook_tab::KindCell* kind_cell(int row) const { return table()->kind_cell(row); }

    void set_kind(int row, int kind) const {
        auto* cell = kind_cell(row);
        cell->setCurrentIndex(cell->findData(kind));
    }

    // The grid's row of a photo by its file name; invalid when it is not shown.
    QModelIndex grid_item(const QString& name) const {
        for (int i = 0; i < grid()->count(); ++i) {
            if (QFileInfo(item(i).data(photobook_tab::PATH_ROLE).toString()).fileName() == name) {
                return item(i);
            }
        }
        return {};
    }
    QModelIndex item(int row) const { return grid()->model()->index(row, 0); }
    // Selects exactly the rows, as the user's clicks would.
    void select(const std::vector<int>& rows) const { grid()->select_rows(rows, -1); }

    // Lets deferred work (page-view rebuilds, queued thumbnails) run.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
};
