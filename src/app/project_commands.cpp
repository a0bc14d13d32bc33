/*
 * Carries out the window's project commands (new, open, save, save as) and the unsaved-work check
 * that guards new, open and quitting. project_state gathers both tabs' state under a format
 * number, and apply_project hands the sections back to the tabs. Unsaved work is judged by
 * comparing a SHA-256 fingerprint of the comparable state with saved_state_. mark_saved sets that
 * fingerprint after each save and each accepted open; new and a relinked open clear it. Opening
 * runs size, content and damage checks, then path cleaning and optional relinking, all before any
 * tab receives the data.
 */
#include <QCryptographicHash>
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
#include "app/relink_dialog.h"
#include "photobook_tab/photobook_tab.h"
#include "project_store/project_file.h"
#include "project_store/project_limits.h"
#include "project_store/relink.h"
#include "renamer/main_window.h"

namespace app {

namespace {

QString filter() {
    return QString::fromUtf8(project_store::PROJECT_FILTER);
}

// Feeds the serialiser's text straight into the hash: a fingerprint never holds the
// state's whole text, which for a large project is as big as the file.
class HashingOutput : public nlohmann::detail::output_adapter_protocol<char> {
  public:
    // Holds a reference only, so the hash must outlive this output; fingerprint keeps both in one
    // scope.
    explicit HashingOutput(QCryptographicHash& hash) : hash_(hash) {}
    // Bytes buffered since the last flush reach the hash only here, which is why fingerprint ends
    // the serialiser's scope before reading the result.
    ~HashingOutput() override { flush(); }
    HashingOutput(const HashingOutput&) = delete;
    HashingOutput& operator=(const HashingOutput&) = delete;
    // Single characters collect in the 4096-byte buffer, which is flushed first when full, so the
    // hash sees few small additions.
    void write_character(char c) override {
        if (used_ == sizeof(buffer_)) {
            flush();
        }
        buffer_[used_++] = c;
    }
    void write_characters(const char* s, std::size_t length) override {
        // Flushing first keeps the hashed bytes in the same order as the serialised text.
        flush();
        hash_.addData(QByteArrayView(s, qsizetype(length)));
    }

  private:
    void flush() {
        hash_.addData(QByteArrayView(buffer_, qsizetype(used_)));
        used_ = 0;
    }

