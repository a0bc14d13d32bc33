/*
 * Drives a real app::MainWindow with simulated keys, emitted signals and prepared settings and
 * photo files, and checks the shell's behaviour: which keys the window takes for itself, how focus
 * and tabs follow, how folders and moved photos pass from the rename tab to the photobook tab, how
 * geometry and failed saves go through the settings file, and how closing during a build ends it.
 * Each test first opens a SettingsSandbox, whose paths it then reads and writes. Modal boxes are
 * answered by ModalAnswer objects set up before the action that opens them.
 */
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

#include "app/main_window.h"
#include "base/write_replacing.h"
#include "core/build_types.h"
#include "photobook_tab/item_roles.h"
#include "photobook_tab/photo_grid.h"
#include "photobook_tab/photobook_tab.h"
#include "renamer/main_window.h"
#include "shell_parts.h"
#include "support/modal_answer.h"
#include "support/photo_fixtures.h"
#include "support/settings_sandbox.h"

namespace {

// Notes whether a press of `key` got through to the widget it was sent to (the presses
// of the modifier keys themselves do not count).
class KeyProbe : public QObject {
  public:
    // Installed as an event filter on target, the probe sees each event before the target does; a
    // key taken before it reaches target never shows up here, so seen stays false.
    KeyProbe(QObject* target, int key) : key(key) { target->installEventFilter(this); }
    const int key;
    bool seen = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key) {
            seen = true;
        }
        // Returning false lets every event through, so the probe only watches and never changes
        // what the target receives.
        return false;
    }
};

// A shown, active main window with a few typing widgets added to each tab.
struct Shown {
    // Declared first, so the sandbox exists before the window is constructed and goes only after
    // the window is destroyed, since members are built in declaration order and destroyed in
    // reverse.
    test_support::SettingsSandbox sandbox;
    app::MainWindow window;
    // Made without a parent; insertWidget in the constructor hands them to the tool bar, which
    // takes ownership.
    QLineEdit* rename_edit = new QLineEdit;
    QComboBox* rename_combo = new QComboBox;
    QSpinBox* rename_spin = new QSpinBox;

    Shown() {
        // At the front: the tool bar's last items may sit in its overflow menu.
        auto* toolbar = window.rename_tab()->findChild<QToolBar*>(QStringLiteral("toolbar"));
        // Each insert goes before the same first action, so the order ends as edit, combo, spin;
        // on an empty tool bar value(0) is nullptr and the widgets are appended instead.
        QAction* first = toolbar->actions().value(0);
        toolbar->insertWidget(first, rename_spin);
        toolbar->insertWidget(first, rename_combo);
        toolbar->insertWidget(first, rename_edit);
        window.show();
    }

    QListView* rename_list() {
        return window.rename_tab()->findChild<QListView*>(QStringLiteral("list"));
    }

    // Built anew on each call so it finds the current children; std::map::at throws
    // std::out_of_range for a name not listed in the map.
    QWidget* widget(const QString& name) {
        const std::map<QString, QWidget*> widgets{
            {"list", rename_list()},
            {"rename_edit", rename_edit},
            {"rename_combo", rename_combo},
            {"rename_spin", rename_spin},
            {"table", window.book_tab()->findChild<photobook_tab::FolderTable*>("table")},
            {"outname", window.book_tab()->findChild<QLineEdit*>("outname_edit")},
        };
        return widgets.at(name);
    }
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void window_wide_keys_data();
    void window_wide_keys();
    void keys_in_a_dialog_stay_in_the_dialog();
    void ctrl_enter_clicks_an_enabled_build_button();
    void focus_follows_the_first_show_and_tab_changes();
    void rename_tab_folders_reach_the_photobook_tab_data();
    void rename_tab_folders_reach_the_photobook_tab();
    void photos_moved_by_a_commit_keep_their_work_in_the_book();
    void geometry_round_trips_through_the_settings_file();
    void malformed_geometry_keeps_the_default_size();
    void failed_settings_save_is_told_in_a_box();
    void shell_texts();
    void tabs_refuse_sections_they_cannot_restore_data();
    void tabs_refuse_sections_they_cannot_restore();
    void icon_path_is_the_resource_folder_icon();
    void closing_during_a_build_stops_it_first();
};

