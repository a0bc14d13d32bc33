#pragma once

#include <QDir>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "renamer/file_list_widget.h"
#include "renamer/main_window.h"
#include "renamer/row_data.h"
#include "support/exif_photos.h"
#include "support/modal_answer.h"
#include "settings_store/settings.h"
#include "support/settings_sandbox.h"

// A rename window over a photo tree made by the test, with its own settings file.
namespace rename_test {

class WindowFixture {
  public:
    WindowFixture() : window(std::make_unique<renamer::MainWindow>(settings)) {
        window->resize(900, 600);
        window->show();
        // Focus only moves inside the active window.
        window->activateWindow();
        QTest::qWaitForWindowActive(window.get());
    }

    // In the platform's separators, as the window hands paths out.
    QString root() const { return QDir::toNativeSeparators(tree.path()); }
    QString path(const QString& rel) const {
        return rel.isEmpty() ? root() : QDir::toNativeSeparators(tree.filePath(rel));
    }
    // A photo with real EXIF whose bytes are its own.
    QString photo(const QString& rel) {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).path());
        test_support::write_exif_photo(p, rel);
        return p;
    }
    QString folder(const QString& rel) {
        QDir().mkpath(path(rel));
        return path(rel);
    }
    // Opens the tree with rel shown, as a project would.
    bool open(const QString& rel = {}) {
        nlohmann::ordered_json state = {{"root_dir", root().toStdString()},
                                        {"directory", path(rel).toStdString()}};
        const bool taken = window->from_state(state);
        settle();
        return taken;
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
            if (renamer::on_disk_name(list()->item(i)) == on_disk_name) {
                return list()->item(i);
            }
        }
        return nullptr;
    }
    int row_of(const QString& on_disk_name) const { return list()->row(row(on_disk_name)); }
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
    QString current_name() const {
        QListWidgetItem* item = list()->currentItem();
        return item ? renamer::on_disk_name(item) : QString();
    }

    test_support::SettingsSandbox sandbox;
    QTemporaryDir tree;
    settings_store::Settings settings;
    std::unique_ptr<renamer::MainWindow> window;
};

// Answers a question box with `button`, then the box that follows it with OK.
class TwoAnswers {
  public:
    explicit TwoAnswers(const QString& button = QStringLiteral("Yes")) {
        first = std::make_unique<test_support::ModalAnswer>([this, button](QWidget* dialog) {
            second = std::make_unique<test_support::ModalAnswer>(
                test_support::click_button(QStringLiteral("OK")));
            test_support::click_button(button)(dialog);
        });
    }
    TwoAnswers(const TwoAnswers&) = delete;
    TwoAnswers& operator=(const TwoAnswers&) = delete;

    std::unique_ptr<test_support::ModalAnswer> first;
    std::unique_ptr<test_support::ModalAnswer> second;
};

}  // namespace rename_test
