/*
 * Qt Test cases for the help dialog (AboutDialog) and for the settings dialog opened from the main
 * window's corner buttons. A modal dialog is handled by a ModalAnswer that is set up before the
 * click that opens it; its callback receives the dialog, and answered() says whether a dialog
 * came. Folder opening is sent through QDesktopServices::setUrlHandler to a UrlCatcher, which
 * records URLs instead of starting a desktop program; the handler is removed right after the
 * click. Tests that touch settings or the program folder run inside a SettingsSandbox. Each
 * data-driven test has a matching _data function, paired by Qt Test's naming rule.
 */
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <array>

#include "app/about_dialog.h"
#include "app/license_html.h"
#include "app/main_window.h"
#include "settings_store/settings_dialog.h"
#include "shell_parts.h"
#include "support/modal_answer.h"
#include "support/settings_sandbox.h"

using app::AboutDialog;
using test_support::ModalAnswer;

namespace {

// Stands in for the desktop when a folder is to be opened.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    // Every URL handed to the catcher for the "file" scheme, in the order it came.
    QList<QUrl> urls;

  public Q_SLOTS:
    // setUrlHandler looks this slot up by the name "open" with a QUrl argument, so renaming it or
    // changing its signature means no URL is ever recorded.
    void open(const QUrl& url) { urls.append(url); }
};

// The page the help window shows when it opens from the main window, or -1.
int page_opened_from(app::MainWindow& window) {
    // Stays -1 if no dialog appears or the dialog is not an AboutDialog.
    int page = -1;
    // The tab index is read before reject(), so it is the page the dialog opened on.
    ModalAnswer answer([&page](QWidget* dialog) {
        if (auto* about = qobject_cast<AboutDialog*>(dialog)) {
            page = about->tabs->currentIndex();
        }
        // Any dialog is rejected, so the click that opened it returns and the test goes on.
        static_cast<QDialog*>(dialog)->reject();
    });
    shell_parts::corner_button(window, "help_btn")->click();
    // A missing dialog gives -1, so the caller's QCOMPARE fails instead of reading a stale page.
    return answer.answered() ? page : -1;
}

}  // namespace

class TestShellDialogs : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void help_opens_on_the_page_of_the_current_tab();
    void requested_page_is_clamped_data();
    void requested_page_is_clamped();
    void pages_and_links();
    void pages_carry_their_headings_data();
    void pages_carry_their_headings();
    void missing_licenses_folder_is_reported();
    void licenses_folder_opens_on_the_desktop();
    void licence_page_names_every_licence_file();
    void settings_button_stores_only_on_ok();
};

// Main window tab 0 should open the rename page and tab 1 the book page. Going back to tab 0 shows
// that the page follows the current tab on each open, not just the first time.
void TestShellDialogs::help_opens_on_the_page_of_the_current_tab() {
    test_support::SettingsSandbox sandbox;
    app::MainWindow window;
    window.show();
    shell_parts::tabs_of(window)->setCurrentIndex(0);
    QCOMPARE(page_opened_from(window), AboutDialog::PAGE_RENAME);
    shell_parts::tabs_of(window)->setCurrentIndex(1);
    QCOMPARE(page_opened_from(window), AboutDialog::PAGE_BOOK);
    shell_parts::tabs_of(window)->setCurrentIndex(0);
    QCOMPARE(page_opened_from(window), AboutDialog::PAGE_RENAME);
}

// The five pages have indexes 0 to 4, and any request is clamped to that range: -7 shows page 0
// and 1000 shows page 4.
void TestShellDialogs::requested_page_is_clamped_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("shown");
    QTest::newRow("far below") << -7 << 0;
    QTest::newRow("one below") << -1 << 0;
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("rename") << 1 << 1;
    QTest::newRow("book") << 2 << 2;
    QTest::newRow("delivery") << 3 << 3;
    QTest::newRow("last") << 4 << 4;
    QTest::newRow("one above") << 5 << 4;
    QTest::newRow("far above") << 1000 << 4;
}

void TestShellDialogs::requested_page_is_clamped() {
    QFETCH(int, requested);
    QFETCH(int, shown);
    // The second constructor argument is the page to open on.
    AboutDialog dialog(nullptr, requested);
    QCOMPARE(dialog.tabs->currentIndex(), shown);
}