// Each row gives the tab to show, the widget (by its Shown::widget name) to focus, one key press
// with modifiers, whether the window must swallow it before the widget sees it, and the tab index
// and photobook view mode expected after. Tab 0 is the rename tab and tab 1 the photobook tab.
void TestMainWindow::window_wide_keys_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("tab_after");
    QTest::addColumn<QString>("view_after");

    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    const int keypad = Qt::KeypadModifier;
    const auto row = [](const char* name, int tab, const char* focus, int key, int mods,
                        bool consumed, int tab_after, const char* view_after) {
        QTest::newRow(name) << tab << QString::fromLatin1(focus) << key << mods << consumed
                            << tab_after << QString::fromLatin1(view_after);
    };
    // Tab goes from 0 to 1 and Shift+Tab from 1 to 0, even while typing in a line edit.
    row("Tab on the list", 0, "list", Qt::Key_Tab, none, true, 1, "thumb");
    row("Tab while typing", 0, "rename_edit", Qt::Key_Tab, none, true, 1, "thumb");
    row("Shift+Tab goes on too", 1, "table", Qt::Key_Backtab, shift, true, 0, "thumb");
    row("keypad Tab", 0, "list", Qt::Key_Tab, keypad, true, 1, "thumb");
    // Not intercepted: the tab widget's own Ctrl+Tab handling switches the tab.
    row("Ctrl+Tab passes", 0, "list", Qt::Key_Tab, ctrl, false, 1, "thumb");
    // A bare P is taken for the project dialog only outside typing widgets; any modifier, the
    // keypad one included, lets it through.
    row("P on the list", 0, "list", Qt::Key_P, none, true, 0, "thumb");
    row("P on the folder table", 1, "table", Qt::Key_P, none, true, 1, "thumb");
    row("P typed in a line edit", 0, "rename_edit", Qt::Key_P, none, false, 0, "thumb");
    row("P typed in a combo box", 0, "rename_combo", Qt::Key_P, none, false, 0, "thumb");
    row("P typed in a spin box", 0, "rename_spin", Qt::Key_P, none, false, 0, "thumb");
    row("Shift+P passes", 0, "list", Qt::Key_P, shift, false, 0, "thumb");
    row("Ctrl+P passes", 0, "list", Qt::Key_P, ctrl, false, 0, "thumb");
    row("Alt+P passes", 0, "list", Qt::Key_P, int(Qt::AltModifier), false, 0, "thumb");
    row("keypad P passes", 0, "list", Qt::Key_P, keypad, false, 0, "thumb");
    row("V on the rename tab passes", 0, "list", Qt::Key_V, none, false, 0, "thumb");
    // The only row that changes the view: a bare V on the folder table switches the photobook view
    // from "thumb" to "list", and the settings are checked to follow.
    row("V on the folder table", 1, "table", Qt::Key_V, none, true, 1, "list");
    row("V typed in the output name", 1, "outname", Qt::Key_V, none, false, 1, "thumb");
    // Ctrl+Enter is swallowed even with the build button disabled, yet the click count must stay
    // at zero.
    row("Ctrl+Enter, build button disabled", 1, "table", Qt::Key_Return, ctrl, true, 1, "thumb");
    row("Ctrl+keypad Enter, disabled", 1, "outname", Qt::Key_Enter, ctrl | keypad, true, 1,
        "thumb");
    // Ctrl+Enter on the rename tab is not taken here: it is that tab's own commit shortcut,
    // which opens the commit's question, so it is tested with the rename tab.
    row("Enter alone passes", 1, "table", Qt::Key_Return, none, false, 1, "thumb");
    row("Ctrl+Shift+Enter passes", 1, "table", Qt::Key_Return, ctrl | shift, false, 1, "thumb");
}

