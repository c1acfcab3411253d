#include "Cli_zul02400/Cli_zul02400.h"

#include "Cli_zul02400/TfrmClienteServ.h"

#include <QGuiApplication>

TfrmClienteServ* frmClienteServ = nullptr;
bool boIdCriado = false;

namespace {

// The hourglass for the length of a launch, put back also when the launch raises.
class HourglassCursor {
public:
    HourglassCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourglassCursor() { QGuiApplication::restoreOverrideCursor(); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

} // namespace

void CriaClienteServ() {
    HourglassCursor hourglass;
    if (!boIdCriado) {
        // Set before the start-up runs, so that a refusal inside it (which closes the screen)
        // leaves it false again.
        boIdCriado = true;
        TfrmClienteServ* form = zul::ui::CreateForm<TfrmClienteServ>();
        frmClienteServ = form->IsClosed() ? nullptr : form;
        boIdCriado = frmClienteServ != nullptr;
    }
    if (frmClienteServ) {
        frmClienteServ->Show();
        frmClienteServ->SetWindowState(zul::ui::WindowState::wsNormal);
    }
}

namespace Cli_zul02400 {

void Initialization() {
    frmClienteServ = nullptr;
    boIdCriado = false;
    InscricaoValidacao().clear();
}

void Finalization() {
    if (TfrmClienteServ* form = frmClienteServ) {
        form->Close();
        // A close that was refused still cannot keep a window whose code goes away.
        if (!form->IsClosed()) delete form->Frame();
    }
    frmClienteServ = nullptr;
    boIdCriado = false;
    InscricaoValidacao().clear();
}

QString& InscricaoValidacao() {
    // Built on first use (an empty text allocates nothing), emptied by initialisation and finalisation.
    static QString inscricao;
    return inscricao;
}

} // namespace Cli_zul02400
