#include "Cli_zul02401/Cli_zul02401.h"

#include "Cli_zul02401/TfrmCadastroAutoCli.h"

#include <QGuiApplication>
#include <QScopeGuard>

TfrmCadastroAutoCli* frmCadastroAutoCli = nullptr;

void CriaCadastroAutoCli() {
    // The dialog works on the main screen's data: without it there is nothing to open.
    TfrmCadastroAutoCli::Principal();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto defaultCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    const auto forget = qScopeGuard([] { frmCadastroAutoCli = nullptr; });
    frmCadastroAutoCli = zul::ui::CreateForm<TfrmCadastroAutoCli>();
    // Like any modal dialog, it lifts the hourglass while the user works in it.
    QGuiApplication::restoreOverrideCursor();
    const auto hourglassBack = qScopeGuard([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); });
    frmCadastroAutoCli->ShowModal();
}

namespace Cli_zul02401 {

void Initialization() {
    frmCadastroAutoCli = nullptr;
}

void Finalization() {
    frmCadastroAutoCli = nullptr;
}

} // namespace Cli_zul02401
