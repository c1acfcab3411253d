#pragma once
// A dialogs service for tests: records every message shown and answers from a script.
// Constructing one installs it; destroying it puts the previous service back.

#include "platform/ui/Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace zul::ui {

class ScriptedDialogs : public Dialogs {
public:
    using ModalScript = std::function<int(QDialog& dialog)>;

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers for Confirm and MessageDlg, used in order (mrYes, mrNo, mrOk...).
    void QueueAnswer(int modalResult);
    void QueueAnswers(std::initializer_list<int> modalResults);
    // Scripts for ExecModal, used in order. A script gets the real dialog, shown, drives its
    // widgets and gives the result ExecModal returns (usually dialog.result() after it closed it).
    void QueueModal(ModalScript script);

    // Everything shown, in order: "error: text", "warning: text", "information: text",
    // "confirm: text", "<type>: text" for MessageDlg ("confirmation: Excluir registro?"),
    // "modal: <objectName>" for ExecModal, and "unscripted ..." for a question or dialog
    // that had no scripted answer (it gets mrNo, mrCancel or a rejected dialog, never blocks).
    const QStringList& Shown() const { return m_shown; }
    QStringList TakeShown();
    void ClearShown() { m_shown.clear(); }
    // Questions and dialogs without a scripted answer, and answers that did not fit.
    const QStringList& Unscripted() const { return m_unscripted; }
    int PendingAnswers() const { return static_cast<int>(m_answers.size()); }
    int PendingModals() const { return static_cast<int>(m_modals.size()); }

    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    void Information(const QString& text) override;
    int Confirm(const QString& text) override;
    int MessageDlg(const QString& text, DlgType type, Buttons buttons, int helpCtx) override;
    int ExecModal(QDialog& dialog) override;

private:
    void unscripted(const QString& what);

    Dialogs* m_previous = nullptr;
    QStringList m_shown;
    QStringList m_unscripted;
    std::deque<int> m_answers;
    std::deque<ModalScript> m_modals;
};

} // namespace zul::ui