void TestMainWindow::window_wide_keys() {
    QFETCH(int, tab);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, consumed);
    QFETCH(int, tab_after);
    QFETCH(QString, view_after);

    Shown shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    // A fresh photobook tab starts with its build button enabled (no status update yet);
    // these rows are about the keys, not about a build.
    shown.window.book_tab()->findChild<QPushButton*>("build_btn")->setEnabled(false);
    shell_parts::tabs_of(shown.window)->setCurrentIndex(tab);
    QWidget* target = shown.widget(focus);
    target->setFocus();
    // Retries while events are processed, because focus may not settle at once after setFocus.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QSignalSpy clicks(shown.window.book_tab()->findChild<QPushButton*>("build_btn"),
                      &QPushButton::clicked);

    KeyProbe probe(target, key);
    // P opens the project dialog, modal: answered with Esc.
    test_support::ModalAnswer dialog(test_support::reject_dialog());
    // The answer object must exist before the press: the modal dialog opened by P would otherwise
    // keep keyClick from returning.
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(probe.seen, !consumed);
    // A P that passes may still open it through the rename tab's own key map.
    if (key == Qt::Key_P && consumed) {
        QVERIFY(dialog.answered());
        QCOMPARE(dialog.title(), QStringLiteral("プロジェクトを開く"));
    }
    QCOMPARE(shell_parts::tabs_of(shown.window)->currentIndex(), tab_after);
    QCOMPARE(shown.window.book_tab()->view_mode(), view_after);
    QCOMPARE(shown.window.settings().photo_view_mode(), view_after);
    // Gives a click queued by a Ctrl+Enter time to arrive before the count is taken.
    QTest::qWait(150);
    QCOMPARE(clicks.count(), 0);
}

void TestMainWindow::keys_in_a_dialog_stay_in_the_dialog() {
    Shown shown;
    QDialog dialog(&shown.window);
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit(&dialog);
    auto* second = new QLineEdit(&dialog);
    auto* list = new QListWidget(&dialog);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(list);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);

    // Tab inside a dialog moves focus between its fields as usual and leaves the window's tabs at
    // index 0.
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), second);
    QCOMPARE(shell_parts::tabs_of(shown.window)->currentIndex(), 0);

    list->setFocus();
    KeyProbe probe(list, Qt::Key_P);
    // A bare P on a list inside a dialog reaches the list; the window does not take it there.
    QTest::keyClick(list, Qt::Key_P);
    QVERIFY(probe.seen);
}

void TestMainWindow::ctrl_enter_clicks_an_enabled_build_button() {
    Shown shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    shell_parts::tabs_of(shown.window)->setCurrentIndex(1);
    QLineEdit* outname = shown.window.book_tab()->findChild<QLineEdit*>("outname_edit");
    outname->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), outname);
    shown.window.book_tab()->findChild<QPushButton*>("build_btn")->setEnabled(true);
    QSignalSpy clicks(shown.window.book_tab()->findChild<QPushButton*>("build_btn"),
                      &QPushButton::clicked);

    // The click builds: with no parent folder open, the tab says so in a message box.
    test_support::ModalAnswer answer(test_support::reject_dialog());
    KeyProbe probe(outname, Qt::Key_Return);
    // Ctrl+Return on the output name is taken by the window, which clicks the build button; the
    // build then stops at once because no parent folder is open.
    QTest::keyClick(outname, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!probe.seen);
    // Awaited with QTRY because the click and the box may come after keyClick returns.
    QTRY_COMPARE(clicks.count(), 1);
    QTRY_VERIFY(answer.answered());
    QCOMPARE(answer.text(), QStringLiteral("先に親フォルダを選んでください。"));
}

void TestMainWindow::focus_follows_the_first_show_and_tab_changes() {
    Shown shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    // On first show focus lands on the rename tab's list, and each Tab from there moves focus to
    // the other tab's main widget.
    QCOMPARE(QApplication::focusWidget(), shown.rename_list());

    QTest::keyClick(shown.rename_list(), Qt::Key_Tab);
    QCOMPARE(shell_parts::tabs_of(shown.window)->currentIndex(), 1);
    QCOMPARE(QApplication::focusWidget(),
             shown.window.book_tab()->findChild<photobook_tab::FolderTable*>("table"));

    QTest::keyClick(shown.window.book_tab()->findChild<photobook_tab::FolderTable*>("table"),
                    Qt::Key_Tab);
    QCOMPARE(shell_parts::tabs_of(shown.window)->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), shown.rename_list());
}

