#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include "support/paths.h"
#include "theme/qt_texts.h"

// Qt's standard buttons must read in Japanese like the rest of the program; the texts come
// from the "translations" folder the build puts beside the executables.
class TestQtTexts : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void standard_buttons_read_in_japanese() {
        QVERIFY2(QFile::exists(test_support::program_dir() +
                               QStringLiteral("/translations/qtbase_ja.qm")),
                 "the build puts Qt's Japanese texts beside the executables");
        QDialogButtonBox before(QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
        QCOMPARE(before.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Yes"));

        QVERIFY(theme::install_japanese_qt_texts(*QCoreApplication::instance()));
        QDialogButtonBox after(QDialogButtonBox::Yes | QDialogButtonBox::No |
                               QDialogButtonBox::Cancel);
        QVERIFY(after.button(QDialogButtonBox::Yes)->text().startsWith(QStringLiteral("はい")));
        QVERIFY(after.button(QDialogButtonBox::No)->text().startsWith(QStringLiteral("いいえ")));
        QVERIFY(after.button(QDialogButtonBox::Cancel)
                    ->text()
                    .startsWith(QStringLiteral("キャンセル")));
    }
};

QTEST_MAIN(TestQtTexts)
#include "tst_qt_texts.moc"