// Checks the title, the default page PAGE_START, the five tab labels in order, the opening words
// of each page, that external links are enabled, and the one Close button.
void TestShellDialogs::pages_and_links() {
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("使い方 － カナミル"));
    QCOMPARE(dialog.tabs->currentIndex(), AboutDialog::PAGE_START);
    const QStringList labels{"はじめに", "リネーム", "写真帳", "電子納品", "ライセンス"};
    QCOMPARE(dialog.tabs->count(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(dialog.tabs->tabText(i), labels[i]);
    }
    const QString start = dialog.start_view->toPlainText();
    // On failure the message shows the first 40 characters of the page.
    QVERIFY2(start.startsWith(QStringLiteral("カナミル Ver. 1.0")), qPrintable(start.left(40)));
    QVERIFY(dialog.rename_view->toPlainText().startsWith(
        QStringLiteral("ファイル名の整理(リネーム) ヘルプ")));
    QVERIFY(dialog.book_view->toPlainText().startsWith(QStringLiteral("写真帳の作成 ヘルプ")));
    QVERIFY(dialog.delivery_view->toPlainText().startsWith(
        QStringLiteral("電子納品データの作成 ヘルプ")));
    QVERIFY(dialog.license_view->toPlainText().startsWith(QStringLiteral("ライセンス")));
    for (QTextBrowser* view : {dialog.start_view, dialog.rename_view, dialog.book_view,
                               dialog.delivery_view, dialog.license_view}) {
        QVERIFY(view->openExternalLinks());
    }
    QCOMPARE(dialog.licenses_btn->text(), QStringLiteral("LICENSES フォルダを開く"));
    // Close is the only button, and it closes.
    auto* box = dialog.findChild<QDialogButtonBox*>();
    // Exactly one button in the box, so Close is the only way out.
    QCOMPARE(box->buttons().size(), 1);
    // The dialog is shown first so that !isVisible() after the click proves the click closed it.
    dialog.show();
    box->button(QDialogButtonBox::Close)->click();
    QVERIFY(!dialog.isVisible());
}

// Each row pairs a page index with the headings that must each be a whole line of that page's
// plain text.
void TestShellDialogs::pages_carry_their_headings_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("headings");
    // int{} turns the enumerator into the column type; QFETCH needs the same type as addColumn.
    QTest::newRow("start") << int{AboutDialog::PAGE_START}
                           << QStringList{"はじめに — 写真の置き方", "使う順番",
                                          "シートに入る文字",        "作業の保存（プロジェクト）",
                                          "設定でできること",        "写真帳について",
                                          "キーボードでの操作",      "■ 共通",
                                          "■ リネーム タブ",         "■ 写真帳 タブ"};
    QTest::newRow("rename") << int{AboutDialog::PAGE_RENAME}
                            << QStringList{"ファイル名の整理(リネーム) ヘルプ",
                                           "上部メニューの説明", "下部のボタン", "フォルダの操作",
                                           "操作のヒント"};
    QTest::newRow("book") << int{AboutDialog::PAGE_BOOK}
                          << QStringList{"写真帳の作成 ヘルプ",
                                         "手順",
                                         "作業の保存(プロジェクト)",
                                         "シートに入る文字",
                                         "写真の見せ方",
                                         "写真一覧でできること",
                                         "キーボードだけで操作する",
                                         "写真貼り付け方法(設定)"};
    QTest::newRow("delivery") << int{AboutDialog::PAGE_DELIVERY}
                              << QStringList{"電子納品データの作成 ヘルプ",
                                             "できるもの",
                                             "手順",
                                             "撮影年月日",
                                             "確認すること",
                                             "出力先と置き換え",
                                             "設定",
                                             "コマンドラインから"};
    QTest::newRow("licence") << int{AboutDialog::PAGE_LICENSE}
                             << QStringList{"ライセンス", "Qt", "そのほか"};
}

// Each heading stands on a line of its own, and no line break of the source shows up as
// a blank between Japanese sentences.
void TestShellDialogs::pages_carry_their_headings() {
    QFETCH(int, page);
    QFETCH(QStringList, headings);
    AboutDialog dialog(nullptr, page);
    // The views are in page-index order, so PAGE_START to PAGE_LICENSE (0 to 4) index the array
    // directly.
    const std::array<QTextBrowser*, 5> views{dialog.start_view, dialog.rename_view,
                                             dialog.book_view, dialog.delivery_view,
                                             dialog.license_view};
    const QString text = views[static_cast<std::size_t>(page)]->toPlainText();
    // Headings are compared against whole lines, so a heading that only appears inside a sentence
    // does not count.
    const QStringList lines = text.split(u'\n');
    for (const QString& heading : headings) {
        QVERIFY2(lines.contains(heading), qPrintable(heading));
    }
    // A Japanese full stop or comma followed by an ASCII space, such as "。 ", is how a source line
    // break shows up once rendered.
    static const QRegularExpression blank_after_stop(QStringLiteral("[。、] "));
    QVERIFY2(!text.contains(blank_after_stop),
             qPrintable(text.mid(text.indexOf(blank_after_stop) - 20, 40)));
}

