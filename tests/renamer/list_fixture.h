#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "base/path_text.h"
#include "renamer/main_window.h"
#include "settings_store/settings.h"
#include "support/modal_answer.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"
#include "tab_view.h"

// A rename window over a photo tree that the test makes, opened without the folder picker.
namespace list_test {

class Fixture : public rename_test::TabView {
  public:
    Fixture() : window(std::make_unique<renamer::MainWindow>(settings)) {
        tab_ = window.get();
        window->resize(900, 600);
        window->show();
    }

    QString root() const { return renamer_path(tree.path()); }
    QString path(const QString& rel) const {
        // In the platform's separators, as the window hands paths out.
        return rel.isEmpty() ? root()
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
