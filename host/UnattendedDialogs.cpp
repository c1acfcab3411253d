/*
 * Stands in for the interactive dialogs while an object of this class lives: the constructor
 * installs it and the destructor puts the previous service back, so nested replacements must end
 * in reverse order. Messages are printed, and questions return at once with a fixed answer. Errors
 * also set a flag that is never cleared.
 */
#include "UnattendedDialogs.h"

#include <QDialog>
#include <cstdio>

namespace zul::host {

namespace {

void Print(const char* kind, const QString& text) {
    std::fprintf(stderr, "zul-host: %s: %s\n", kind, qPrintable(text));
}

} // namespace

UnattendedDialogs::UnattendedDialogs()
    : m_previous(zul::ui::SetDialogs(this)) {}

UnattendedDialogs::~UnattendedDialogs() {
    zul::ui::SetDialogs(m_previous);
}

void UnattendedDialogs::Error(const QString& text) {
    m_error = true;
    Print("erro", text);
}

void UnattendedDialogs::Warning(const QString& text) {
    Print("aviso", text);
}

void UnattendedDialogs::Information(const QString& text) {
    Print("informação", text);
}

int UnattendedDialogs::Confirm(const QString& text) {
    Print("pergunta respondida com Não", text);
    return zul::ui::mrNo;
}

int UnattendedDialogs::MessageDlg(const QString& text, zul::ui::DlgType type, zul::ui::Buttons buttons, int) {
    if (type == zul::ui::mtError) m_error = true;
    Print(qPrintable(zul::ui::DlgTypeName(type)), text);
    // The first negative button offered wins, in this order: with Cancel and Ignore the answer is
    // Cancel's result. Without a negative button it is mrOk.
    for (const zul::ui::Button negative :
         {zul::ui::mbNo, zul::ui::mbCancel, zul::ui::mbAbort, zul::ui::mbIgnore})
        if (buttons.testFlag(negative)) return zul::ui::ResultOf(negative);
    return zul::ui::mrOk;
}

int UnattendedDialogs::ExecModal(QDialog& dialog) {
    Print("diálogo não aberto numa execução sem usuário", dialog.objectName());
    return QDialog::Rejected;
}

} // namespace zul::host