// With no LICENSES folder in the sandbox's program folder, a message box titled ライセンス names the
// searched path in native separators. No URL is opened and the help dialog stays open.
void TestShellDialogs::missing_licenses_folder_is_reported() {
    test_support::SettingsSandbox sandbox;
    UrlCatcher catcher;
    // The handler catches any attempt to open a folder, so a wrong call shows up in catcher.urls
    // instead of on the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    AboutDialog dialog(nullptr, AboutDialog::PAGE_LICENSE);
    dialog.show();
    // The message box is answered by clicking its OK button.
    ModalAnswer answer(test_support::click_button(QStringLiteral("OK")));
    dialog.licenses_btn->click();
    // The handler is removed right after the click, before catcher goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("ライセンス"));
    // The expected path is built the same way: program folder plus LICENSES, in native separators.
    const QString searched =
        QDir::toNativeSeparators(QDir(sandbox.program_dir()).filePath(QStringLiteral("LICENSES")));
    QCOMPARE(
        answer.text(),
        QStringLiteral("LICENSES フォルダが見つかりませんでした。\n\n探した場所:\n") + searched);
    QVERIFY(catcher.urls.isEmpty());
    QVERIFY(dialog.isVisible());
}

// Once the folder exists, the button hands exactly one local-file URL for it to the desktop
// handler. No ModalAnswer is set up, since no message box is expected.
void TestShellDialogs::licenses_folder_opens_on_the_desktop() {
    test_support::SettingsSandbox sandbox;
    const QString folder = QDir(sandbox.program_dir()).filePath(QStringLiteral("LICENSES"));
    // mkpath also creates the program folder if the sandbox has not made it.
    QVERIFY(QDir().mkpath(folder));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    AboutDialog dialog(nullptr, AboutDialog::PAGE_LICENSE);
    dialog.licenses_btn->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(folder)}));
}

// Every licence text shipped has its component on the page, and the other way round.
void TestShellDialogs::licence_page_names_every_licence_file() {
    // The licence HTML is rendered to plain text and case-folded, so the matches below ignore tags
    // and case.
    QTextDocument page;
    page.setHtml(app::LICENSE_HTML);
    const QString text = page.toPlainText().toCaseFolded();
    // The folder is read from the source tree named by KANAMIRU_SOURCE_DIR, joined to "/LICENSES"
    // by string-literal concatenation.
    QDir licenses(QStringLiteral(KANAMIRU_SOURCE_DIR "/LICENSES"));
    const QStringList files = licenses.entryList({QStringLiteral("*.txt")}, QDir::Files);
    // Requiring at least six files makes an empty or wrong folder fail instead of passing with
    // nothing checked.
    QVERIFY(files.size() >= 6);
    QStringList named;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        // A file such as "Some-Lib.txt" matches if the page contains either "some-lib" or "some
        // lib".
        const QString spaced = QString(name).replace(u'-', u' ');
        const bool on_page = text.contains(name.toCaseFolded()) ||
                             text.contains(spaced.toCaseFolded()) ||
                             (name == u"Kanamiru" && text.contains(QStringLiteral("kanamiru.txt")));
        QVERIFY2(on_page, qPrintable(file));
        // Both folded forms are kept for the reverse check below.
        named << name.toCaseFolded() << spaced.toCaseFolded();
    }
    // The components in bold in the lists of the page, each with a file of its own.
    static const QRegularExpression bold(QStringLiteral("<li><b>([^<]+)</b>"));
    // The pattern runs on the raw HTML, not the rendered text, and takes each bold list-item name.
    for (auto it = bold.globalMatch(app::LICENSE_HTML); it.hasNext();) {
        const QString component = it.next().captured(1);
        const bool has_file =
            component == u"JSON for Modern C++" || named.contains(component.toCaseFolded());
        QVERIFY2(has_file, qPrintable(component));
    }
    // The text is case-folded, so "LGPLv3" on the page matches "lgplv3".
    QVERIFY(text.contains(QStringLiteral("lgplv3")));
    QVERIFY(text.contains(QStringLiteral("https://download.qt.io/")));
}

// Clicking the embed radio button and then cancelling must leave image_mode at "link". Doing the
// same and pressing OK must store "embed".
void TestShellDialogs::settings_button_stores_only_on_ok() {
    test_support::SettingsSandbox sandbox;
    app::MainWindow window;
    window.show();
    {
        ModalAnswer answer([](QWidget* dialog) {
            auto* settings = qobject_cast<settings_store::SettingsDialog*>(dialog);
            // On failure, QVERIFY inside the lambda returns only from the lambda; the failure is
            // still recorded.
            QVERIFY(settings);
            settings->rb_embed->click();
            settings->reject();
        });
        shell_parts::corner_button(window, "settings_btn")->click();
        QVERIFY(answer.answered());
        QCOMPARE(answer.title(), QStringLiteral("設定"));
    }
    // The first check expects the sandbox's settings to start at "link".
    QCOMPARE(window.settings().image_mode(), QStringLiteral("link"));
    {
        ModalAnswer answer([](QWidget* dialog) {
            // A static_cast is enough here because the first block already checked the dialog's
            // type.
            auto* settings = static_cast<settings_store::SettingsDialog*>(dialog);
            settings->rb_embed->click();
            settings->accept();
        });
        shell_parts::corner_button(window, "settings_btn")->click();
        QVERIFY(answer.answered());
    }
    QCOMPARE(window.settings().image_mode(), QStringLiteral("embed"));
}

QTEST_MAIN(TestShellDialogs)
#include "tst_shell_dialogs.moc"
