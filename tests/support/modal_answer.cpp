#include "support/modal_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

namespace test_support {

namespace {

// A progress dialog is up, modal or not (the build's does not block its window).
bool progress_shown() {
    if (qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
        return true;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog*>(top) && top->isVisible()) {
            return true;
        }
    }
    return false;
}

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

QStringList button_texts(QWidget* dialog) {
    QStringList names;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        for (QAbstractButton* b : box->buttons())
            names << plain(b->text());
        return names;
    }
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            names << plain(b->text());
    return names;
}

QString main_text(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        return box->text();
    if (auto* input = qobject_cast<QInputDialog*>(dialog))
        return input->labelText();
    if (auto* label = dialog->findChild<QLabel*>())
        return label->text();
    return {};
}

}  // namespace

struct ModalAnswer::State {
    std::function<void(QWidget*)> act;
    QTimer poll;
    QTimer deadline;
    QPointer<QWidget> ignored;  // the modal widget already up when armed
    QPointer<QWidget> dialog;   // the one answered
    bool answered = false;
    QString title;
    QString text;
    QStringList buttons;
};

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> act, int timeout_ms) : state(new State) {
    state->act = std::move(act);
    state->ignored = QApplication::activeModalWidget();
    State* s = state;
    QObject::connect(&s->poll, &QTimer::timeout, [s] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == s->ignored || !modal->isVisible())
            return;
        // Progress of long work is no question: the answer waits for the dialog after it.
        if (qobject_cast<QProgressDialog*>(modal))
            return;
        s->poll.stop();
        s->answered = true;
        s->dialog = modal;
        s->title = modal->windowTitle();
        s->text = main_text(modal);
        s->buttons = button_texts(modal);
        s->act(modal);
    });
    QObject::connect(&s->deadline, &QTimer::timeout, [s] {
        // Work behind a progress dialog is no hang, however slow the machine: the question
        // after it still needs its answer, so the wait starts anew.
        if (!s->answered && progress_shown()) {
            s->deadline.start();
            return;
        }
        s->poll.stop();
        // Only the dialog this answer was meant for: a later one belongs to the next answer.
        QWidget* target = s->answered ? s->dialog.data() : QApplication::activeModalWidget();
        if (target == s->ignored || qobject_cast<QProgressDialog*>(target))
            return;
        if (auto* dialog = qobject_cast<QDialog*>(target); dialog && dialog->isVisible())
            dialog->reject();
    });
    s->deadline.setSingleShot(true);
    s->poll.start(10);
    s->deadline.start(timeout_ms);
}

ModalAnswer::~ModalAnswer() {
    delete state;
}

bool ModalAnswer::answered() const {
    return state->answered;
}

QString ModalAnswer::title() const {
    return state->title;
}

QString ModalAnswer::text() const {
    return state->text;
}

QStringList ModalAnswer::buttons() const {
    return state->buttons;
}

std::function<void(QWidget*)> click_button(const QString& button_text) {
    return [button_text](QWidget* dialog) {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            if (plain(b->text()) == button_text) {
                b->click();
                return;
            }
        }
        qWarning("modal_answer: no button \"%s\" in dialog \"%s\"", qUtf8Printable(button_text),
                 qUtf8Printable(dialog->windowTitle()));
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
    };
}

std::function<void(QWidget*)> type_text(const QString& value, const QString& accept_text) {
    return [value, accept_text](QWidget* dialog) {
        if (auto* input = qobject_cast<QInputDialog*>(dialog))
            input->setTextValue(value);
        else if (auto* edit = dialog->findChild<QLineEdit*>())
            edit->setText(value);
        if (!accept_text.isEmpty())
            click_button(accept_text)(dialog);
        else if (auto* d = qobject_cast<QDialog*>(dialog))
            d->accept();
    };
}

std::function<void(QWidget*)> choose_path(const QString& path) {
    return [path](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files) {
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
            return;
        }
        // Selecting and accepting through the dialog's own slots keeps its selectedFiles()
        // (which the static calls return) equal to path.
        files->selectFile(path);
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    };
}

std::function<void(QWidget*)> reject_dialog() {
    return [](QWidget* dialog) {
        // A real Esc: a message box then answers with the escape button it detected.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &press);
        if (dialog->isVisible())
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
    };
}

}  // namespace test_support
