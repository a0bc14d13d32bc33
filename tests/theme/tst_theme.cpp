/*
 * Checks the application style sheet and the theme helpers in the light and dark schemes. Some
 * checks read the sheet text back as rules, and others render widgets and sample pixels.
 * parse_rules turns a sheet into a map from selector to properties for the text checks.
 * underline_of and action_buttons grab rendered widgets. Each test that sets the application sheet
 * or palette resets it at its end, so later tests start without it.
 */
#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <map>

#include "theme/theme.h"

namespace {

// Selector -> property -> value, read back from a style sheet text.
std::map<QString, std::map<QString, QString>> parse_rules(const QString& sheet) {
    std::map<QString, std::map<QString, QString>> rules;
    // Each '}'-separated block holds a selector, its '{' and its declarations. A block with no
    // '{', such as trailing whitespace, is skipped.
    for (const QString& block : sheet.split(u'}', Qt::SkipEmptyParts)) {
        const qsizetype open = block.indexOf(u'{');
        if (open < 0) {
            continue;
        }
        // A selector seen twice shares one map, and a later declaration of the same property
        // overwrites the earlier one.
        auto& properties = rules[block.left(open).trimmed()];
        for (const QString& declaration : block.mid(open + 1).split(u';', Qt::SkipEmptyParts)) {
            const qsizetype colon = declaration.indexOf(u':');
            // colon > 0 drops text without a colon or without a property name, such as whitespace
            // after the last ';'.
            if (colon > 0) {
                properties[declaration.left(colon).trimmed()] =
                    declaration.mid(colon + 1).trimmed();
            }
        }
    }
    return rules;
}

// The colour a few pixels above the bottom edge of a tab, in the middle.
QColor underline_of(QTabBar* bar, int index) {
    const QImage image = bar->grab().toImage();
    const QRect tab = bar->tabRect(index);
    const qreal ratio = image.devicePixelRatio();
    // Tab geometry is in logical pixels and the grabbed image in device pixels, so the point is
    // scaled by the image's device pixel ratio.
    return image.pixelColor(QPoint(tab.center().x(), tab.bottom() - 1) * ratio);
}

}  // namespace

// QtTest runs each test slot once per row of the table that its _data slot fills.
class TestTheme : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sheet_rules_data();
    void sheet_rules();
    void spin_boxes_and_combo_arrow_stay_native();
    void selected_tab_is_underlined_in_its_colour_data();
    void selected_tab_is_underlined_in_its_colour();
    void action_buttons_data();
    void action_buttons();
    void dark_window_background_selects_dark_scheme_data();
    void dark_window_background_selects_dark_scheme();
};

void TestTheme::sheet_rules_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    // Row names join scheme, selector and property, for example "light QProgressBar::chunk
    // background", which keeps every row distinct.
    const auto row = [](bool dark, const char* selector, const char* property, const char* value) {
        QTest::addRow("%s %s %s", dark ? "dark" : "light", selector, property)
            << dark << QString::fromLatin1(selector) << QString::fromLatin1(property)
            << QString::fromLatin1(value);
    };
    // Underline and progress-bar colours are expected to be the same in both schemes. Text and
    // background colours differ and are listed per scheme below.
    for (const bool dark : {false, true}) {
        row(dark, "QTabBar::tab:first:selected", "border-bottom", "3px solid #c62828");
        row(dark, "QTabBar::tab:last:selected", "border-bottom", "3px solid #228c5a");
        row(dark, "QProgressBar::chunk", "background", "#228c5a");
    }
    row(false, "QTabBar::tab:first:selected", "color", "#c62828");
    row(true, "QTabBar::tab:first:selected", "color", "#ef6b6b");
    row(false, "QTabBar::tab:last:selected", "color", "#1b7049");
    row(true, "QTabBar::tab:last:selected", "color", "#57c98d");
    row(true, "QGroupBox::title", "color", "#57c98d");
    row(false, "QPushButton", "background", "#f6f6f6");
    row(true, "QPushButton", "background", "#353535");
    row(true, "QLineEdit, QPlainTextEdit, QComboBox", "background", "#2b2b2b");
    row(false, "QHeaderView::section", "background", "#f0f0f0");
    row(true, "QTabBar", "background", "#282828");
    row(false, "QTabBar::tab", "color", "#6b6b6b");
    row(true, "QTabBar::tab:hover:!selected", "color", "#e6e6e6");
}

void TestTheme::sheet_rules() {
    QFETCH(bool, dark);
    QFETCH(QString, selector);
    QFETCH(QString, property);
    QFETCH(QString, value);
    const auto rules = parse_rules(theme::stylesheet(dark));
    // Fails naming the selector when the sheet has no rule with exactly that selector text.
    QVERIFY2(rules.count(selector), qPrintable(selector));
    // Fails when that rule does not declare the property; a map's count is 0 or 1.
    QCOMPARE(rules.at(selector).count(property), std::size_t(1));
    QCOMPARE(rules.at(selector).at(property), value);
}

