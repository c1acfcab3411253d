#pragma once
// The dialogs service of a run without a person (--screenshot): messages go to the standard
// error output, questions get their negative answer and no dialog is opened.

#include "platform/ui/Dialogs.h"

namespace zul::host {

class UnattendedDialogs : public zul::ui::Dialogs {
public:
    UnattendedDialogs();
    ~UnattendedDialogs() override;

    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    void Information(const QString& text) override;
    int Confirm(const QString& text) override;
    int MessageDlg(const QString& text, zul::ui::DlgType type, zul::ui::Buttons buttons,
                   int helpCtx) override;
    int ExecModal(QDialog& dialog) override;

    // Whether an error was reported (the run then ends with a failure).
    bool SawError() const { return m_error; }

private:
    zul::ui::Dialogs* m_previous = nullptr;
    bool m_error = false;
};

} // namespace zul::host
