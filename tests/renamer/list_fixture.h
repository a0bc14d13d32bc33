#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QMap>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "base/path_text.h"
#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/row_data.h"
#include "support/modal_answer.h"
#include "support/photo_fixtures.h"
#include "settings_store/settings.h"
#include "support/settings_sandbox.h"

// A rename window over a photo tree that the test makes, opened without the folder picker.
namespace list_test {

class Fixture {
  public:
    Fixture() : window(std::make_unique<renamer::MainWindow>(settings)) {
        window->resize(900, 600);
        window->show();
    }

    QString root() const { return renamer_path(tree.path()); }
    QString path(const QString& rel) const {
        // In the platform's separators, as the window hands paths out.
        return rel.isEmpty()
                   ? root()
                   : QDir::toNativeSeparators(base::path_text::join(root(), rel));
    }
    QString photo(const QString& rel) {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).path());
        test_support::write_marked_photo(p, 32, 24);
        return p;
    }
    QString folder(const QString& rel) {
        QDir().mkpath(path(rel));
        return path(rel);
    }
    // Opens the tree as the top folder and shows rel.
    void open(const QString& rel = {}) {
        std::vector<renamer::PendingEntry> kept;
        for (const auto& [key, entry] : window->session().pending()) {
            kept.push_back(entry);
        }
        window->session().restore(root(), path(rel), kept, std::nullopt, {}, {});
        settle();
    }
    void show(const QString& rel) {
        window->session().show_folder(path(rel));
        settle();
    }
    // Waits until the folder is listed (and sorted) or the commit has ended.
    void settle() const {
        if (!QTest::qWaitFor([this] { return !window->session().busy(); }, 20000)) {
            qWarning("the rename session is still busy");
        }
    }

    renamer::FileListWidget* list() const { return window->list; }
    QListWidgetItem* row(const QString& on_disk_name) const {
        for (int i = 0; i < list()->count(); ++i) {
            QListWidgetItem* item = list()->item(i);
            if (!renamer::is_up_row(item) && renamer::on_disk_name(item) == on_disk_name) {
                return item;
            }
        }
        return nullptr;
    }
    int row_of(const QString& name) const { return list()->row(row(name)); }
    // On-disk names of the rows, hidden ones in brackets.
    QStringList rows() const {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i) {
            QListWidgetItem* item = list()->item(i);
            const QString name =
                renamer::is_up_row(item) ? QStringLiteral("..") : renamer::on_disk_name(item);
            names.append(item->isHidden() ? QStringLiteral("[%1]").arg(name) : name);
        }
        return names;
    }
    QStringList texts() const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i) {
            if (!list()->item(i)->isHidden()) {
                out.append(list()->item(i)->text());
            }
        }
        return out;
    }
    QStringList marked() const {
        QStringList names;
        for (QListWidgetItem* item : window->_marked_items()) {
            names.append(renamer::on_disk_name(item));
        }
        return names;
    }
    QString current_name() const {
        QListWidgetItem* item = list()->currentItem();
        if (item == nullptr) {
            return {};
        }
        return renamer::is_up_row(item) ? QStringLiteral("..") : renamer::on_disk_name(item);
    }
    void cursor(const QString& name) { list()->set_cursor_row(row_of(name)); }
    QString status() const { return window->statusBar()->currentMessage(); }

    // Every file below the top folder with its bytes.
    QMap<QString, QByteArray> files() const {
        QMap<QString, QByteArray> out;
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile file(p);
            file.open(QIODevice::ReadOnly);
            out.insert(QDir(root()).relativeFilePath(p), file.readAll());
        }
        return out;
    }

    test_support::SettingsSandbox sandbox;
    QTemporaryDir tree;
    settings_store::Settings settings;
    std::unique_ptr<renamer::MainWindow> window;

  private:
    static QString renamer_path(const QString& p) { return base::path_text::absolute(p); }
};

}  // namespace list_test
