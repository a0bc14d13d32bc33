#pragma once

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "renamer/main_window.h"
#include "settings_store/settings.h"
#include "support/exif_photos.h"
#include "support/modal_answer.h"
#include "support/settings_sandbox.h"
#include "tab_view.h"

// A rename window over a photo tree made by the test, with its own settings file.
namespace rename_test {

class WindowFixture : public TabView {
  public:
    WindowFixture() : window(std::make_unique<renamer::MainWindow>(settings)) {
        tab_ = window.get();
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

    test_support::SettingsSandbox sandbox;
    QTemporaryDir tree;
    settings_store::Settings settings;
    std::unique_ptr<renamer::MainWindow> window;
};

// Answers a question box with `button`, then the box that follows it with OK.
class TwoAnswers {
  public:
    explicit TwoAnswers(const QString& button = QStringLiteral("Yes"),
                        const QString& then = QStringLiteral("OK")) {
        first = std::make_unique<test_support::ModalAnswer>([this, button, then](QWidget* dialog) {
            second = std::make_unique<test_support::ModalAnswer>(test_support::click_button(then));
            test_support::click_button(button)(dialog);
        });
    }
    TwoAnswers(const TwoAnswers&) = delete;
    TwoAnswers& operator=(const TwoAnswers&) = delete;

    std::unique_ptr<test_support::ModalAnswer> first;
    std::unique_ptr<test_support::ModalAnswer> second;
};

}  // namespace rename_test
