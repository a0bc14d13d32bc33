/*
 * Tests the main window's project commands (new, open, save, save-as and closing with unsaved
 * work) and the helpers behind them: the proposed save path, the extension rule, the comparison
 * that decides whether work is unsaved, relinking of moved folders and the dialog's start folder.
 * Each test builds a Workspace, which is a window over sandboxed settings with a parent folder of
 * two photo folders, and arms an Answers sequence before calling a command. The Answers must come
 * first because every command may open modal dialogs that block until they are answered. Answers
 * takes the dialogs in order and rejects any extra one, recording its title. The tests then check
 * the window title, the status line, the project path, the unsaved-work flag and the bytes on
 * disk.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "app/project_paths.h"
#include "app/relink_dialog.h"
#include "base/write_replacing.h"
#include "photobook_tab/photobook_tab.h"
#include "project_store/project_file.h"
#include "project_store/project_limits.h"
#include "renamer/main_window.h"
#include "shell_parts.h"
#include "support/json_qtest.h"
#include "support/modal_answer.h"
#include "support/paths.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"

using nlohmann::ordered_json;
using test_support::choose_path;
using test_support::click_button;
using test_support::ModalAnswer;
using test_support::reject_dialog;

namespace {

using Act = std::function<void(QWidget*)>;

// Answers a sequence of modal dialogs, one act each, in the order they appear. A dialog
// beyond the list is rejected by the last answer's deadline and shows up in count().
class Answers {
  public:
    // Arms a ModalAnswer for the first act only; each later act is armed when the previous dialog
    // appears, so the acts are used strictly in the order of the dialogs.
    explicit Answers(std::vector<Act> acts) : acts(std::move(acts)) {
        // Only the newest sequence answers: an earlier one's catch-all must not take
        // the dialogs meant for this one.
        if (current) {
            // Destroying the older sequence's ModalAnswers stops them from answering. Its count()
            // then sees no steps and returns 0.
            current->steps.clear();
        }
        current = this;
        // A catch-all is appended as the final act. It takes any dialog beyond the listed ones,
        // records that dialog's title and rejects it, so an unexpected dialog ends instead of
        // blocking the test.
        this->acts.push_back([this](QWidget* dialog) {
            unexpected = dialog->windowTitle();
            reject_dialog()(dialog);
        });
        arm(0);
    }
    // Clears the shared pointer only when this object still holds it, so a newer sequence that has
    // already taken over stays current.
    ~Answers() {
        if (current == this) {
            current = nullptr;
        }
    }
    // Copying is not allowed because the armed lambdas capture this; a copy would leave them
    // pointing at the original object.
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;
    // How many of the listed dialogs appeared (an unexpected one is not counted).
    int count() const {
        int n = 0;
        // The bound i + 1 < acts.size() leaves out the catch-all. steps may be shorter than acts
        // when some dialogs never came. Example: for acts {a, b, catch-all} where only a's dialog
        // appeared, steps holds a and b, and the count is 1.
        for (std::size_t i = 0; i + 1 < acts.size() && i < steps.size(); ++i) {
            n += steps[i]->answered() ? 1 : 0;
        }
        return n;
    }
    // at() throws for an index past the armed steps instead of reading outside the vector.
    const ModalAnswer& operator[](std::size_t i) const { return *steps.at(i); }
    // The title of the dialog the catch-all took; it stays empty when every dialog was one of the
    // listed ones.
    QString unexpected;

  private:
    // Step i arms step i + 1 before its own act runs. A dialog that the act itself opens, or one
    // that follows at once, therefore already finds its answer.
    void arm(std::size_t i) {
        Act act = acts[i];
        // The act is captured by copy; the lambda reads acts only for its size.
        steps.push_back(std::make_unique<ModalAnswer>([this, i, act](QWidget* dialog) {
            if (i + 1 < acts.size()) {
                arm(i + 1);
            }
            act(dialog);
        }));
    }
    std::vector<Act> acts;
    std::vector<std::unique_ptr<ModalAnswer>> steps;
    // Shared by all instances, so a new sequence can silence the one that was armed before it.
    static inline Answers* current = nullptr;
};

// Chooses path in a file dialog. The name is put into the dialog's name field and the
// dialog accepted in one step: the dialog may still be applying its start selection when
// it first appears (seen when that start file does not exist).
Act pick(const QString& path) {
    // A dialog that is not a file dialog is rejected, so a wrong dialog ends at once instead of
    // waiting for a path.
    return [path](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files) {
            reject_dialog()(dialog);
            return;
        }
        // Deferred with a zero timer until the dialog's own event loop runs. The dialog is the
        // context object, so the call is dropped if the dialog is gone by then.
        QTimer::singleShot(0, files, [files, path] {
            files->selectFile(path);
            // When the dialog has a line edit with this object name, the path is typed there too;
            // otherwise selectFile alone stands.
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                edit->setText(path);
            }
            // Called through QDialog because QFileDialog declares its accept override as
            // protected. Virtual dispatch still runs the file dialog's own accept, with its checks
            // of the chosen name.
            static_cast<QDialog*>(files)->accept();
        });
    };
}

// Notes what a message box offered (default button, roles) before act answers it.
struct BoxSeen {
    // Text of the box's default button; empty when it has none.
    QString default_button;
    // Role of each button, keyed by its text.
    QMap<QString, QMessageBox::ButtonRole> roles;
    bool was_file_dialog = false;
    // The folder the file dialog showed when it appeared, and below it the first file it had
    // selected (empty when none was selected).
    QString start_dir;
    QString start_file;
};

// Reads the dialog before act runs, because act may close it. Message boxes fill the default
// button and the roles; file dialogs fill the file-dialog fields.
Act inspect(BoxSeen* seen, Act act) {
    return [seen, act](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            if (box->defaultButton()) {
                seen->default_button = box->defaultButton()->text();
            }
            for (QAbstractButton* b : box->buttons()) {
                seen->roles[b->text()] = box->buttonRole(b);
            }
        }
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            seen->was_file_dialog = true;
            seen->start_dir = files->directory().absolutePath();
            seen->start_file = files->selectedFiles().value(0);
        }
        act(dialog);
    };
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // QVERIFY here returns from this helper only; the failure is still recorded for the running
    // test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

using test_support::same_form;

// A window over a sandboxed settings file, and a parent folder "現場A" with two photo
// folders to work on.
struct Workspace {
    // Members are initialized in declaration order: the sandbox first, then dir and site derived
    // from it, and the window last.
    test_support::SettingsSandbox sandbox;
    QString dir = sandbox.path(QStringLiteral("work"));
    // In the platform's separators, as the tabs hand paths out.
    QString site = QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("現場A")));
    app::MainWindow window;

    Workspace() {
        // Three photos of 64×48 in two subfolders: two in 着手前 and one in 完成.
        for (const char* photo : {"着手前/001.jpg", "着手前/002.jpg", "完成/003.jpg"}) {
            const QString path = QDir(site).filePath(QString::fromUtf8(photo));
            QDir().mkpath(QFileInfo(path).absolutePath());
            test_support::write_marked_photo(path, 64, 48);
        }
    }

    QString file(const QString& name) const {
        return QDir::toNativeSeparators(QDir(dir).filePath(name));
    }
    // The status line that is read is the rename tab's status bar.
    QString status() const { return window.rename_tab()->statusBar()->currentMessage(); }
    // The tabs still answer with empty sections only while their state handling is
    // not there; the tests that need real sections wait for it.
    bool tabs_have_sections() {
        // Both tabs must return a non-empty state; the tests that need real sections skip or
        // branch on this.
        return !window.rename_tab()->to_state().empty() && !window.book_tab()->to_state().empty();
    }
    // Saves the window before any work as the project `name`: the window has a project
    // file then, and the work that follows is unsaved.
    void save_empty_as(const QString& name) {
        QDir().mkpath(dir);
        Answers answers({pick(file(name))});
        // save_project_as returns true only when a file was written; the single picked dialog must
        // have been the save dialog.
        QVERIFY(window.save_project_as());
        QCOMPARE(answers.count(), 1);
    }
    void make_work() {
        window.book_tab()->load_root(site, false);
        // Waits up to 30 s for the photobook tab to finish loading, so a stuck load fails the test
        // instead of hanging it.
        QVERIFY(QTest::qWaitFor([this] { return !window.book_tab()->loading(); }, 30000));
    }
    // Opens the rename tab on a folder through its project section.
    bool open_in_rename_tab(const QString& folder, const ordered_json& pending = ordered_json()) {
        // pending is added only when given, so a plain call passes a section with root_dir alone.
        // from_state reports whether the tab took the section.
        ordered_json state = {{"root_dir", folder.toStdString()}};
        if (!pending.is_null()) {
            state["pending"] = pending;
        }
        return window.rename_tab()->from_state(state);
    }
};

// Message texts compared exactly with what the window's boxes show.
const QString NOT_FOUND_TEXT = QStringLiteral(
    "保存されていたフォルダが見つかりませんでした。\nフォルダを移動・削除していないか確認してくださ"
    "い。");
const QString UNREADABLE_TEXT = QStringLiteral(
    "このファイルは読み込めませんでした。\nカナミルで保存したプロジェクトを選んでください。");

}  // namespace

class TestProjectCommands : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void proposed_path_data();
    void proposed_path();
    void project_extension_data();
    void project_extension();
    void cursor_members_are_left_out_of_the_comparison();

    void new_with_nothing_open_asks_nothing();
    void new_clears_both_tabs();
    void question_in_each_caller_data();
    void question_in_each_caller();
    void cancelled_save_dialog_stops_the_action_data();
    void cancelled_save_dialog_stops_the_action();
    void saving_from_the_question_goes_on();
    void discarding_from_the_question_goes_on();
    void save_as_proposes_and_appends_the_extension_data();
    void save_as_proposes_and_appends_the_extension();
    void save_as_asks_before_overwriting_a_name_it_completed();
    void failed_save_keeps_the_window_open_and_the_old_file();
    void unreadable_file_changes_nothing_data();
    void unreadable_file_changes_nothing();
    void wrong_types_are_read_with_fallbacks_data();
    void wrong_types_are_read_with_fallbacks();
    void too_large_projects_are_refused_and_large_ones_open_data();
    void too_large_projects_are_refused_and_large_ones_open();
    void hostile_projects_touch_nothing_data();
    void hostile_projects_touch_nothing();
    void relink_asks_once_for_a_shared_folder();
    void relink_cancelled_changes_nothing_data();
    void relink_cancelled_changes_nothing();
    void relinked_open_keeps_no_snapshot();
    void saved_project_opens_again_and_counts_as_saved();
    void a_project_opened_while_the_book_loads_is_applied_whole();
    void project_menu_and_ctrl_n_reach_the_commands();

    // These need the tabs' real project sections.
    void cursor_moves_are_no_change_but_a_rename_is();
    void moved_parent_folder_relinks_end_to_end();
    void stored_folders_are_read_plainly();
};

// The rows trace the order of preference. A current project path wins. Otherwise the photobook
// folder is used, then the rename folder, each giving a file beside the folder named after it.
// Otherwise the fallback gets the extension. A root folder gets a fixed name inside it. Example:
// "D:\\現場A\\/" loses both trailing separators and becomes "D:\\現場A.qnvl".
void TestProjectCommands::proposed_path_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("rename");
    QTest::addColumn<QString>("expected");
    QTest::newRow("current project") << "/p/a.qnvl"
                                     << "D:\\現場A"
                                     << ""
                                     << "/p/a.qnvl";
    QTest::newRow("photobook folder") << ""
                                      << "D:\\現場A"
                                      << "D:\\別"
                                      << "D:\\現場A.qnvl";
    QTest::newRow("trailing separators") << ""
                                         << "D:\\現場A\\/"
                                         << ""
                                         << "D:\\現場A.qnvl";
    QTest::newRow("rename folder") << ""
                                   << ""
                                   << "/home/u/現場B/"
                                   << "/home/u/現場B.qnvl";
    QTest::newRow("nothing open") << ""
                                  << ""
                                  << ""
                                  << "/home/u/.local/Kanamiru.qnvl";
    QTest::newRow("drive root") << ""
                                << "D:\\"
                                << ""
                                << "D:\\写真帳プロジェクト.qnvl";
    QTest::newRow("posix root") << ""
                                << "/"
                                << ""
                                << "/写真帳プロジェクト.qnvl";
}

void TestProjectCommands::proposed_path() {
    QFETCH(QString, current);
    QFETCH(QString, book);
    QFETCH(QString, rename);
    QFETCH(QString, expected);
    // The fourth argument is the fallback used when nothing is open, as the "nothing open" row
    // shows.
    QCOMPARE(app::proposed_project_path(current, book, rename,
                                        QStringLiteral("/home/u/.local/Kanamiru")),
             expected);
}

// The extension test ignores case. Any other extension, or one that only starts the same way, is
// kept and .qnvl is appended: "/p/a.qnv" becomes "/p/a.qnv.qnvl".
void TestProjectCommands::project_extension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/p/現場A"
                                  << "/p/現場A.qnvl";
    QTest::newRow("has it") << "/p/a.qnvl"
                            << "/p/a.qnvl";
    QTest::newRow("in capitals") << "/p/a.QNVL"
                                 << "/p/a.QNVL";
    QTest::newRow("another one") << "/p/a.json"
                                 << "/p/a.json.qnvl";
    QTest::newRow("only close") << "/p/a.qnv"
                                << "/p/a.qnv.qnvl";
}

void TestProjectCommands::project_extension() {
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QCOMPARE(app::with_project_ext(chosen), expected);
}

// comparable drops only the cursor members, rename.current and photobook.current_row. So moving a
// cursor compares equal, while a pending rename does not.
void TestProjectCommands::cursor_members_are_left_out_of_the_comparison() {
    const auto data = ordered_json::parse(R"({"format": 1,
        "rename": {"root_dir": "D:\\a", "current": "001.jpg", "pending": []},
        "photobook": {"root": "D:\\a", "current_row": 2, "rows": []}})");
    const auto expected = ordered_json::parse(R"({"format": 1,
        "rename": {"root_dir": "D:\\a", "pending": []},
        "photobook": {"root": "D:\\a", "rows": []}})");
    // Comparing the dumps also checks that the kept keys stay in their order.
    QCOMPARE(app::comparable(data).dump(), expected.dump());
    auto moved = data;
    moved["rename"]["current"] = "002.jpg";
    moved["photobook"]["current_row"] = 0;
    QCOMPARE(app::comparable(moved), app::comparable(data));
    auto renamed = data;
    renamed["rename"]["pending"].push_back({{"path", "D:\\a\\001.jpg"}});
    QVERIFY(app::comparable(renamed) != app::comparable(data));
    // Sections of other types are compared as they are.
    const auto odd = ordered_json::parse(R"({"rename": [1], "photobook": "x"})");
    QCOMPARE(app::comparable(odd), odd);
}

void TestProjectCommands::new_with_nothing_open_asks_nothing() {
    Workspace w;
    // Switching to tab 1 first lets the test see that a new project returns to tab 0.
    shell_parts::tabs_of(w.window)->setCurrentIndex(1);
    // An empty list holds only the catch-all, so any dialog at all would show up in unexpected.
    Answers answers({});
    w.window.new_project();
    QCOMPARE(answers.unexpected, QString());
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル"));
    QCOMPARE(shell_parts::tabs_of(w.window)->currentIndex(), 0);
    QCOMPARE(w.status(), QStringLiteral("新規: フォルダを開いてください"));
    QVERIFY(w.window.book_tab()->root().isEmpty());
    QVERIFY(w.window.rename_tab()->root_dir().isEmpty());
}

void TestProjectCommands::new_clears_both_tabs() {
    Workspace w;
    w.save_empty_as(QStringLiteral("a.qnvl"));
    const QByteArray saved = read_all(w.file("a.qnvl"));
    w.make_work();
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル － a"));
    Answers answers({click_button(QStringLiteral("保存せずに新規作成"))});
    w.window.new_project();
    QCOMPARE(answers.count(), 1);
    QVERIFY(w.window.book_tab()->root().isEmpty());
    QVERIFY(w.window.rename_tab()->root_dir().isEmpty());
    QCOMPARE(w.window.project_path(), std::nullopt);
    QVERIFY(!w.window.has_unsaved_work());
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル"));
    // Discarding the work leaves the saved file's bytes as they were.
    QCOMPARE(read_all(w.file("a.qnvl")), saved);
}

// Six rows: each of the three commands, with and without an earlier save. When a file exists, the
// save button names it ("a.qnvl に上書き") instead of offering save-as.
void TestProjectCommands::question_in_each_caller_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("has_path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    const auto row = [](const char* name, const char* caller, bool has_path, const char* title,
                        QStringList buttons) {
        QTest::newRow(name) << QString::fromUtf8(caller) << has_path << QString::fromUtf8(title)
                            << buttons;
    };
    row("new, never saved", "new", false, "新規",
        {"保存して新規作成(名前を付けて保存)", "保存せずに新規作成", "キャンセル"});
    row("new, saved before", "new", true, "新規",
        {"保存して新規作成(a.qnvl に上書き)", "保存せずに新規作成", "キャンセル"});
    row("open, never saved", "open", false, "プロジェクトを開く",
        {"保存して開く(名前を付けて保存)", "保存せずに開く", "キャンセル"});
    row("open, saved before", "open", true, "プロジェクトを開く",
        {"保存して開く(a.qnvl に上書き)", "保存せずに開く", "キャンセル"});
    row("close, never saved", "close", false, "終了",
        {"保存して終了(名前を付けて保存)", "保存せずに終了", "キャンセル"});
    row("close, saved before", "close", true, "終了",
        {"保存して終了(a.qnvl に上書き)", "保存せずに終了", "キャンセル"});
}

// Runs one of the three commands that ask about unsaved work; true when it went on.
static bool run_caller(Workspace& w, const QString& caller) {
    if (caller == u"new") {
        w.window.new_project();
        return w.window.book_tab()->root().isEmpty();
    }
    if (caller == u"open") {
        const QString before = w.window.windowTitle();
        w.window.open_project();
        return w.window.windowTitle() != before;
    }
    // Close is tried on a shown window; QWidget::close returns false when the close event was
    // ignored.
    w.window.show();
    return w.window.close();
}

void TestProjectCommands::question_in_each_caller() {
    QFETCH(QString, caller);
    QFETCH(bool, has_path);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    Workspace w;
    if (has_path) {
        w.save_empty_as(QStringLiteral("a.qnvl"));
    }
    w.make_work();
    BoxSeen seen;
    // The question is inspected and then rejected, which must cancel the command.
    Answers answers({inspect(&seen, reject_dialog())});
    QVERIFY(!run_caller(w, caller));

    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.unexpected, QString());
    QCOMPARE(answers[0].title(), title);
    const QString action = caller == u"new"    ? QStringLiteral("新規作成")
                           : caller == u"open" ? QStringLiteral("開く")
                                               : QStringLiteral("終了");
    QCOMPARE(answers[0].text(), QStringLiteral("保存していない作業があります。\n\n"
                                               "保存せずに%1すると、ここまでの作業は残りません。")
                                    .arg(action));
    // The save choice has the accept role, discarding has the destructive role and cancelling has
    // the reject role; the save choice is also the default button.
    const QMap<QString, QMessageBox::ButtonRole> roles{{buttons[0], QMessageBox::AcceptRole},
                                                       {buttons[1], QMessageBox::DestructiveRole},
                                                       {buttons[2], QMessageBox::RejectRole}};
    QCOMPARE(seen.roles, roles);
    QCOMPARE(seen.default_button, buttons[0]);
    // Cancelled: the work is all there.
    QCOMPARE(w.window.book_tab()->root(), w.site);
    QCOMPARE(w.window.project_path().has_value(), has_path);
}

void TestProjectCommands::cancelled_save_dialog_stops_the_action_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("save_button");
    QTest::newRow("new") << "new"
                         << "保存して新規作成(名前を付けて保存)";
    QTest::newRow("open") << "open"
                          << "保存して開く(名前を付けて保存)";
    QTest::newRow("close") << "close"
                           << "保存して終了(名前を付けて保存)";
}

void TestProjectCommands::cancelled_save_dialog_stops_the_action() {
    QFETCH(QString, caller);
    QFETCH(QString, save_button);
    Workspace w;
    w.make_work();
    BoxSeen seen;
    // Two dialogs: the question, answered with the save-as button, then the save dialog, which is
    // rejected. Cancelling the save must cancel the whole command.
    Answers answers({click_button(save_button), inspect(&seen, reject_dialog())});
    QVERIFY(!run_caller(w, caller));
    QCOMPARE(answers.count(), 2);
    QCOMPARE(answers.unexpected, QString());
    // Offscreen, the static calls show Qt's own widget dialog, which the tests can answer.
    QVERIFY(seen.was_file_dialog);
    QCOMPARE(answers[1].title(), QStringLiteral("プロジェクトを保存"));
    QCOMPARE(w.window.book_tab()->root(), w.site);
    QCOMPARE(w.window.project_path(), std::nullopt);
    // No project file may be written when the save dialog was cancelled.
    QVERIFY(QDir(w.sandbox.path("work")).entryList({"*.qnvl"}, QDir::Files).isEmpty());
}

void TestProjectCommands::saving_from_the_question_goes_on() {
    Workspace w;
    w.make_work();
    const QString path = w.file("b.qnvl");
    Answers answers(
        {click_button(QStringLiteral("保存して新規作成(名前を付けて保存)")), pick(w.file("b"))});
    w.window.new_project();
    QCOMPARE(answers.count(), 2);
    const std::optional<ordered_json> saved = project_store::load(path);
    QVERIFY(saved);
    QCOMPARE((*saved)["format"], ordered_json(1));
    QVERIFY((*saved)["rename"].is_object());
    QVERIFY((*saved)["photobook"].is_object());
    // Comparing against a document rebuilt from the same sections checks the key order and that no
    // other top-level keys were written.
    QCOMPARE(QString::fromStdString(saved->dump()),
             QString::fromStdString(ordered_json({{"format", 1},
                                                  {"rename", (*saved)["rename"]},
                                                  {"photobook", (*saved)["photobook"]}})
                                        .dump()));
    // ... and the new project was made.
    QVERIFY(w.window.book_tab()->root().isEmpty());
    QCOMPARE(w.window.project_path(), std::nullopt);
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル"));
}

void TestProjectCommands::discarding_from_the_question_goes_on() {
    Workspace w;
    w.make_work();
    w.window.show();
    Answers answers({click_button(QStringLiteral("保存せずに終了"))});
    QVERIFY(w.window.close());
    QCOMPARE(answers.count(), 1);
    QVERIFY(!w.window.isVisible());
    // Discarding on close writes no project file.
    QVERIFY(QDir(w.dir).entryList({"*.qnvl"}, QDir::Files).isEmpty());
}

// The title shows the file name without only its last extension: "e.2024.qnvl" gives "e.2024", and
// "d.QNVL" gives "d".
void TestProjectCommands::save_as_proposes_and_appends_the_extension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("title");
    QTest::newRow("without extension") << "b"
                                       << "b.qnvl"
                                       << "カナミル － b";
    QTest::newRow("with extension") << "c.qnvl"
                                    << "c.qnvl"
                                    << "カナミル － c";
    QTest::newRow("in capitals") << "d.QNVL"
                                 << "d.QNVL"
                                 << "カナミル － d";
    QTest::newRow("two dots") << "e.2024.qnvl"
                              << "e.2024.qnvl"
                              << "カナミル － e.2024";
}

void TestProjectCommands::save_as_proposes_and_appends_the_extension() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, title);
    Workspace w;
    w.make_work();
    BoxSeen seen;
    Answers answers({inspect(&seen, pick(w.file(typed)))});
    QVERIFY(w.window.save_project_as());
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.unexpected, QString());
    // Named after the parent folder, beside it.
    QCOMPARE(QDir::fromNativeSeparators(seen.start_file),
             QDir::fromNativeSeparators(w.file(QStringLiteral("現場A.qnvl"))));
    QVERIFY(QFileInfo(w.file(written)).isFile());
    QCOMPARE(same_form(w.window.project_path()), same_form(w.file(written)));
    QCOMPARE(w.window.windowTitle(), title);
    QCOMPARE(w.status(), QStringLiteral("プロジェクトを保存: ") + w.file(written));
    QVERIFY(!w.window.has_unsaved_work());

    // The next save-as starts at the project itself; a plain save keeps the title.
    Answers again({inspect(&seen, reject_dialog())});
    QVERIFY(!w.window.save_project_as());
    QCOMPARE(QDir::fromNativeSeparators(seen.start_file),
             QDir::fromNativeSeparators(w.file(written)));
    // A plain save goes to the current project path without any dialog.
    QVERIFY(w.window.save_project());
    QCOMPARE(w.window.windowTitle(), title);
}

void TestProjectCommands::save_as_asks_before_overwriting_a_name_it_completed() {
    Workspace w;
    QDir().mkpath(w.dir);
    // An existing file that the dialog cannot see as the target, because the typed name "b" lacks
    // the extension the window adds.
    write_all(w.file("b.qnvl"), "{\"old\": true}");
    {
        // The second dialog is the question about overwriting b.qnvl. Cancelling it leaves the old
        // bytes and no project path.
        Answers answers({pick(w.file("b")), click_button(QStringLiteral("キャンセル"))});
        QVERIFY(!w.window.save_project_as());
        QCOMPARE(answers.count(), 2);
        QCOMPARE(answers[1].title(), QStringLiteral("プロジェクトを保存"));
        QCOMPARE(read_all(w.file("b.qnvl")), QByteArray("{\"old\": true}"));
        QCOMPARE(w.window.project_path(), std::nullopt);
    }
    // Confirming writes a real project over the old contents.
    Answers answers({pick(w.file("b")), click_button(QStringLiteral("上書きする"))});
    QVERIFY(w.window.save_project_as());
    QVERIFY(project_store::load(w.file("b.qnvl"))->contains("format"));
}

void TestProjectCommands::failed_save_keeps_the_window_open_and_the_old_file() {
    Workspace w;
    w.save_empty_as(QStringLiteral("a.qnvl"));
    w.make_work();
    const QString path = w.file("a.qnvl");
    // The file is overwritten with known bytes, so the check below shows that the failed save left
    // it whole.
    write_all(path, "{\"format\": 1, \"old\": true}");
    // A settings save still running in the background would take the failure.
    w.window.settings().wait_for_saves();
    base::set_write_fault(1);  // the disk fills up during the write
    w.window.show();
    Answers answers({click_button(QStringLiteral("保存して終了(a.qnvl に上書き)")),
                     click_button(QStringLiteral("OK"))});
    // The window stays open, because saving was chosen and the save did not succeed.
    QVERIFY(!w.window.close());
    QCOMPARE(answers.count(), 2);
    QCOMPARE(answers[1].title(), QStringLiteral("プロジェクトの保存"));
    // Turned back off before anything else in the test writes.
    base::set_write_fault(0);
    QVERIFY2(answers[1].text().startsWith(QStringLiteral("保存できませんでした:\n")) &&
                 answers[1].text().contains(QStringLiteral("ディスクの空き容量が足りません")),
             qPrintable(answers[1].text()));
    QVERIFY(w.window.isVisible());
    QCOMPARE(read_all(path), QByteArray("{\"format\": 1, \"old\": true}"));
    // The work still counts as unsaved, because nothing was written.
    QVERIFY(w.window.has_unsaved_work());
    // Leaving without saving lets the window close, so the test ends with it closed.
    Answers leave({click_button(QStringLiteral("保存せずに終了"))});
    QVERIFY(w.window.close());
}

// Rows: plain text, an empty file, JSON after a UTF-8 byte-order mark, a top-level array, and a
// string holding bytes that are not valid UTF-8. None of them may be opened.
void TestProjectCommands::unreadable_file_changes_nothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << QByteArray("写真帳のメモ\n");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"format\": 1}");
    QTest::newRow("list") << QByteArray("[{\"format\": 1}]");
    QTest::newRow("not UTF-8") << QByteArray("{\"rename\": {\"root_dir\": \"\x8C\xBB\"}}");
}

void TestProjectCommands::unreadable_file_changes_nothing() {
    QFETCH(QByteArray, bytes);
    Workspace w;
    w.save_empty_as(QStringLiteral("a.qnvl"));
    w.make_work();
    write_all(w.file("bad.qnvl"), bytes);
    // The three dialogs are: discarding the work in the question, picking the file, and OK on the
    // error box.
    Answers answers({click_button(QStringLiteral("保存せずに開く")), pick(w.file("bad.qnvl")),
                     click_button(QStringLiteral("OK"))});
    w.window.open_project();
    QCOMPARE(answers.count(), 3);
    QCOMPARE(answers[2].title(), QStringLiteral("プロジェクトを開く"));
    QCOMPARE(answers[2].text(), UNREADABLE_TEXT);
    // After the error, the earlier project, its title and its unsaved work remain as they were.
    QCOMPARE(same_form(w.window.project_path()), same_form(w.file("a.qnvl")));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル － a"));
    QCOMPARE(w.window.book_tab()->root(), w.site);
    QVERIFY(w.window.has_unsaved_work());
}

namespace {

// A photobook section over site with rows (and photo lists) of folders that are not there.
QByteArray project_of_missing_rows(const QString& site, int rows) {
    // The site is dumped as a JSON string so that its backslashes are escaped. Dropping the
    // closing quote lets a suffix be added inside the string: stem + "/gone0" + "\"" closes it
    // again.
    const QByteArray root = QByteArray::fromStdString(ordered_json(site.toStdString()).dump());
    const QByteArray stem = root.chopped(1);  // the quoted root without its closing quote
    QByteArray text = R"({"format": 1, "photobook": {"root": )" + root + R"(, "rows": [)";
    for (int i = 0; i < rows; ++i) {
        // Each row names a folder gone<i> under the site, with kind 3 and use true.
        text += (i ? "," : "") + QByteArray(R"({"folder": )") + stem + "/gone" +
                QByteArray::number(i) + R"(", "kind": 3, "use": true})";
    }
    text += R"(], "photos": {)";
    for (int i = 0; i < rows; ++i) {
        const QByteArray folder = stem + "/gone" + QByteArray::number(i);
        // The photos map has one entry per folder: a path under it, true, and null.
        text += (i ? "," : "") + folder + R"(": [[)" + folder + R"(/1.jpg", true, null]])";
    }
    // The three closing braces end the photos map, the photobook section and the document.
    return text + "}}}";
}

}  // namespace

void TestProjectCommands::too_large_projects_are_refused_and_large_ones_open_data() {
    QTest::addColumn<int>("rows");
    // Written with resize, so the file has this size without content being generated.
    QTest::addColumn<qint64>("sparse_size");  // a file of this size instead, when not 0
    QTest::addColumn<QString>("refusal");     // the box's first line; empty: it opens
    // Ten thousand rows still open; the other two rows reach a limit and expect the refusal line
    // as written.
    QTest::newRow("ten thousand rows of missing folders") << 10000 << qint64(0) << QString();
    QTest::newRow("more rows than a book can have")
        << int(project_store::MAX_FOLDER_ROWS + 1) << qint64(0)
        << QStringLiteral(
               "このプロジェクトには写真帳のフォルダが 50,001 行あり、扱える 50,000 行を超える"
               "ため開けません。");
    QTest::newRow("a file beyond the size limit")
        << 0 << qint64(project_store::MAX_PROJECT_BYTES + 1)
        << QStringLiteral(
               "このプロジェクトファイルは大きすぎるため開けません(65 MB。開けるのは 64 MB "
               "までです)。");
}

// Opening costs in proportion to the project's bytes, so a large project opens; one beyond
// what the tabs can show is refused with the reason, and the work open stays as it was.
void TestProjectCommands::too_large_projects_are_refused_and_large_ones_open() {
    QFETCH(int, rows);
    QFETCH(qint64, sparse_size);
    QFETCH(QString, refusal);
    Workspace w;
    w.save_empty_as(QStringLiteral("a.qnvl"));
    const QString big = w.file("big.qnvl");
    if (sparse_size > 0) {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(sparse_size));
    } else {
        write_all(big, project_of_missing_rows(w.site, rows));
    }
    if (refusal.isEmpty()) {
        // When the file opens, the project path dialog is the only dialog: the workspace holds no
        // unsaved work yet.
        Answers answers({pick(big)});
        w.window.open_project();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(w.status(), QStringLiteral("プロジェクトを読み込みました: big.qnvl"));
        QVERIFY(QTest::qWaitFor([&] { return !w.window.book_tab()->loading(); }, 60000));
        // The missing folders dropped, the two that are there found.
        QCOMPARE(w.window.book_tab()->to_state()["rows"].size(), std::size_t(2));
        return;
    }
    // On the refusal path, work is made first, so the test can show that it survives the refusal.
    w.make_work();
    Answers answers({click_button(QStringLiteral("保存せずに開く")), pick(big),
                     click_button(QStringLiteral("OK"))});
    w.window.open_project();
    QCOMPARE(answers.count(), 3);
    QCOMPARE(answers[2].title(), QStringLiteral("プロジェクトを開く"));
    // The box gives the reason, a blank line, the file path, a blank line, then the line saying
    // the current work is kept.
    QCOMPARE(answers[2].text(), refusal + QStringLiteral("\n\n") + big +
                                    QStringLiteral("\n\n今の作業はそのままです。"));
    QCOMPARE(same_form(w.window.project_path()), same_form(w.file("a.qnvl")));
    QCOMPARE(w.window.book_tab()->root(), w.site);
}

namespace {

// Every file below folder with its bytes, and every folder: what a run may not change.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Recursive, and including hidden and system entries. Folders are stored with a marker value,
    // so a folder that is added or removed shows up as a key difference.
    QMap<QString, QByteArray> seen;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        seen.insert(path, QFileInfo(path).isFile() ? read_all(path) : QByteArray("<folder>"));
    }
    return seen;
}

}  // namespace

void TestProjectCommands::hostile_projects_touch_nothing_data() {
    // @SITE@ is the project's parent folder, @OUT@ a folder beside it with a photo.
    QTest::addColumn<QByteArray>("project");
    // Rows, pending renames, moves, deletes, time changes and the output name all climb out of the
    // site with "..". @OUT@/keep.jpg is the photo they point at.
    QTest::newRow("rows and pending changes climbing out with ..") << QByteArray(R"({"format": 1,
            "rename": {"root_dir": "@SITE@", "directory": "@SITE@/../outside",
                       "pending": [{"path": "@SITE@/../outside/keep.jpg", "stem": "renamed",
                                    "move": "@SITE@/../outside/moved", "delete": true},
                                   {"path": "@SITE@/着手前/../../outside/keep.jpg",
                                    "dt": "2001-02-03T04:05:06", "ftime": true}]},
            "photobook": {"root": "@SITE@", "out_name": "../../outside/book",
                          "rows": [{"folder": "@SITE@/../outside", "kind": 3, "use": true},
                                   {"folder": "@SITE@/着手前/../..", "kind": 2}],
                          "photos": {"@SITE@/../outside": [["@OUT@/keep.jpg", true, null]]}}})");
    // Three hundred nested long folder names, far longer than the system allows for a path.
    QByteArray deep = "@SITE@";
    for (int i = 0; i < 300; ++i) {
        deep += "/長い名前のフォルダ" + QByteArray::number(i);
    }
    QTest::newRow("paths far beyond what the system allows")
        << QByteArray(R"({"format": 1,
            "rename": {"root_dir": "@SITE@", "directory": ")" +
                      deep + R"(",
                       "pending": [{"path": ")" +
                      deep + R"(/1.jpg", "stem": "x",
                                    "move": ")" +
                      deep + R"(/y"}]},
            "photobook": {"root": "@SITE@", "current_row": 1,
                          "rows": [{"folder": ")" +
                      deep + R"("}, {"folder": "@SITE@/着手前"}],
                          "photos": {")" +
                      deep + R"(": [[")" + deep + R"(/1.jpg", true, "x"]]}}})");
    // 3000 pending moves out of missing folders and 3000 rows of missing folders.
    QByteArray missing = R"({"format": 1, "rename": {"root_dir": "@SITE@", "pending": [)";
    for (int i = 0; i < 3000; ++i) {
        missing += (i ? "," : "") + QByteArray(R"({"path": "@SITE@/gone)") + QByteArray::number(i) +
                   R"(/1.jpg", "stem": "x", "move": "@SITE@/new)" + QByteArray::number(i) + R"("})";
    }
    missing += R"(]}, "photobook": {"root": "@SITE@", "rows": [)";
    for (int i = 0; i < 3000; ++i) {
        missing += (i ? "," : "") + QByteArray(R"({"folder": "@SITE@/gone)") +
                   QByteArray::number(i) + R"("})";
    }
    QTest::newRow("rows naming folders that are not there") << missing + "]}}";
}

// Projects written to do harm: opening one, and saving it again, changes nothing outside
// the project file, crashes nothing, and the window either takes it or says why not.
void TestProjectCommands::hostile_projects_touch_nothing() {
    QFETCH(QByteArray, project);
    Workspace w;
    // A sibling of the site holding keep.jpg, which the project's ".." paths reach.
    const QString outside = QDir(w.dir).filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    test_support::write_marked_photo(QDir(outside).filePath(QStringLiteral("keep.jpg")), 32, 24);
    // Forward slashes let the path go into the JSON text without escaping backslashes.
    const QString site = QDir::fromNativeSeparators(w.site);
    project.replace("@SITE@", site.toUtf8()).replace("@OUT@", outside.toUtf8());
    const QString path = w.file("hostile.qnvl");
    write_all(path, project);
    // Taken before the project is opened; after the save, everything except the project file must
    // match it.
    const auto before = snapshot(w.dir);

    {
        Answers answers({pick(path)});
        w.window.open_project();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.unexpected, QString());
    }
    QVERIFY(QTest::qWaitFor([&] { return !w.window.book_tab()->loading(); }, 60000));
    // value_or makes a missing path compare as empty instead of throwing.
    QCOMPARE(same_form(w.window.project_path().value_or(QString())), same_form(path));
    QCOMPARE(same_form(w.window.book_tab()->root()), same_form(w.site));
    // Rows of folders that are not there are dropped; the parent's own folders are found.
    for (const auto& row : w.window.book_tab()->to_state()["rows"]) {
        // Every row that was kept names an existing folder.
        QVERIFY(QFileInfo(QString::fromStdString(row["folder"].get<std::string>())).isDir());
    }
    QVERIFY(w.window.save_project());
    // The project itself is saved again; the snapshot names files with "/" on every system.
    auto after = snapshot(w.dir);
    // The project file is removed from both maps, because saving rewrites it.
    after.remove(QDir::fromNativeSeparators(path));
    auto expected = before;
    expected.remove(QDir::fromNativeSeparators(path));
    // Comparing the keys catches files or folders that were added or removed; the loop below then
    // compares bytes.
    QCOMPARE(after.keys(), expected.keys());
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.value() != expected.value(it.key())) {
            changed << it.key();
        }
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
}

// damaged selects which box the window shows: the broken-file message, or the folder-not-found
// one. real_tabs_take_it marks the only row that can open, and only when the tabs have real
// sections.
void TestProjectCommands::wrong_types_are_read_with_fallbacks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("real_tabs_take_it");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("format text, sections list and number")
        << QByteArray(R"({"format": "1", "rename": [1, 2], "photobook": 5})") << false << true;
    QTest::newRow("format list, sections text and null")
        << QByteArray(R"({"format": [1], "rename": "D:\\現場A", "photobook": null})") << false
        << true;
    // A root that is not a text string opens nothing, and the window says the folder was not
    // found.
    QTest::newRow("roots of other types")
        << QByteArray(R"({"format": 1.5, "rename": {"root_dir": 5, "pending": "x"},
                          "photobook": {"root": ["D:\\現場A"], "rows": 3}})")
        << false << false;
    QTest::newRow("roots empty and null")
        << QByteArray(R"({"rename": {"root_dir": null}, "photobook": {"root": ""}})") << false
        << false;
    QTest::newRow("roots objects and booleans")
        << QByteArray(R"({"rename": {"root_dir": {"a": 1}}, "photobook": {"root": true}})") << false
        << false;
    // A document with no sections opens nothing either.
    QTest::newRow("no sections") << QByteArray(R"({"format": 1})") << false << false;
    // Below an existing top folder every value has a type the tabs do not expect.
    QTest::newRow("wrong types inside the sections") << QByteArray(R"({"format": 1,
            "rename": {"root_dir": "@SITE@", "directory": 5, "sort_index": "2", "current": 7,
                       "pending": [5, null, {"path": 3}, {"path": "@SITE@/着手前/001.jpg",
                           "stem": 1, "orig_stem": [], "ext": null, "delete": "yes",
                           "move": 5, "dt": "2024-13-45T99:00:00", "ftime": "no"}]},
            "photobook": {"root": "@SITE@", "major": 5, "out_name": [], "current_row": "x",
                          "rows": [5, null, {"folder": 3}, {"folder": "@SITE@/着手前",
                              "kind": "三", "minor": 4, "with_minor": "no", "use": null}],
                          "photos": {"@SITE@/着手前": [[1, 2], "x", null,
                                         ["@SITE@/着手前/001.jpg", "yes", 5]],
                                     "@SITE@/完成": 5}}})")
                                                     << true << false;
}

void TestProjectCommands::wrong_types_are_read_with_fallbacks() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, real_tabs_take_it);
    QFETCH(bool, damaged);
    Workspace w;
    QDir().mkpath(w.dir);
    // @SITE@ is replaced with the site escaped for JSON, because the site is in native separators.
    write_all(w.file("odd.qnvl"),
              QByteArray(bytes).replace("@SITE@", test_support::json_escaped(w.site).toUtf8()));
    // The last row opens only when the tabs have real sections; every other case expects an error
    // box that is closed with OK.
    const bool taken = real_tabs_take_it && w.tabs_have_sections();
    std::vector<Act> acts{pick(w.file("odd.qnvl"))};
    if (!taken) {
        acts.push_back(click_button(QStringLiteral("OK")));
    }
    Answers answers(acts);
    w.window.open_project();
    QCOMPARE(answers.count(), int(acts.size()));
    QCOMPARE(answers.unexpected, QString());
    if (taken) {
        QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル － odd"));
        QCOMPARE(w.status(), QStringLiteral("プロジェクトを読み込みました: odd.qnvl"));
        QCOMPARE(w.window.book_tab()->root(), w.site);
    } else {
        // Nothing was opened: the window is not this project, so no save goes into it.
        QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル"));
        QVERIFY(!w.window.project_path());
        QCOMPARE(answers[1].title(), QStringLiteral("プロジェクトを開く"));
        QCOMPARE(answers[1].text(),
                 damaged
                     ? QStringLiteral("このプロジェクトファイルは壊れているため、開けませんでした。"
                                      "\n\n") +
                           QDir::toNativeSeparators(w.file("odd.qnvl")) +
                           QStringLiteral("\n\n今の作業はそのままです。")
                     : NOT_FOUND_TEXT);
        QVERIFY(w.window.book_tab()->root().isEmpty());
        QVERIFY(w.window.rename_tab()->root_dir().isEmpty());
    }
    // Whatever was read, the window still saves a well-formed project.
    Answers save({pick(w.file("again.qnvl"))});
    QVERIFY(w.window.save_project_as());
    QVERIFY(project_store::load(w.file("again.qnvl")));
}

void TestProjectCommands::relink_asks_once_for_a_shared_folder() {
    Workspace w;
    QDir().mkpath(w.dir);
    // The rename root "d:/現場a" and the photobook root "D:\\現場A\\" differ only in case, separators
    // and a trailing separator, and the test expects one question for both.
    const ordered_json data = ordered_json::parse(R"({"format": 1,
        "rename": {"root_dir": "d:/現場a", "pending": [{"path": "D:\\現場A\\着手前\\001.jpg"}]},
        "photobook": {"root": "D:\\現場A\\", "photos": {"D:\\現場A\\着手前": []}}})");
    BoxSeen question;
    BoxSeen folder;
    // The answers are: the question, with its choose-again button, then the folder dialog with the
    // site picked.
    Answers answers({inspect(&question, click_button(QStringLiteral("フォルダを選び直す"))),
                     inspect(&folder, pick(w.site))});
    const std::optional<ordered_json> out =
        app::relink_missing_folders(&w.window, data, w.file("p.qnvl"));
    QCOMPARE(answers.count(), 2);
    QCOMPARE(answers.unexpected, QString());
    QCOMPARE(answers[0].title(), QStringLiteral("プロジェクトを開く"));
    // The question shows the folder as the photobook root spelled it, trailing separator included.
    QCOMPARE(answers[0].text(),
             QStringLiteral("保存されていたフォルダが見つかりませんでした。\n\nD:\\現場A\\\n\n"
                            "別のパソコンで作ったときや、フォルダを移したときに起きます。\n"
                            "今ある場所を選び直せば、そのまま続きができます。"));
    const QMap<QString, QMessageBox::ButtonRole> roles{
        {QStringLiteral("フォルダを選び直す"), QMessageBox::AcceptRole},
        {QStringLiteral("キャンセル"), QMessageBox::RejectRole}};
    QCOMPARE(question.roles, roles);
    QCOMPARE(question.default_button, QStringLiteral("フォルダを選び直す"));
    QCOMPARE(answers[1].title(), QStringLiteral("「現場A」が今ある場所を選んでください"));
    // The folder dialog starts in the folder of the project file being opened.
    QCOMPARE(folder.start_dir, QDir(w.dir).absolutePath());

    QVERIFY(out);
    const std::string site = w.site.toStdString();
    const std::string sep = QString(QDir::separator()).toStdString();
    // What followed the folder stays, in this system's separators.
    QCOMPARE((*out)["photobook"]["root"], ordered_json(site + sep));
    QCOMPARE((*out)["rename"]["root_dir"], ordered_json(site));
    QCOMPARE((*out)["rename"]["pending"][0]["path"],
             ordered_json(site + sep + "着手前" + sep + "001.jpg"));
    // The keys of the photos map are rewritten as well.
    QVERIFY((*out)["photobook"]["photos"].contains(site + sep + "着手前"));
}

void TestProjectCommands::relink_cancelled_changes_nothing_data() {
    QTest::addColumn<bool>("at_question");
    QTest::newRow("question cancelled") << true;
    QTest::newRow("folder dialog cancelled") << false;
}

void TestProjectCommands::relink_cancelled_changes_nothing() {
    QFETCH(bool, at_question);
    Workspace w;
    QDir().mkpath(w.dir);
    write_all(w.file("moved.qnvl"),
              R"({"format": 1, "rename": {"root_dir": "D:\\現場A"}, "photobook": {}})");
    std::vector<Act> acts{pick(w.file("moved.qnvl"))};
    // Cancelling at the question, or at the folder dialog after choosing to look again, must leave
    // the window with no project, its plain title and its old status.
    if (at_question) {
        acts.push_back(reject_dialog());
    } else {
        acts.push_back(click_button(QStringLiteral("フォルダを選び直す")));
        acts.push_back(reject_dialog());
    }
    const QString status_before = w.status();
    Answers answers(acts);
    w.window.open_project();
    QCOMPARE(answers.count(), int(acts.size()));
    QCOMPARE(answers.unexpected, QString());
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル"));
    QCOMPARE(w.window.project_path(), std::nullopt);
    QCOMPARE(w.status(), status_before);
}

void TestProjectCommands::relinked_open_keeps_no_snapshot() {
    Workspace w;
    QDir().mkpath(w.dir);
    // A stored photobook root that is missing here, relinked to the site during open.
    write_all(w.file("moved.qnvl"), R"({"format": 1, "photobook": {"root": "D:\\現場A"}})");
    const bool taken = w.tabs_have_sections();
    std::vector<Act> acts{pick(w.file("moved.qnvl")),
                          click_button(QStringLiteral("フォルダを選び直す")), pick(w.site)};
    // Without real tab sections, the relinked project still fails to apply, and a fourth box shows
    // the not-found text.
    if (!taken) {
        acts.push_back(click_button(QStringLiteral("OK")));
    }
    Answers answers(acts);
    w.window.open_project();
    QCOMPARE(answers.count(), int(acts.size()));
    QCOMPARE(answers.unexpected, QString());
    // The project path and title are set in both cases.
    QCOMPARE(same_form(w.window.project_path()), same_form(w.file("moved.qnvl")));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル － moved"));
    if (taken) {
        QCOMPARE(w.window.book_tab()->root(), w.site);
        // No saved snapshot is kept after a relink, so the relinked state counts as unsaved work
        // until it is saved.
        QVERIFY(w.window.has_unsaved_work());
    } else {
        QCOMPARE(answers[3].text(), NOT_FOUND_TEXT);
    }
}

void TestProjectCommands::saved_project_opens_again_and_counts_as_saved() {
    Workspace w;
    w.make_work();
    {
        Answers answers({pick(w.file("a.qnvl"))});
        QVERIFY(w.window.save_project_as());
    }
    // The bytes of the first save, compared after reopening and saving again.
    const QByteArray first = read_all(w.file("a.qnvl"));
    {
        Answers none({});
        // An empty sequence works as a check: the catch-all records any dialog that appears.
        w.window.new_project();  // saved: nothing to ask
        QCOMPARE(none.unexpected, QString());
    }
    {
        // The dialog starts where the last project was saved, a setting that outlives
        // the window.
        BoxSeen seen;
        Answers answers({inspect(&seen, pick(w.file("a.qnvl")))});
        w.window.open_project();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers[0].title(), QStringLiteral("プロジェクトを開く"));
        // The open dialog starts in the folder of the last saved project, and the setting records
        // that folder.
        QCOMPARE(QDir(seen.start_dir).absolutePath(), QFileInfo(w.file("a.qnvl")).absolutePath());
        QCOMPARE(QDir(w.window.settings().last_project_dir()).absolutePath(),
                 QFileInfo(w.file("a.qnvl")).absolutePath());
        // Without one, or when it is gone: the documents folder.
        QCOMPARE(app::project_dialog_dir(QString(), QStringLiteral("/docs")),
                 QStringLiteral("/docs"));
        QCOMPARE(app::project_dialog_dir(w.file("gone"), QStringLiteral("/docs")),
                 QStringLiteral("/docs"));
    }
    QCOMPARE(w.status(), QStringLiteral("プロジェクトを読み込みました: a.qnvl"));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル － a"));
    QCOMPARE(same_form(w.window.project_path()), same_form(w.file("a.qnvl")));
    // The book root can only be checked when the tabs really restore their sections.
    if (w.tabs_have_sections()) {
        QCOMPARE(w.window.book_tab()->root(), w.site);
    }
    // Saved again unchanged: the same bytes.
    QVERIFY(w.window.save_project());
    QCOMPARE(read_all(w.file("a.qnvl")), first);
    w.window.show();
    Answers none({});
    // A freshly opened and saved project closes without any question.
    QVERIFY(w.window.close());
    QCOMPARE(none.unexpected, QString());
}

// A project opened while the photobook tab still reads another parent folder: the load
// gives way, the project's work is what the tab ends with, and once the tab has checked
// it against the disk the window counts it as saved, so a save writes the same file.
void TestProjectCommands::a_project_opened_while_the_book_loads_is_applied_whole() {
    Workspace w;
    w.make_work();
    // The session is kept by reference, so the later checks see what the tab holds after the
    // project is applied.
    auto& session = w.window.book_tab()->session();
    // The session keys folders and photos by the platform's own spelling of their paths.
    const QString before =
        QDir::toNativeSeparators(QDir(w.site).filePath(QStringLiteral("着手前")));
    const QString first =
        QDir::toNativeSeparators(QDir(before).filePath(QStringLiteral("001.jpg")));
    // The first photo is marked unused and given a caption, so the saved file carries more than
    // the folder defaults.
    session.set_used(before, {first}, false);
    session.set_caption(before, first, QStringLiteral("一枚目"));
    {
        Answers answers({pick(w.file("a.qnvl"))});
        QVERIFY(w.window.save_project_as());
    }
    const QByteArray saved = read_all(w.file("a.qnvl"));
    {
        Answers none({});
        w.window.new_project();
    }
    const QString other = QDir::toNativeSeparators(QDir(w.dir).filePath(QStringLiteral("現場B")));
    // Forty folders with one photo each give the photobook tab a second load that is still running
    // when the project arrives.
    for (int i = 0; i < 40; ++i) {
        const QString folder = QDir(other).filePath(QStringLiteral("F%1").arg(i));
        QDir().mkpath(folder);
        test_support::write_marked_photo(QDir(folder).filePath(QStringLiteral("1.jpg")), 16, 12);
    }
    {
        // The load of the other folder starts while the open dialog is up, so it is in progress
        // when the picked project is applied.
        Answers answers({[&](QWidget* dialog) {
            w.window.book_tab()->load_root(other, false);
            pick(w.file("a.qnvl"))(dialog);
        }});
        w.window.open_project();
        QCOMPARE(answers.count(), 1);
    }
    QTRY_VERIFY(!w.window.book_tab()->loading());
    QCOMPARE(w.window.book_tab()->root(), w.site);
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル － a"));
    // The photo flags and the caption from the file win over what the interrupted load read.
    const auto entries = session.photos().list(before);
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries[0].path, first);
    QVERIFY(!entries[0].used);
    QCOMPARE(entries[0].caption, std::optional<QString>(QStringLiteral("一枚目")));
    // No folder from the interrupted load may remain in the session.
    for (const QString& folder : session.photos().folders()) {
        QVERIFY2(!folder.startsWith(other), qPrintable(folder));
    }
    // Once the tab has checked the applied project against the disk, the window counts it as
    // saved, and saving writes the same bytes.
    QVERIFY(!w.window.has_unsaved_work());
    QVERIFY(w.window.save_project());
    QCOMPARE(read_all(w.file("a.qnvl")), saved);
}

void TestProjectCommands::project_menu_and_ctrl_n_reach_the_commands() {
    Workspace w;
    w.make_work();
    // The project button's menu holds two entries: open first, then save-as.
    const QList<QAction*> entries =
        shell_parts::corner_button(w.window, "project_btn")->menu()->actions();
    QCOMPARE(entries.size(), 2);
    {
        // The work is unsaved, so open first asks its question, titled like the open dialog.
        // Rejecting it stops open, so only one of the two acts is used.
        Answers answers({reject_dialog(), reject_dialog()});
        entries[0]->trigger();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers[0].title(), QStringLiteral("プロジェクトを開く"));
    }
    {
        // Save-as shows its save dialog directly.
        Answers answers({reject_dialog()});
        entries[1]->trigger();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers[0].title(), QStringLiteral("プロジェクトを保存"));
    }
    {
        Answers answers({reject_dialog()});
        // The new action asks its unsaved-work question, titled 新規.
        shell_parts::new_action(w.window)->trigger();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers[0].title(), QStringLiteral("新規"));
    }
    {
        Answers answers({reject_dialog()});
        // The rename tab's signal reaches the same open command.
        Q_EMIT w.window.rename_tab()->openProjectRequested();
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers[0].title(), QStringLiteral("プロジェクトを開く"));
    }
}

void TestProjectCommands::cursor_moves_are_no_change_but_a_rename_is() {
    Workspace w;
    if (!w.tabs_have_sections()) {
        QSKIP("needs the tab's project section");
    }
    const QString folder = QDir(w.site).filePath(QStringLiteral("着手前"));
    QVERIFY(w.open_in_rename_tab(folder));
    w.make_work();
    // Both tabs must have at least two rows before the save, so the cursor moves below go
    // somewhere.
    QTRY_VERIFY(
        w.window.book_tab()->findChild<photobook_tab::FolderTable*>("table")->model()->rowCount() >=
        2);
    auto* rename_list = w.window.rename_tab()->findChild<QListView*>(QStringLiteral("list"));
    QTRY_VERIFY(rename_list->model()->rowCount() >= 2);
    {
        Answers answers({pick(w.file("a.qnvl"))});
        QVERIFY(w.window.save_project_as());
    }
    // Moving both cursors to the second row changes only members that comparable drops, so the
    // work stays saved.
    rename_list->setCurrentIndex(rename_list->model()->index(1, 0));
    auto* table = w.window.book_tab()->findChild<photobook_tab::FolderTable*>("table");
    table->setCurrentIndex(table->model()->index(1, 0));
    QVERIFY(!w.window.has_unsaved_work());

    // One pending rename, as the rename tab records it.
    const QString photo = QDir(folder).filePath(QStringLiteral("001.jpg"));
    // Reapplying the section with one pending rename is a real change, and the close question then
    // counts it.
    QVERIFY(w.open_in_rename_tab(
        folder, ordered_json::array({{{"path", photo.toStdString()}, {"stem", "外観"}}})));
    QCOMPARE(w.window.rename_tab()->pending_count(), 1);
    QVERIFY(w.window.has_unsaved_work());
    w.window.show();
    Answers answers({reject_dialog()});
    QVERIFY(!w.window.close());
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers[0].text(),
             QStringLiteral(
                 "保存していない作業があります。\n\n"
                 "未書き込みの変更が 1 件あります。実際のファイル名はまだ変わっていません。\n\n"
                 "保存せずに終了すると、ここまでの作業は残りません。"));
    QVERIFY(answers[0].buttons().contains(QStringLiteral("保存して終了(a.qnvl に上書き)")));
    // Leaving without saving lets the window close.
    Answers leave({click_button(QStringLiteral("保存せずに終了"))});
    QVERIFY(w.window.close());
}

void TestProjectCommands::moved_parent_folder_relinks_end_to_end() {
    Workspace w;
    if (!w.tabs_have_sections()) {
        QSKIP("needs the tab's project section");
    }
    QVERIFY(w.open_in_rename_tab(w.site));
    w.make_work();
    QTRY_VERIFY(
        w.window.book_tab()->findChild<photobook_tab::FolderTable*>("table")->model()->rowCount() >=
        2);
    {
        Answers answers({pick(w.file("p.qnvl"))});
        QVERIFY(w.window.save_project_as());
    }
    {
        Answers answers({});
        w.window.new_project();
        QCOMPARE(answers.unexpected, QString());
    }
    // The whole parent folder is moved into 移動先 after the save, so both tabs' stored folders are
    // missing when the file is opened.
    const QString moved = QDir(w.dir).filePath(QStringLiteral("移動先/現場A"));
    QDir().mkpath(QFileInfo(moved).absolutePath());
    QVERIFY(QDir().rename(w.site, moved));

    Answers answers(
        {pick(w.file("p.qnvl")), click_button(QStringLiteral("フォルダを選び直す")), pick(moved)});
    w.window.open_project();
    // Both tabs stored the same folder, so one question and one folder dialog relink both.
    QCOMPARE(answers.count(), 3);  // one question for the folder both tabs share
    QCOMPARE(answers.unexpected, QString());
    QVERIFY(answers[1].text().contains(w.site));
    QCOMPARE(QDir(w.window.book_tab()->root()).canonicalPath(), QDir(moved).canonicalPath());
    QCOMPARE(QDir(w.window.rename_tab()->root_dir()).canonicalPath(), QDir(moved).canonicalPath());
    QVERIFY(
        w.window.book_tab()->findChild<photobook_tab::FolderTable*>("table")->model()->rowCount() >=
        2);
    // The status line names the relinked open and suggests saving so that the next open needs no
    // relink.
    QCOMPARE(w.status(), QStringLiteral("フォルダを選び直して読み込みました: p.qnvl"
                                        "(保存しておくと、次からはそのまま開けます)"));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("カナミル － p"));
    // A relinked open counts as unsaved work, so closing asks first.
    QVERIFY(w.window.has_unsaved_work());
    w.window.show();
    Answers ask({reject_dialog()});
    QVERIFY(!w.window.close());
    QCOMPARE(ask.count(), 1);
    QCOMPARE(ask[0].title(), QStringLiteral("終了"));
    Answers leave({click_button(QStringLiteral("保存せずに終了"))});
    QVERIFY(w.window.close());
}

// A project made on Windows whose folders were stored as "D:\現場A\.\", with doubled and
// trailing separators: the folder asked for is 現場A, and after relinking the rows, the
// photo order and the default output name are those of 現場A, not of a folder named ".".
void TestProjectCommands::stored_folders_are_read_plainly() {
    Workspace w;
    QDir().mkpath(w.dir);
    const QString project = w.file("win.qnvl");
    // Both roots end in ".\\" or "./", one row has a doubled separator, and the photos are stored
    // under spellings with "." and with a doubled separator.
    write_all(project, QByteArray(R"({"format": 1,
        "rename": {"root_dir": "D:/現場A/./"},
        "photobook": {"root": "D:\\現場A\\.\\", "major": "工事", "out_name": "", "current_row": 0,
          "rows": [{"folder": "D:\\現場A\\\\完成\\", "kind": 3, "minor": "完成"},
                   {"folder": "D:\\現場A\\.\\着手前", "kind": 2, "minor": "着手前"}],
          "photos": {"D:\\現場A\\.\\着手前": [["D:\\現場A\\.\\着手前\\\\002.jpg", true, null],
                                             ["D:\\現場A\\着手前\\001.jpg", false, "一枚目"]]}}})"));
    Answers answers(
        {pick(project), click_button(QStringLiteral("フォルダを選び直す")), pick(w.site)});
    w.window.open_project();
    QCOMPARE(answers.count(), 3);  // one question for the folder both tabs name
    QCOMPARE(answers.unexpected, QString());
    // The question names the folder without the "." and without any trailing separator.
    QVERIFY(answers[1].text().contains(QStringLiteral("\n\nD:\\現場A\n\n")));
    QCOMPARE(answers[2].title(), QStringLiteral("「現場A」が今ある場所を選んでください"));

    photobook_tab::PhotobookTab* book = w.window.book_tab();
    QVERIFY(QTest::qWaitFor([book] { return !book->loading(); }, 30000));
    QCOMPARE(QDir(book->root()).canonicalPath(), QDir(w.site).canonicalPath());
    // The default output name comes from 現場A, not from a folder named ".".
    QCOMPARE(book->session().default_out_stem(), QStringLiteral("現場A_写真帳"));
    const auto& rows = book->session().rows();
    QCOMPARE(int(rows.size()), 2);
    const QString sep = QDir::separator();
    // The rows keep their stored order, rebuilt under the new root with single separators.
    QCOMPARE(rows[0].folder, book->root() + sep + QStringLiteral("完成"));
    QCOMPARE(rows[1].folder, book->root() + sep + QStringLiteral("着手前"));
    QCOMPARE(rows[1].kind, 2);
    const photobook_tab::PhotoList photos = book->photos().list(rows[1].folder);
    // Entries stored under two spellings of the same folder are merged into one list, in their
    // stored order: 002.jpg, then 001.jpg.
    QCOMPARE(photos.size(), 2);
    QCOMPARE(photos[0].path, rows[1].folder + sep + QStringLiteral("002.jpg"));
    QCOMPARE(photos[1].path, rows[1].folder + sep + QStringLiteral("001.jpg"));
    QVERIFY(!photos[1].used);
    QCOMPARE(photos[1].caption, std::optional<QString>(QStringLiteral("一枚目")));
    // The rename tab is relinked to the same folder by the one question.
    QCOMPARE(QDir(w.window.rename_tab()->root_dir()).canonicalPath(), QDir(w.site).canonicalPath());
}

QTEST_MAIN(TestProjectCommands)
#include "tst_project_commands.moc"