void TestMainWindow::rename_tab_folders_reach_the_photobook_tab_data() {
    // Rows give the photobook tab's folder beforehand, the rename-tab signal to emit with its
    // folder, and the photobook folder expected after. The rule shown: for either signal the
    // photobook tab takes the rename tab's folder only while it has none, and an empty folder
    // leaves it empty.
    QTest::addColumn<QString>("book_root");  // the photobook tab's folder before
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("book_root_after");
    QTest::newRow("opened, tab empty") << ""
                                       << "rootChanged"
                                       << "/p/a"
                                       << "/p/a";
    QTest::newRow("opened, tab has one") << "/p/a"
                                         << "rootChanged"
                                         << "/p/b"
                                         << "/p/a";
    QTest::newRow("opened, empty text") << ""
                                        << "rootChanged"
                                        << ""
                                        << "";
    QTest::newRow("committed, tab empty") << ""
                                          << "committed"
                                          << "/p/c"
                                          << "/p/c";
    QTest::newRow("committed, tab has one") << "/p/a"
                                            << "committed"
                                            << "/p/c"
                                            << "/p/a";
    QTest::newRow("committed, nothing at all") << ""
                                               << "committed"
                                               << ""
                                               << "";
}

void TestMainWindow::rename_tab_folders_reach_the_photobook_tab() {
    QFETCH(QString, book_root);
    QFETCH(QString, signal);
    QFETCH(QString, root);
    QFETCH(QString, book_root_after);
    test_support::SettingsSandbox sandbox;
    // The photobook tab loads only folders that exist: "/p/..." stands for folders made here.
    const QString base = sandbox.path(QStringLiteral("p"));
    for (const char* name : {"a", "b", "c"}) {
        QDir(base).mkpath(QString::fromLatin1(name));
    }
    // "/p/a" loses its leading slash and becomes the sandbox path of "p/a" with native separators;
    // an empty path stays empty, so the empty-text rows still send empty text.
    const auto real = [&](const QString& path) {
        return path.isEmpty() ? path : QDir::toNativeSeparators(sandbox.path(path.mid(1)));
    };
    book_root = real(book_root);
    root = real(root);
    book_root_after = real(book_root_after);
    app::MainWindow window;
    if (!book_root.isEmpty()) {
        window.book_tab()->load_root(book_root, false);
        // Loading may still run after load_root returns, so the test waits for it to end before
        // emitting.
        QTRY_VERIFY(!window.book_tab()->loading());
    }
    if (signal == u"committed") {
        Q_EMIT window.rename_tab()->committed(root);
    } else {
        Q_EMIT window.rename_tab()->rootChanged(root);
    }
    // Waited for even when nothing should load, so a load started against the rule would finish
    // and show in the root compared next.
    QTRY_VERIFY(!window.book_tab()->loading());
    QCOMPARE(window.book_tab()->root(), book_root_after);
}