    QCryptographicHash& hash_;
    char buffer_[4096];
    std::size_t used_ = 0;
};

}  // namespace

// Returns the remembered project folder when it is still a directory, otherwise the user's
// Documents folder.
QString MainWindow::project_dialog_start() const {
    return project_dialog_dir(settings_.last_project_dir(),
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void MainWindow::remember_project_dir(const QString& path) {
    // Remembers the folder that holds the file, not the file itself; on Windows "C:/work/a.qnvl"
    // is stored as "C:\work".
    settings_.set_last_project_dir(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

// ordered_json keeps members in insertion order (format, rename, photobook), so the same tab
// states always serialise to the same text and give the same fingerprint.
nlohmann::ordered_json MainWindow::project_state() {
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["format"] = project_store::FORMAT_VERSION;
    data["rename"] = rename_tab_->to_state();
    data["photobook"] = book_tab_->to_state();
    return data;
}

std::pair<bool, bool> MainWindow::apply_project(const nlohmann::ordered_json& data) {
    // A section counts only when data is an object and the key names an object; otherwise that tab
    // is never called and its flag stays false.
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
        // Each flag is whatever the tab's from_state reports.
        rename_taken = rename_tab_->from_state(*rename);
    }
    if (const auto* book = section("photobook")) {
        book_taken = book_tab_->from_state(*book);
    }
    return {rename_taken, book_taken};
}

nlohmann::ordered_json MainWindow::comparable_state() {
    // Leaves out the selection-only members (see comparable), so moving the current row does not
    // count as unsaved work.
    return comparable(project_state());
}

QByteArray MainWindow::fingerprint(const nlohmann::ordered_json& state) {
    // Equal states give equal texts: members keep their order, and the text is the one
    // encode writes.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        // The output flushes its last bytes when the serialiser lets it go.
        nlohmann::detail::serializer<nlohmann::ordered_json> text(
            std::make_shared<HashingOutput>(hash), ' ',
            nlohmann::ordered_json::error_handler_t::replace);
        // Arguments: pretty-printed, non-ASCII kept as UTF-8, indent of one; invalid UTF-8 is
        // replaced rather than thrown, so fingerprinting never fails on odd text.
        text.dump(state, true, false, 1);
    }
    return hash.result();
}

QByteArray MainWindow::rename_fingerprint() {
    // Matches what comparable does to the rename section: "current" is dropped before hashing.
    nlohmann::ordered_json rename = rename_tab_->to_state();
    if (rename.is_object()) {
        rename.erase("current");
    }
    return fingerprint(rename);
}

void MainWindow::mark_saved() {
    saved_state_ = fingerprint(comparable_state());
}

void MainWindow::mark_saved_when_checked() {
    // The photobook section is checked against the disk on a worker thread; photos added
    // or gone since the save are what was opened, not unsaved work.
    const std::optional<QByteArray> opened = saved_state_;
    const QByteArray rename_opened = rename_fingerprint();
    // A throwaway context object: deleting it drops the connection, so the lambda acts on the
    // first loadFinished only; deleteLater avoids deleting it inside the emission.
    auto* once = new QObject(this);
    connect(book_tab_, &photobook_tab::PhotobookTab::loadFinished, once,
            [this, opened, rename_opened, once] {
                once->deleteLater();
                // Re-marks only when nothing has happened since the open: no save, new or other
                // open changed saved_state_, and the rename section is unchanged. If the user
                // edited the rename tab meanwhile, that work stays unsaved.
                if (opened && saved_state_ == opened && rename_fingerprint() == rename_opened) {
                    mark_saved();
                }
            });
}

bool MainWindow::has_work() const {
    // An empty window (no folder in either tab, no pending renames) never counts as unsaved, so
    // new, open and quit do not ask.
    return !rename_tab_->root_dir().isEmpty() || !book_tab_->root().isEmpty() ||
           rename_tab_->pending_count() > 0;
}

bool MainWindow::has_unsaved_work() {
    // Without a stored fingerprint, any work counts as unsaved; otherwise the current fingerprint
    // must differ from it.
    return has_work() && (!saved_state_ || *saved_state_ != fingerprint(comparable_state()));
}

void MainWindow::update_title() {
    QString title = QString::fromUtf8(APP_TITLE);
    if (project_path_) {
        // completeBaseName drops only the last suffix, so "site.a.qnvl" shows as "site.a".
        title += QStringLiteral(" － ") + QFileInfo(*project_path_).completeBaseName();
    }
    setWindowTitle(title);
}

void MainWindow::show_status(const QString& text) {
    // Status messages go to the rename tab's status bar.
    rename_tab_->statusBar()->showMessage(text);
}

// Returns true with no dialog when nothing is unsaved. "Save" returns save_project's result, so a
// cancelled save-as or failed write also stops the action. "Discard" returns true. Cancel, or
// closing the box, returns false.
bool MainWindow::ask_save(const QString& title, const QString& action) {
    if (!has_unsaved_work()) {
        return true;
    }
    QStringList paragraphs{QStringLiteral("保存していない作業があります。")};
    // Pending renames get their own paragraph with their count.
    if (const int pending = rename_tab_->pending_count(); pending > 0) {
        paragraphs
            << QStringLiteral(
                   "未書き込みの変更が %1 件あります。実際のファイル名はまだ変わっていません。")
                   .arg(pending);
    }
    paragraphs << QStringLiteral("保存せずに%1すると、ここまでの作業は残りません。").arg(action);

    QMessageBox box(QMessageBox::Question, title, paragraphs.join(QStringLiteral("\n\n")),
                    QMessageBox::NoButton, this);
    // The save button names the file it will overwrite, or says it will ask for a name.
    const QString target =
        project_path_ ? QStringLiteral("%1 に上書き").arg(QFileInfo(*project_path_).fileName())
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
    if (!ask_save(QStringLiteral("新規"), QStringLiteral("新規作成"))) {
        return;
    }
    rename_tab_->clear_all();
    book_tab_->clear_all();
    project_path_.reset();
    // With no fingerprint, any work done from here on counts as unsaved until the first save.
    saved_state_.reset();
    update_title();
    tabs_->setCurrentWidget(rename_tab_);
    show_status(QStringLiteral("新規: フォルダを開いてください"));
}

bool MainWindow::write_project(const QString& path) {
    // Only base::Error is caught and reported; other exceptions pass to the caller.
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
    // An existing project path is offered as is; otherwise a name is built from the photobook
    // root, the rename root or the dialog's start folder, in that order.
    const QString proposed =
        proposed_project_path(project_path_.value_or(QString()), book_tab_->root(),
                              rename_tab_->root_dir(), project_dialog_start());
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("プロジェクトを保存"),
                                                        proposed, filter());
    if (chosen.isEmpty()) {
        return false;
    }
    // with_project_ext keeps a name that already ends with the extension.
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
    // A failed write leaves project_path_ and saved_state_ unchanged, so the project stays as it
    // was.
    if (!write_project(path)) {
        return false;
    }
    // The window adopts the path only after the write succeeded.
    project_path_ = path;
    remember_project_dir(path);
    mark_saved();
    update_title();
    show_status(QStringLiteral("プロジェクトを保存: %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool MainWindow::save_project() {
    // Without a project file, saving becomes save-as.
    if (!project_path_) {
        return save_project_as();
    }
    if (!write_project(*project_path_)) {
        return false;
    }
    mark_saved();
    show_status(
        QStringLiteral("プロジェクトを保存: %1").arg(QDir::toNativeSeparators(*project_path_)));
    return true;
}

void MainWindow::open_project() {
    const QString title = QStringLiteral("プロジェクトを開く");
    if (!ask_save(title, QStringLiteral("開く"))) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, title, project_path_.value_or(project_dialog_start()), filter());
    if (path.isEmpty()) {
        return;
    }
    const auto refuse = [&](const QString& why) {
        QMessageBox::critical(this, title,
                              why + QStringLiteral("\n\n") + QDir::toNativeSeparators(path) +
                                  QStringLiteral("\n\n今の作業はそのままです。"));
    };
    // The size check comes before load, so an oversized file is refused without being read.
    if (const QString why = project_store::size_refusal(path); !why.isEmpty()) {
        refuse(why);
        return;
    }
    // load gives no value for a file it cannot read; the content check applies only to loaded
    // data.
    std::optional<nlohmann::ordered_json> data = project_store::load(path);
    if (data) {
        if (const QString why = project_store::content_refusal(*data); !why.isEmpty()) {
            refuse(why);
            return;
        }
    }
    if (!data) {
        QMessageBox::critical(this, title,
                              QStringLiteral("このファイルは読み込めませんでした。\n"
                                             "カナミルで保存したプロジェクトを選んでください。"));
        return;
    }
    // A present section that is neither null nor an object refuses the whole file.
    if (!damaged_sections(*data).isEmpty()) {
        QMessageBox::critical(
            this, title,
            QStringLiteral("このプロジェクトファイルは壊れているため、開けませんでした。\n\n") +
                QDir::toNativeSeparators(path) + QStringLiteral("\n\n今の作業はそのままです。"));
        return;
    }
    // The folder is remembered as soon as the file has passed its checks, even if relinking is
    // later cancelled or the tabs refuse the project.
    remember_project_dir(path);
    // Paths below the stored root folders are cleaned before the missing-folder check, which then
    // compares cleaned forms.
    data = clean_stored_paths(*data);
    const bool relinked = !project_store::missing_roots(*data).isEmpty();
    if (relinked) {
        data = relink_missing_folders(this, std::move(*data), path);
        // When relinking yields no data, the open stops before any tab has been given anything.
        if (!data) {
            return;
        }
    }
    const auto [rename_taken, book_taken] = apply_project(*data);
    // Computed before data is released, since the decision below needs them after the reset.
    const bool rename_has_work = section_has_work(*data, "rename", "root_dir");
    const bool book_has_work = section_has_work(*data, "photobook", "root");
    // The tabs hold what they took; the file's copy goes before the window takes its
    // fingerprint, so that the project is not held twice at once.
    data.reset();
    // A section with work that a tab did not take: the window does not become this
    // project, so that a later save cannot write the partial state into its file.
    const bool refused = (!rename_taken && !book_taken) || (!rename_taken && rename_has_work) ||
                         (!book_taken && book_has_work);
    if (refused) {
        QMessageBox::warning(this, title,
                             QStringLiteral("保存されていたフォルダが見つかりませんでした。\n"
                                            "フォルダを移動・削除していないか確認してください。"));
        return;
    }
    // The path and fingerprint are set only for a project the tabs accepted.
    project_path_ = path;
    mark_saved();
    if (relinked) {
        // A relinked project differs from its file, so it stays unsaved until saved, and the next
        // open then needs no relink.
        saved_state_.reset();
    } else if (book_taken && book_tab_->loading()) {
        // While the photobook tab is still checking photos against the disk, its state may change;
        // the saved mark is renewed once that check ends.
        mark_saved_when_checked();
    }
    update_title();
    const QString name = QFileInfo(path).fileName();
    show_status(relinked ? QStringLiteral("フォルダを選び直して読み込みました: %1"
                                          "(保存しておくと、次からはそのまま開けます)")
                               .arg(name)
                         : QStringLiteral("プロジェクトを読み込みました: %1").arg(name));
}

}  // namespace app
