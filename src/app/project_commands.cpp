#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>

#include "app/main_window.h"
#include "app/project_paths.h"
#include "photobook_tab/photobook_tab.h"
#include "project_store/project_file.h"
#include "project_store/relink.h"
#include "renamer/main_window.h"

namespace app {

namespace {

QString filter() {
    return QString::fromUtf8(project_store::PROJECT_FILTER);
}

}  // namespace

QString MainWindow::_project_dialog_dir() const {
    return project_dialog_dir(settings.last_project_dir(),
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void MainWindow::_remember_project_dir(const QString& project_path) {
    settings.set_last_project_dir(QDir::toNativeSeparators(QFileInfo(project_path).absolutePath()));
}

nlohmann::ordered_json MainWindow::project_state() {
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["format"] = project_store::FORMAT_VERSION;
    data["rename"] = rename_tab->to_state();
    data["photobook"] = book_tab->to_state();
    return data;
}

std::pair<bool, bool> MainWindow::apply_project(const nlohmann::ordered_json& data) {
    const auto section = [&](const char* key) -> const nlohmann::ordered_json* {
        if (!data.is_object()) {
            return nullptr;
        }
        const auto it = data.find(key);
        return it != data.end() && it->is_object() ? &*it : nullptr;
    };
    bool rename_taken = false;
    bool book_taken = false;
    if (const auto* rename = section("rename")) {
        rename_taken = rename_tab->from_state(*rename);
    }
    if (const auto* book = section("photobook")) {
        book_taken = book_tab->from_state(*book);
    }
    return {rename_taken, book_taken};
}

nlohmann::ordered_json MainWindow::_comparable_state() {
    return comparable(project_state());
}

void MainWindow::_mark_saved() {
    _saved_state = _comparable_state();
}

void MainWindow::_mark_saved_when_checked() {
    // The photobook section is checked against the disk on a worker thread; photos added
    // or gone since the save are what was opened, not unsaved work.
    const std::optional<nlohmann::ordered_json> opened = _saved_state;
    auto* once = new QObject(this);
    connect(book_tab, &photobook_tab::PhotobookTab::loadFinished, once, [this, opened, once] {
        once->deleteLater();
        if (opened && _saved_state == opened &&
            _comparable_state().value("rename", nlohmann::ordered_json()) ==
                opened->value("rename", nlohmann::ordered_json())) {
            _mark_saved();
        }
    });
}

bool MainWindow::_has_work() const {
    return !rename_tab->root_dir().isEmpty() || !book_tab->root().isEmpty() ||
           rename_tab->pending_count() > 0;
}

bool MainWindow::_is_dirty() {
    return _has_work() && (!_saved_state || *_saved_state != _comparable_state());
}

void MainWindow::_update_title() {
    QString title = QString::fromUtf8(APP_TITLE);
    if (_project_path) {
        title += QStringLiteral(" － ") + QFileInfo(*_project_path).completeBaseName();
    }
    setWindowTitle(title);
}

void MainWindow::_show_status(const QString& text) {
    rename_tab->statusBar()->showMessage(text);
}

bool MainWindow::_ask_save(const QString& title, const QString& action) {
    if (!_is_dirty()) {
        return true;
    }
    QStringList paragraphs{QStringLiteral("保存していない作業があります。")};
    if (const int pending = rename_tab->pending_count(); pending > 0) {
        paragraphs
            << QStringLiteral(
                   "未書き込みの変更が %1 件あります。実際のファイル名はまだ変わっていません。")
                   .arg(pending);
    }
    paragraphs << QStringLiteral("保存せずに%1すると、ここまでの作業は残りません。").arg(action);

    QMessageBox box(QMessageBox::Question, title, paragraphs.join(QStringLiteral("\n\n")),
                    QMessageBox::NoButton, this);
    const QString target =
        _project_path ? QStringLiteral("%1 に上書き").arg(QFileInfo(*_project_path).fileName())
                      : QStringLiteral("名前を付けて保存");
    QPushButton* save = box.addButton(QStringLiteral("保存して%1(%2)").arg(action, target),
                                      QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("保存せずに%1").arg(action), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();

    if (box.clickedButton() == save) {
        return save_project();
    }
    return box.clickedButton() == discard;
}

void MainWindow::new_project() {
    if (!_ask_save(QStringLiteral("新規"), QStringLiteral("新規作成"))) {
        return;
    }
    rename_tab->clear_all();
    book_tab->clear_all();
    _project_path.reset();
    _saved_state.reset();
    _update_title();
    tabs->setCurrentWidget(rename_tab);
    _show_status(QStringLiteral("新規: フォルダを開いてください"));
}

bool MainWindow::_write_project(const QString& path) {
    try {
        project_store::save(path, project_state());
    } catch (const base::Error& e) {
        QMessageBox::critical(this, QStringLiteral("プロジェクトの保存"),
                              QStringLiteral("保存できませんでした:\n%1").arg(e.message()));
        return false;
    }
    return true;
}

bool MainWindow::save_project_as() {
    const QString proposed =
        proposed_project_path(_project_path.value_or(QString()), book_tab->root(),
                              rename_tab->root_dir(), _project_dialog_dir());
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("プロジェクトを保存"),
                                                        proposed, filter());
    if (chosen.isEmpty()) {
        return false;
    }
    const QString path = with_project_ext(chosen);
    // The dialog asked about overwriting the name it was given, not the one with the
    // extension added.
    if (path != chosen && QFileInfo::exists(path)) {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("プロジェクトを保存"),
            QStringLiteral("%1 は既にあります。\n上書きしますか?").arg(QFileInfo(path).fileName()),
            QMessageBox::NoButton, this);
        QPushButton* overwrite =
            box.addButton(QStringLiteral("上書きする"), QMessageBox::AcceptRole);
        box.setDefaultButton(box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole));
        box.exec();
        if (box.clickedButton() != overwrite) {
            return false;
        }
    }
    if (!_write_project(path)) {
        return false;
    }
    _project_path = path;
    _remember_project_dir(path);
    _mark_saved();
    _update_title();
    _show_status(QStringLiteral("プロジェクトを保存: %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool MainWindow::save_project() {
    if (!_project_path) {
        return save_project_as();
    }
    if (!_write_project(*_project_path)) {
        return false;
    }
    _mark_saved();
    _show_status(
        QStringLiteral("プロジェクトを保存: %1").arg(QDir::toNativeSeparators(*_project_path)));
    return true;
}

void MainWindow::open_project() {
    const QString title = QStringLiteral("プロジェクトを開く");
    if (!_ask_save(title, QStringLiteral("開く"))) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, title, _project_path.value_or(_project_dialog_dir()), filter());
    if (path.isEmpty()) {
        return;
    }
    std::optional<nlohmann::ordered_json> data = project_store::load(path);
    if (!data) {
        QMessageBox::critical(this, title,
                              QStringLiteral("このファイルは読み込めませんでした。\n"
                                             "カナミルで保存したプロジェクトを選んでください。"));
        return;
    }
    if (!damaged_sections(*data).isEmpty()) {
        QMessageBox::critical(
            this, title,
            QStringLiteral("このプロジェクトファイルは壊れているため、開けませんでした。\n\n") +
                QDir::toNativeSeparators(path) + QStringLiteral("\n\n今の作業はそのままです。"));
        return;
    }
    _remember_project_dir(path);
    const bool relinked = !project_store::missing_roots(*data).isEmpty();
    if (relinked) {
        data = _relink_project(std::move(*data), path);
        if (!data) {
            return;
        }
    }
    const auto [rename_taken, book_taken] = apply_project(*data);
    // A section with work that a tab did not take: the window does not become this
    // project, so that a later save cannot write the partial state into its file.
    const bool refused = (!rename_taken && !book_taken) ||
                         (!rename_taken && section_has_work(*data, "rename", "root_dir")) ||
                         (!book_taken && section_has_work(*data, "photobook", "root"));
    if (refused) {
        QMessageBox::warning(this, title,
                             QStringLiteral("保存されていたフォルダが見つかりませんでした。\n"
                                            "フォルダを移動・削除していないか確認してください。"));
        return;
    }
    _project_path = path;
    _mark_saved();
    if (relinked) {
        _saved_state.reset();
    } else if (book_taken && book_tab->loading()) {
        _mark_saved_when_checked();
    }
    _update_title();
    const QString name = QFileInfo(path).fileName();
    _show_status(relinked ? QStringLiteral("フォルダを選び直して読み込みました: %1"
                                           "(保存しておくと、次からはそのまま開けます)")
                                .arg(name)
                          : QStringLiteral("プロジェクトを読み込みました: %1").arg(name));
}

std::optional<nlohmann::ordered_json> MainWindow::_relink_project(nlohmann::ordered_json data,
                                                                  const QString& path) {
    const QString title = QStringLiteral("プロジェクトを開く");
    for (QStringList missing = project_store::missing_roots(data); !missing.isEmpty();
         missing = project_store::missing_roots(data)) {
        const QString old = missing.front();
        const QString component = last_component(old);
        const QString name = component.isEmpty() ? old : component;

        QMessageBox box(
            QMessageBox::Warning, title,
            QStringLiteral("保存されていたフォルダが見つかりませんでした。\n\n%1\n\n"
                           "別のパソコンで作ったときや、フォルダを移したときに起きます。\n"
                           "今ある場所を選び直せば、そのまま続きができます。")
                .arg(old),
            QMessageBox::NoButton, this);
        QPushButton* choose =
            box.addButton(QStringLiteral("フォルダを選び直す"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.setDefaultButton(choose);
        box.exec();
        if (box.clickedButton() != choose) {
            return std::nullopt;
        }
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("「%1」が今ある場所を選んでください").arg(name),
            QFileInfo(path).absolutePath());
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        data = project_store::remap_root(data, old, chosen);
        if (project_store::missing_roots(data).contains(old)) {
            // The choice did not resolve this folder; asking again would never end. The
            // tabs refuse what still points nowhere and the user is told.
            break;
        }
    }
    return data;
}

}  // namespace app
