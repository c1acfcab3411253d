/*
 * Stands in for the program's dialogs while it lives, so that code which asks the user something
 * runs on without one. Tests queue answers and modal scripts beforehand; each question takes the
 * next from the front, and every dialog is logged for TakeShown(). A question with nothing fitting
 * in the queue is noted as unscripted and gets a negative answer, so the code under test never
 * blocks.
 */
#include "ScriptedDialogs.h"

#include <QDialog>
#include <QPointer>

namespace zul::ui {

ScriptedDialogs::ScriptedDialogs()
    : m_previous(SetDialogs(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
    // Restores the previous dialogs only if this object is still the current one, so as not to
    // displace another installed since.
    if (&CurrentDialogs() == this) SetDialogs(m_previous);
}

void ScriptedDialogs::QueueAnswer(int modalResult) {
    m_answers.push_back(modalResult);
}

void ScriptedDialogs::QueueAnswers(std::initializer_list<int> modalResults) {
    for (int r : modalResults)
        m_answers.push_back(r);
}

void ScriptedDialogs::QueueModal(ModalScript script) {
    m_modals.push_back(std::move(script));
}

QStringList ScriptedDialogs::TakeShown() {
    QStringList out;
    out.swap(m_shown);
    return out;
}

void ScriptedDialogs::Error(const QString& text) {
    m_shown << QStringLiteral("error: ") + text;
}

void ScriptedDialogs::Warning(const QString& text) {
    m_shown << QStringLiteral("warning: ") + text;
}

void ScriptedDialogs::Information(const QString& text) {
    m_shown << QStringLiteral("information: ") + text;
}

int ScriptedDialogs::Confirm(const QString& text) {
    m_shown << QStringLiteral("confirm: ") + text;
    if (m_answers.empty()) {
        unscripted(QStringLiteral("confirm: ") + text);
        return mrNo;
    }
    const int answer = m_answers.front();
    // The answer is used up even when it does not fit, so that the questions after it still meet
    // their own answers.
    m_answers.pop_front();
    if (answer != mrYes && answer != mrNo) {
        unscripted(QStringLiteral("answer %1 to confirm: %2").arg(answer).arg(text));
        return mrNo;
    }
    return answer;
}

int ScriptedDialogs::MessageDlg(const QString& text, DlgType type, Buttons buttons, int helpCtx) {
    (void)helpCtx;
    const QString line = DlgTypeName(type) + QStringLiteral(": ") + text;
    m_shown << line;
    if (!buttons) buttons = mbOK;
    // A box with only OK needs no answer.
    if (buttons == Buttons(mbOK) && (m_answers.empty() || m_answers.front() != mrOk)) return mrOk;
    if (m_answers.empty()) {
        unscripted(line);
        return buttons & mbCancel ? mrCancel : mrNo;
    }
    const int answer = m_answers.front();
    m_answers.pop_front();
    for (Button b : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll}) {
        if ((buttons & b) && ResultOf(b) == answer) return answer;
    }
    unscripted(QStringLiteral("answer %1 not offered by %2").arg(answer).arg(line));
    return buttons & mbCancel ? mrCancel : mrNo;
}

int ScriptedDialogs::ExecModal(QDialog& dialog) {
    const QString name = dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                                       : dialog.objectName();
    m_shown << QStringLiteral("modal: ") + name;
    // The script may delete the dialog; the guard then turns null and the dialog is not touched
    // again.
    QPointer<QDialog> guard(&dialog);
    if (m_modals.empty()) {
        unscripted(QStringLiteral("modal: ") + name);
        dialog.reject();
        return guard ? dialog.result() : mrCancel;
    }
    ModalScript script = std::move(m_modals.front());
    // Removed before it runs, so that a dialog opened from within the script takes the next one in
    // the queue.
    m_modals.pop_front();
    dialog.setModal(true);
    // Shown without exec(), so no nested event loop starts and the script drives the dialog
    // directly.
    dialog.show();
    const int result = script(dialog);
    // A script that left the dialog open ends it as the window's close button would.
    if (guard && dialog.isVisible()) dialog.reject();
    return result;
}

void ScriptedDialogs::unscripted(const QString& what) {
    // Kept in a list of its own as well, which TakeShown() does not empty.
    m_unscripted << what;
    m_shown << QStringLiteral("unscripted ") + what;
}

} // namespace zul::ui
