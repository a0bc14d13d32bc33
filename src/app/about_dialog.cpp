/*
 * Shows all help pages in one window with five tabs. Each page is an HTML string shown in its own
 * QTextBrowser, after line breaks outside <pre> blocks have been taken out. The licence tab also
 * has a button that opens the LICENSES folder in the program directory. If that folder is missing,
 * a message box shows the path that was searched instead.
 */
#include "app/about_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/about_html.h"
#include "app/license_html.h"
#include "photobook_tab/delivery_help_html.h"
#include "photobook_tab/help_html.h"
#include "renamer/help_html.h"
#include "settings_store/settings_location.h"

namespace app {

namespace {

// The page texts are written with line breaks inside paragraphs for reading in the
// source; rich text would turn each into a blank, which shows between Japanese words.
// Preformatted blocks keep theirs.
QString without_soft_breaks(const QString& html) {
    static const QString open = QStringLiteral("<pre>");
    static const QString close = QStringLiteral("</pre>");
    QString out;
    // Copies alternately a text run (with its newlines removed) and a whole <pre>…</pre> block.
    // For example, "a\nb<pre>x\ny</pre>c\n" becomes "ab<pre>x\ny</pre>c".
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype pre = html.indexOf(open, at);
        const qsizetype text_end = pre < 0 ? html.size() : pre;
        out += html.mid(at, text_end - at).remove(u'\n');
        if (pre < 0) {
            break;
        }
        const qsizetype pre_end = html.indexOf(close, pre);
        // A <pre> with no closing tag keeps everything after it as it is, and the loop ends
        // because at reaches the string's size.
        const qsizetype block_end = pre_end < 0 ? html.size() : pre_end + close.size();
        out += html.mid(pre, block_end - pre);
        at = block_end;
    }
    return out;
}

QTextBrowser* page_view(const QString& html, QWidget* parent) {
    auto* view = new QTextBrowser(parent);
    // Links lead to web pages: the user's browser shows them, not this window.
    view->setOpenExternalLinks(true);
    // The style sheet must be set before setHtml, because it only applies to HTML parsed after it
    // is set.
    view->document()->setDefaultStyleSheet(QStringLiteral("li { margin-bottom: 3px; }"));
    view->setHtml(without_soft_breaks(html));
    return view;
}

}  // namespace

QString licenses_folder() {
    return QDir(settings_store::program_dir()).filePath(QStringLiteral("LICENSES"));
}

AboutDialog::AboutDialog(QWidget* parent, int page) : QDialog(parent) {
    setWindowTitle(QStringLiteral("使い方 － カナミル"));
    resize(760, 640);
    auto* layout = new QVBoxLayout(this);

    tabs = new QTabWidget(this);
    start_view = page_view(ABOUT_HTML, tabs);
    rename_view = page_view(renamer::HELP_HTML, tabs);
    book_view = page_view(photobook_tab::HELP_HTML, tabs);
    delivery_view = page_view(photobook_tab::DELIVERY_HELP_HTML, tabs);

    auto* license_page = new QWidget(tabs);
    auto* license_layout = new QVBoxLayout(license_page);
    license_layout->setContentsMargins(0, 0, 0, 0);
    license_view = page_view(LICENSE_HTML, license_page);
    licenses_btn = new QPushButton(QStringLiteral("LICENSES フォルダを開く"), license_page);
    connect(licenses_btn, &QPushButton::clicked, this, &AboutDialog::open_licenses_folder);
    license_layout->addWidget(license_view);
    license_layout->addWidget(licenses_btn);

    tabs->addTab(start_view, QStringLiteral("はじめに"));
    tabs->addTab(rename_view, QStringLiteral("リネーム"));
    tabs->addTab(book_view, QStringLiteral("写真帳"));
    tabs->addTab(delivery_view, QStringLiteral("電子納品"));
    tabs->addTab(license_page, QStringLiteral("ライセンス"));
    // Out-of-range pages are pulled to the nearest end: 7 opens the licence tab and -1 opens the
    // start tab.
    tabs->setCurrentIndex(std::clamp(page, int{PAGE_START}, int{PAGE_LICENSE}));
    layout->addWidget(tabs);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so pressing it, or pressing Esc, ends the dialog
    // through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &AboutDialog::reject);
    layout->addWidget(buttons);
}

void AboutDialog::open_licenses_folder() {
    const QString folder = licenses_folder();
    // A missing folder gets a message with the native path instead of a call to openUrl that would
    // show nothing.
    if (!QFileInfo(folder).isDir()) {
        QMessageBox::information(
            this, QStringLiteral("ライセンス"),
            QStringLiteral("LICENSES フォルダが見つかりませんでした。\n\n探した場所:\n%1")
                .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace app
