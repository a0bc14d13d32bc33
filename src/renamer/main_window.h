#pragma once

#include <QMainWindow>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>

class QAction;
class QListWidget;
class QToolBar;

namespace renamer {

// The rename tab's window. Hosted in the main window's first tab as a plain child
// widget, so its tool bar and status bar appear inside the tab.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Empty while no top folder is open.
    QString root_dir;

    QToolBar* toolbar = nullptr;
    // Hidden unless a host that can open projects shows it.
    QAction* act_open_project = nullptr;
    QListWidget* list = nullptr;

    // The tab's own keys of the shared settings file.
    std::unique_ptr<QSettings> settings;
    QString dup_style;
    int dup_start = 0;
    QStringList words;
    QStringList name_history;
    QStringList dir_history;

    int _pending_count() const;

    nlohmann::ordered_json to_state() const;
    // False when the section is refused; the window then keeps what it held.
    bool from_state(const nlohmann::ordered_json& state);
    void clear_all();

  Q_SIGNALS:
    void committed(const QString& root);
    void rootChanged(const QString& root);
    void openProjectRequested();
};

}  // namespace renamer