// The rename tab reports the photos a commit moved, also when the commit stopped part way
// and no committed() follows: the photobook tab follows them instead of pasting a photo
// the user left out again.
void TestMainWindow::photos_moved_by_a_commit_keep_their_work_in_the_book() {
    test_support::SettingsSandbox sandbox;
    const QString root = QDir::toNativeSeparators(sandbox.path(QStringLiteral("現場")));
    const QString folder = QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("01")));
    QDir().mkpath(folder);
    const auto photo = [&](const char* name) {
        return QDir::toNativeSeparators(QDir(folder).filePath(QString::fromLatin1(name)));
    };
    for (const char* name : {"P1.jpg", "P2.jpg", "P3.jpg"}) {
        test_support::write_marked_photo(photo(name), 32, 24);
    }
    app::MainWindow window;
    window.book_tab()->load_root(root, false);
    QTRY_VERIFY(!window.book_tab()->loading());
    QCOMPARE(window.book_tab()->photos().list(folder).size(), 3);
    // The user leaves P1 out and captions it.
    {
        auto entries = window.book_tab()->photos().list(folder);
        // P1 comes first before the commit; after it the renamed Z1 must still come first,
        // although its name would sort last.
        QCOMPARE(QFileInfo(entries[0].path).fileName(), QStringLiteral("P1.jpg"));
    }
    window.book_tab()->show_folder(folder);
    const auto* grid = window.book_tab()->findChild<photobook_tab::PhotoGrid*>("grid");
    QModelIndex p1;
    for (int i = 0; i < grid->count(); ++i) {
        const QModelIndex row = grid->model()->index(i, 0);
        if (QFileInfo(row.data(photobook_tab::PATH_ROLE).toString()).fileName() == u"P1.jpg") {
            p1 = row;
        }
    }
    QVERIFY(p1.isValid());
    // Unchecking P1 through the grid's model leaves it out of the book, and its caption is stored
    // in the session under its old path.
    QVERIFY(grid->model()->setData(p1, int(Qt::Unchecked), Qt::CheckStateRole));
    window.book_tab()->session().set_caption(folder, p1.data(photobook_tab::PATH_ROLE).toString(),
                                             QStringLiteral("一枚目"));

    // The commit renamed P1 to Z1, a name that would sort last.
    QVERIFY(QFile::rename(photo("P1.jpg"), photo("Z1.jpg")));
    // Only the file on disk was renamed; photosMoved, given old and new path, is the only news the
    // window gets, as no committed() follows.
    Q_EMIT window.rename_tab()->photosMoved({{photo("P1.jpg"), photo("Z1.jpg")}});

    const auto entries = window.book_tab()->photos().list(folder);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(QFileInfo(entries[0].path).fileName(), QStringLiteral("Z1.jpg"));
    // Z1 keeps P1's place, its unchecked state and its caption, so the moved photo is not pasted
    // back as a fresh one.
    QVERIFY(!entries[0].used);
    QCOMPARE(entries[0].caption, std::optional<QString>(QStringLiteral("一枚目")));
}

void TestMainWindow::geometry_round_trips_through_the_settings_file() {
    test_support::SettingsSandbox sandbox;
    const QRect placed(20, 30, 760, 540);
    {
        app::MainWindow window;
        window.show();
        window.setGeometry(placed);
        QTRY_COMPARE(window.geometry(), placed);
        // After the close and the window's destruction at the end of this block the settings file
        // holds a window_geometry entry, and a second window in the same sandbox must come back at
        // the same place.
        QVERIFY(window.close());
    }
    QFile file(sandbox.settings_file());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("window_geometry="));

    app::MainWindow again;
    again.show();
    QTRY_COMPARE(again.geometry(), placed);
}

void TestMainWindow::malformed_geometry_keeps_the_default_size() {
    test_support::SettingsSandbox sandbox;
    QFile file(sandbox.settings_file());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A byte array that is no saved geometry must be ignored, leaving the window at its default
    // size of 1280 by 800.
    file.write("[General]\nwindow_geometry=@ByteArray(not a geometry)\n");
    file.close();
    app::MainWindow window;
    QCOMPARE(window.size(), QSize(1280, 800));
}

void TestMainWindow::failed_settings_save_is_told_in_a_box() {
    test_support::SettingsSandbox sandbox;
    app::MainWindow window;
    window.show();
    test_support::ModalAnswer answer(test_support::reject_dialog());
    // Saves already asked for by the new window are finished first, so the fault set next hits
    // only the save of the view mode.
    window.settings().wait_for_saves();
    base::set_write_fault(1);
    window.settings().set_photo_view_mode(QStringLiteral("page"));
    // By the time this wait returns the failed save's outcome has been handled and its box
    // answered, so the fault can be cleared.
    window.settings().wait_for_saves();
    base::set_write_fault(0);
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("設定"));
    QVERIFY2(answer.text().contains(QStringLiteral("ディスクの空き容量が足りません")),
             qPrintable(answer.text()));
    // The failed write leaves no settings file behind, not even a partial one.
    QVERIFY(!QFileInfo::exists(sandbox.settings_file()));
}

