/*
 * Checks the test_support dialog answerer against real Qt dialogs: a message box answered by
 * clicking a button by its text, an input dialog answered by typing, a question answered by
 * rejecting it, a box with an answer that does nothing and must still close at its deadline, and a
 * folder dialog answered with a path. Each test arms a ModalAnswer before the blocking exec or
 * static call, so the answer is already waiting when the dialog's event loop starts. Afterwards
 * the test compares the title, text and button texts the answer recorded with what the dialog
 * showed.
 */
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "support/modal_answer.h"

using namespace test_support;

// The dialog answerer every widget test relies on: a wrong answer here would make other
// tests pass or fail for the wrong reason.
class TestModalAnswer : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void clicks_named_button_and_reports_dialog() {
        ModalAnswer answer(click_button(QStringLiteral("いいえ")));
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                        QStringLiteral("続けますか？"));
        box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
        QAbstractButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
        box.exec();
        QVERIFY(answer.answered());
        QCOMPARE(box.clickedButton(), no);
        QCOMPARE(answer.title(), QStringLiteral("確認"));
        QCOMPARE(answer.text(), QStringLiteral("続けますか？"));
        // The expected list is in the order the buttons were added.
        QCOMPARE(answer.buttons(), (QStringList{QStringLiteral("はい"), QStringLiteral("いいえ")}));
    }

    void types_into_input_dialog() {
        ModalAnswer answer(type_text(QStringLiteral("新しい名前")));
        bool ok = false;
        const QString value =
            QInputDialog::getText(nullptr, QStringLiteral("名前"), QStringLiteral("名前:"),
                                  QLineEdit::Normal, QString(), &ok);
        // QInputDialog::getText sets ok only when the dialog was accepted, so this proves the
        // typed text was confirmed and not just entered.
        QVERIFY(ok);
        QCOMPARE(value, QStringLiteral("新しい名前"));
    }

    void rejects_and_times_out() {
        {
            // The inner scope ends this answer before the next one is armed, so the second box
            // cannot be taken by the first answer.
            ModalAnswer answer(reject_dialog());
            // With only Yes and No offered, rejecting the box takes its escape button, so the call
            // returns No.
            QCOMPARE(QMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")),
                     QMessageBox::No);
            QVERIFY(answer.answered());
        }
        // The answer here does nothing, so only the deadline can end exec. Its 200 is far below
        // the 5000 ms the check below allows.
        ModalAnswer never([](QWidget*) {}, 200);
        QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Ok);
        QElapsedTimer clock;
        clock.start();
        box.exec();  // must not hang: the deadline closes it
        QVERIFY(clock.elapsed() < 5000);
    }

    void chooses_folder_in_file_dialog() {
        QTemporaryDir dir;
        ModalAnswer answer(choose_path(dir.path()));
        const QString chosen = QFileDialog::getExistingDirectory(
            nullptr, QStringLiteral("フォルダ"), QDir::homePath());
        QVERIFY(answer.answered());
        // Canonical paths are compared because the dialog may hand back the same folder through a
        // symlink or in another spelling of the temporary path.
        QCOMPARE(QDir(chosen).canonicalPath(), QDir(dir.path()).canonicalPath());
    }
};

QTEST_MAIN(TestModalAnswer)
#include "tst_modal_answer.moc"
