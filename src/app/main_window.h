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

    settings_store::Settings settings;
    QTabWidget* tabs = nullptr;
    renamer::MainWindow* rename_tab = nullptr;
    photobook_tab::PhotobookTab* book_tab = nullptr;

    QPushButton* new_btn = nullptr;
    QPushButton* project_btn = nullptr;
    QPushButton* settings_btn = nullptr;
    QPushButton* help_btn = nullptr;
    QAction* act_new = nullptr;

    std::optional<QString> _project_path;
    std::optional<nlohmann::ordered_json> _saved_state;
    bool _focused_once = false;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool _typing() const;

    // The project data of both tabs, and handing it back: (rename taken, photobook taken).
    nlohmann::ordered_json project_state();
    std::pair<bool, bool> apply_project(const nlohmann::ordered_json& data);
    nlohmann::ordered_json _comparable_state();
    void _mark_saved();
    // Marks the opened project saved again once the photobook tab has checked it.
    void _mark_saved_when_checked();
    bool _has_work() const;
    bool _is_dirty();
    void _update_title();
    // Asks for every missing top folder of data in turn; the data with all of them
    // relinked, or nothing when the user gave up. path is the project file's.
    std::optional<nlohmann::ordered_json> _relink_project(nlohmann::ordered_json data,
                                                          const QString& path);

  public Q_SLOTS:
    void switch_tab();
    void _on_tab_changed(int index);
    void _on_root_changed(const QString& root);
    void _on_committed(const QString& root);

    void open_help();
    void open_settings();

    void new_project();
    void open_project();
    bool save_project_as();
    bool save_project();
    // True: go on with `action`; false: stop.
    bool _ask_save(const QString& title, const QString& action);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* _make_corner_buttons();
    void _show_status(const QString& text);
    // Writes the project to path; false after telling the user why it failed.
    bool _write_project(const QString& path);
    QString _project_dialog_dir() const;
    void _remember_project_dir(const QString& project_path);
};

}  // namespace app