void TestMainWindow::shell_texts() {
    test_support::SettingsSandbox sandbox;
    app::MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("カナミル"));
    QCOMPARE(shell_parts::tabs_of(window)->tabText(0), QStringLiteral("リネーム"));
    QCOMPARE(shell_parts::tabs_of(window)->tabText(1), QStringLiteral("写真帳"));
    QCOMPARE(shell_parts::tabs_of(window)->widget(0), window.rename_tab());
    QCOMPARE(shell_parts::tabs_of(window)->cornerWidget(Qt::TopRightCorner),
             shell_parts::corner_button(window, "new_btn")->parentWidget());
    QStringList texts;
    for (const char* name : {"new_btn", "project_btn", "settings_btn", "help_btn"}) {
        QPushButton* button = shell_parts::corner_button(window, name);
        QVERIFY2(button, name);
        texts << button->text();
    }
    QCOMPARE(texts, (QStringList{"新規", "プロジェクト", "設定", "使い方"}));
    QStringList entries;
    for (QAction* a : shell_parts::corner_button(window, "project_btn")->menu()->actions()) {
        entries << a->text();
    }
    QCOMPARE(entries, (QStringList{"プロジェクトを開く...", "プロジェクトを保存..."}));
    QCOMPARE(shell_parts::new_action(window)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    // The new action belongs to the window itself, so its Ctrl+N shortcut works whichever tab is
    // shown.
    QVERIFY(window.actions().contains(shell_parts::new_action(window)));
    auto* open_project =
        window.rename_tab()->findChild<QAction*>(QStringLiteral("act_open_project"));
    QVERIFY(open_project->isVisible());
    QCOMPARE(open_project->text(), QStringLiteral("プロジェクトを開く(P)"));
    QCOMPARE(
        open_project->toolTip(),
        QStringLiteral("保存しておいた作業内容(プロジェクト)を読み込みます(ショートカット: P)"));
    QSignalSpy requested(window.rename_tab(), &renamer::MainWindow::openProjectRequested);
    test_support::ModalAnswer dialog(test_support::reject_dialog());
    // Triggering the action emits openProjectRequested once, and the dialog it leads to is
    // answered by the ModalAnswer above.
    open_project->trigger();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(dialog.title(), QStringLiteral("プロジェクトを開く"));
}

void TestMainWindow::tabs_refuse_sections_they_cannot_restore_data() {
    QTest::addColumn<QByteArray>("section");
    // Each tab takes a section only with a top (parent) folder that exists.
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("a missing folder")
        << QByteArray(R"({"root_dir": "C:/photos", "root": "C:/photos"})");
    QTest::newRow("not an object") << QByteArray("[]");
    QTest::newRow("null") << QByteArray("null");
}

void TestMainWindow::tabs_refuse_sections_they_cannot_restore() {
    QFETCH(QByteArray, section);
    test_support::SettingsSandbox sandbox;
    app::MainWindow window;
    // Each section is parsed as JSON and offered to both tabs; neither may accept it, whether it
    // lacks the folder keys, names a folder that does not exist, or is not an object at all.
    const auto state = nlohmann::ordered_json::parse(section.toStdString());
    QVERIFY(!window.rename_tab()->from_state(state));
    QVERIFY(!window.book_tab()->from_state(state));
    // Empty tabs have no folder to give back either.
    QVERIFY(!window.rename_tab()->from_state(window.rename_tab()->to_state()));
    QVERIFY(!window.book_tab()->from_state(window.book_tab()->to_state()));
}

void TestMainWindow::icon_path_is_the_resource_folder_icon() {
    test_support::SettingsSandbox sandbox;
    // With no resources/icon.ico in the sandbox's program folder there is no icon path; an empty
    // file there is enough for icon_path to return its path.
    QCOMPARE(app::icon_path(), std::nullopt);
    QDir(sandbox.program_dir()).mkpath(QStringLiteral("resources"));
    QFile icon(QDir(sandbox.program_dir()).filePath(QStringLiteral("resources/icon.ico")));
    QVERIFY(icon.open(QIODevice::WriteOnly));
    icon.close();
    QCOMPARE(app::icon_path(), std::optional<QString>(icon.fileName()));
}

