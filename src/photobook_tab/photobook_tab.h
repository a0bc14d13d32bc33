#pragma once

#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace settings_store {
class Settings;
}

namespace photobook_tab {

// The photobook tab: one row per photo folder of a parent folder, and the build.
class PhotobookTab : public QWidget {
    Q_OBJECT

  public:
    explicit PhotobookTab(settings_store::Settings& settings, QWidget* parent = nullptr);

    // The parent folder; empty while none is open.
    QString root;

    QLabel* path_label = nullptr;
    QTableWidget* table = nullptr;
    QLabel* status = nullptr;
    QLineEdit* outname_edit = nullptr;
    QPushButton* build_btn = nullptr;

    void load_root(const QString& root, bool keep);
    void toggle_view_mode();
    QString view_mode() const { return _view_mode; }

    nlohmann::ordered_json to_state() const;
    // False when the section is refused; the tab then keeps what it held.
    bool from_state(const nlohmann::ordered_json& state);
    void clear_all();
    void stop_threads();
    void on_settings_changed();

  private:
    void _update_build_button();

    settings_store::Settings& settings;
    QString _view_mode;
};

}  // namespace photobook_tab
