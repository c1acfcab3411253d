#pragma once
// The real dialogs service: Portuguese message boxes and QDialog::exec().

#include "platform/ui/Dialogs.h"

namespace zul::ui {

class MessageBoxDialogs : public Dialogs {
public:
    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    void Information(const QString& text) override;
    int Confirm(const QString& text) override;
    int MessageDlg(const QString& text, DlgType type, Buttons buttons, int helpCtx) override;
    int ExecModal(QDialog& dialog) override;
};

} // namespace zul::ui