void TestTheme::spin_boxes_and_combo_arrow_stay_native() {
    for (const bool dark : {false, true}) {
        const QString sheet = theme::stylesheet(dark);
        // No rule may name spin boxes or date-time edits, and the drop-down rule may set only its
        // width. Everything else about them is left to the platform style.
        QVERIFY(!sheet.contains(QStringLiteral("SpinBox")));
        QVERIFY(!sheet.contains(QStringLiteral("DateTimeEdit")));
        const auto rules = parse_rules(sheet);
        const auto& drop_down = rules.at(QStringLiteral("QComboBox::drop-down"));
        QCOMPARE(drop_down.size(), std::size_t(1));
        QCOMPARE(drop_down.at(QStringLiteral("width")), QStringLiteral("20px"));
    }
}

void TestTheme::selected_tab_is_underlined_in_its_colour_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");
    for (const bool dark : {false, true}) {
        const char* scheme = dark ? "dark" : "light";
        // Index 0 is the first tab (red, DANGER) and 1 the last (green, ACCENT), matching the
        // sheet's :first and :last selected rules.
        QTest::addRow("%s first tab red", scheme) << dark << 0 << QColor(theme::DANGER);
        QTest::addRow("%s last tab green", scheme) << dark << 1 << QColor(theme::ACCENT);
    }
}

void TestTheme::selected_tab_is_underlined_in_its_colour() {
    QFETCH(bool, dark);
    QFETCH(int, index);
    QFETCH(QColor, colour);
    qApp->setStyleSheet(theme::stylesheet(dark));
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("リネーム"));
    tabs.addTab(new QWidget, QStringLiteral("写真帳"));
    tabs.resize(600, 300);
    tabs.setCurrentIndex(index);
    tabs.show();
    // With two tabs, 1 - index is the other tab, which must not show the selected tab's colour.
    QCOMPARE(underline_of(tabs.tabBar(), index), colour);
    QVERIFY(underline_of(tabs.tabBar(), 1 - index) != colour);
    // Cleared so later rows and tests render without this scheme's sheet.
    qApp->setStyleSheet(QString());
}

void TestTheme::action_buttons_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("background");
    QTest::newRow("primary") << theme::primary_button() << true << QColor(theme::ACCENT);
    QTest::newRow("danger") << theme::danger_button() << true << QColor(theme::DANGER);
    // Disabled buttons of both kinds are expected in the same grey.
    QTest::newRow("primary disabled") << theme::primary_button() << false << QColor("#9e9e9e");
    QTest::newRow("danger disabled") << theme::danger_button() << false << QColor("#9e9e9e");
}

void TestTheme::action_buttons() {
    QFETCH(QString, sheet);
    QFETCH(bool, enabled);
    QFETCH(QColor, background);
    // The button's own sheet wins over the application sheet in both schemes.
    for (const bool dark : {false, true}) {
        qApp->setStyleSheet(theme::stylesheet(dark));
        QPushButton button(QStringLiteral("写真帳を作成"));
        button.setStyleSheet(sheet);
        button.setEnabled(enabled);
        button.resize(200, 40);
        const QImage image = button.grab().toImage();
        // Sampled 8 logical pixels in from the left at half the 40-pixel height, then scaled to
        // device pixels as in underline_of.
        QCOMPARE(image.pixelColor(QPoint(8, 20) * image.devicePixelRatio()), background);
    }
    qApp->setStyleSheet(QString());
}

void TestTheme::dark_window_background_selects_dark_scheme_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("dark");
    QTest::newRow("black") << QColor("#202020") << true;
    // These rows expect dark below a lightness of 128: grey 127 is dark and 128 is not.
    QTest::newRow("lightness 127") << QColor(127, 127, 127) << true;
    QTest::newRow("lightness 128") << QColor(128, 128, 128) << false;
    // #0000c0 has a lightness of (192 + 0) / 2 = 96, so it counts as dark although one channel is
    // high.
    QTest::newRow("deep blue") << QColor("#0000c0") << true;
    QTest::newRow("light grey") << QColor("#efefef") << false;
}

void TestTheme::dark_window_background_selects_dark_scheme() {
    QFETCH(QColor, window);
    QFETCH(bool, dark);
    // The palette is saved and restored so later rows and tests see the original.
    const QPalette before = QApplication::palette();
    QPalette palette = before;
    palette.setColor(QPalette::Window, window);
    QApplication::setPalette(palette);
    // The offscreen platform reports no colour scheme, so the palette decides.
    QCOMPARE(theme::is_dark(*qApp), dark);
    QApplication::setPalette(before);
}

// QTEST_MAIN supplies main and creates the application object that the rendering tests need.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
