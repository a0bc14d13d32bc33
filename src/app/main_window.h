#pragma once

#include <QMainWindow>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "settings_store/settings.h"

class QAction;
class QPushButton;
class QTabWidget;

namespace renamer {
class MainWindow;
}
namespace photobook_tab {
class PhotobookTab;
}

namespace app {

inline constexpr const char* APP_TITLE = "カナミル";
inline constexpr const char* APP_VERSION = "1.0";

// icon.ico in the resource folder, or nothing when it is not there.
std::optional<QString> icon_path();

// The one top-level window: the rename tab and the photobook tab, the corner buttons,
// the window-wide keys and the project commands.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The program's one settings object, and the two tabs.
    settings_store::Settings& settings() { return settings_; }
    renamer::MainWindow* rename_tab() const { return rename_tab_; }
    photobook_tab::PhotobookTab* book_tab() const { return book_tab_; }

    // The project file the window was last saved to or opened from.
    const std::optional<QString>& project_path() const { return project_path_; }
    // Work that new, open or quitting would lose without a save.
    bool has_unsaved_work();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // How long closing during a build waits for it to stop before letting it go.
    static constexpr int BUILD_STOP_MS = 30000;

  public Q_SLOTS:
    void switch_tab();

    void open_help();
    void open_settings();

    void new_project();
    void open_project();
    bool save_project_as();
    bool save_project();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The corner buttons and the 新規 action. These and the tab widget have their member's
    // name, without the underscore, as object name.
    QWidget* make_corner_buttons();

    void on_tab_changed(int index);
    void on_root_changed(const QString& root);
    void on_committed(const QString& root);
    // Keeps the window's commands and the rename tab out of reach while a build runs.
    void on_building_changed(bool building);
    // Closing during a build: true when the user wants the build stopped.
    bool ask_stop_build();

    // A text field, list of choices or number box has the keyboard: plain keys are typing.
    bool typing_in_field() const;

    // The project data of both tabs, and handing it back: (rename taken, photobook taken).
    nlohmann::ordered_json project_state();
    std::pair<bool, bool> apply_project(const nlohmann::ordered_json& data);
    nlohmann::ordered_json comparable_state();
    // A fingerprint of a state: the window keeps fingerprints, not copies, so that a large
    // project costs its memory once.
    static QByteArray fingerprint(const nlohmann::ordered_json& state);
    // The fingerprint of the rename section as comparable_state() holds it.
    QByteArray rename_fingerprint();
    void mark_saved();
    // Marks the opened project saved again once the photobook tab has checked it.
    void mark_saved_when_checked();
    bool has_work() const;
    void update_title();
    // True: go on with `action`; false: stop.
    bool ask_save(const QString& title, const QString& action);
    void show_status(const QString& text);
    // Writes the project to path; false after telling the user why it failed.
    bool write_project(const QString& path);
    QString project_dialog_start() const;
    void remember_project_dir(const QString& path);

    settings_store::Settings settings_;
    QTabWidget* tabs_ = nullptr;
    renamer::MainWindow* rename_tab_ = nullptr;
    photobook_tab::PhotobookTab* book_tab_ = nullptr;

    QPushButton* new_btn_ = nullptr;
    QPushButton* project_btn_ = nullptr;
    QPushButton* settings_btn_ = nullptr;
    QPushButton* help_btn_ = nullptr;
    QAction* act_new_ = nullptr;

    std::optional<QString> project_path_;
    // The fingerprint of the comparable state at the last save or open; none: everything
    // counts as unsaved.
    std::optional<QByteArray> saved_state_;
    bool focused_once_ = false;
    // The user asked to quit during a build: the window closes once the build has stopped.
    bool close_after_build_ = false;
    QWidget* corner_ = nullptr;
};

}  // namespace app
