#include "Cli_zul02400/TfrmClienteServ.h"

#include "Cli_zul02400/Cli_zul02400.h"

#include <QLabel>
#include <QWidget>

TfrmClienteServ::TfrmClienteServ(QWidget* parent)
    : zul::ui::TfrmPadraoGrid(parent)
{
    setObjectName(QStringLiteral("frmClienteServ"));
    setWindowTitle(QStringLiteral("Clientes por Serviço"));
    lblCodTela->setText(QStringLiteral("ZUL02400"));
    // Room for the three lists side by side inside the host window.
    Frame()->resize(940, 600);
}

void TfrmClienteServ::FormCreate() { TfrmPadraoGrid::FormCreate(); }

void TfrmClienteServ::FormClose(QObject* sender, zul::ui::CloseAction& action)
{
    boIdCriado = false;
    TfrmPadraoGrid::FormClose(sender, action);
    frmClienteServ = nullptr;
}