// The window's close button and Alt+F4 reach the window during a build (no modal dialog
// blocks it): the user is asked, and the build is stopped at its safe point before the
// window closes, leaving the earlier workbook as it was.
void TestMainWindow::closing_during_a_build_stops_it_first() {
    test_support::SettingsSandbox sandbox;
    QTemporaryDir dir;
    const QString root =
        QDir::toNativeSeparators(QDir(dir.path()).filePath(QStringLiteral("現場A")));
    // Three folders of 60 small photos each, 180 in all, so that the build is still running when
    // the window is closed.
    for (const char* folder : {"A", "B", "C"}) {
        QDir().mkpath(QDir(root).filePath(QLatin1String(folder)));
        for (int i = 1; i <= 60; ++i) {
            test_support::write_marked_photo(
                QDir(root).filePath(QStringLiteral("%1/%2.jpg").arg(QLatin1String(folder)).arg(i)),
                32, 24);
        }
    }
    app::MainWindow window;
    window.settings().set_image_mode(QString::fromUtf8(photobook_core::IMAGE_MODE_EMBED));
    window.show();
    photobook_tab::PhotobookTab* book = window.book_tab();
    book->load_root(root, false);
    QVERIFY(QTest::qWaitFor([book] { return !book->loading(); }, 30000));
    const QString out = *book->output_path();
    QDir().mkpath(QFileInfo(out).path());
    // An existing workbook holding "old" lets the end of the test prove that a stopped build
    // leaves it untouched.
    test_support::write_bytes(out, "old");
    {
        // Yes answers the question build() asks before starting; this answer object goes out of
        // scope right after.
        test_support::ModalAnswer yes(test_support::click_button(QStringLiteral("Yes")));
        book->build();
        QVERIFY(yes.answered());
    }
    QVERIFY(book->building());
    // No modal window is open during the build, so the close calls below reach the window
    // directly.
    QVERIFY(!QGuiApplication::modalWindow());
    // Nothing else of the window answers meanwhile.
    QVERIFY(!shell_parts::new_action(window)->isEnabled());
    QVERIFY(!shell_parts::tabs_of(window)->tabBar()->isEnabled());
    QVERIFY(!shell_parts::corner_button(window, "project_btn")->isEnabled());

    {
        test_support::ModalAnswer keep(test_support::click_button(QStringLiteral("作成を続ける")));
        // Choosing to keep building makes close() return false and leaves both the build and the
        // window going.
        QVERIFY(!window.close());
        QVERIFY(keep.answered());
        QCOMPARE(keep.title(), QStringLiteral("終了"));
        QCOMPARE(keep.text(),
                 QStringLiteral("写真帳を作成しています。\n作成を中止して終了しますか？"));
    }
    QVERIFY(book->building());
    QVERIFY(window.isVisible());

    std::unique_ptr<test_support::ModalAnswer> discard;
    // The stop answer arms a second answer before it clicks, because clicking 作成を中止して終了 leads to a
    // further box, answered with 保存せずに終了, and the new answer must be ready when that box opens.
    test_support::ModalAnswer stop([&discard](QWidget* box) {
        discard = std::make_unique<test_support::ModalAnswer>(
            test_support::click_button(QStringLiteral("保存せずに終了")));
        test_support::click_button(QStringLiteral("作成を中止して終了"))(box);
    });
    window.close();
    QVERIFY(stop.answered());
    QVERIFY(discard && discard->answered());
    // Closing waits for the build to stop at its safe point, which may take a while, hence the
    // long timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
    QVERIFY(!book->building());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    // The output folder holds only the old workbook, hidden files included, so the stopped build
    // left no partial file beside it.
    QCOMPARE(QDir(QFileInfo(out).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(out).fileName()});
}

// Creates the application object that the widget tests need and runs every private slot of
// TestMainWindow.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
