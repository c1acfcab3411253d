#include "Cli_zul02400/TfrmClienteServ.h"

#include "Cli_zul02400/Cli_zul02400.h"

#include <QLabel>

TfrmClienteServ::TfrmClienteServ(QWidget* parent)
    : zul::ui::TfrmPadraoGrid(parent)
{
    setObjectName(QStringLiteral("frmClienteServ"));
    setWindowTitle(QStringLiteral("Clientes por Serviço"));
    lblCodTela->setText(QStringLiteral("ZUL02400"));
}

void TfrmClienteServ::FormCreate() { TfrmPadraoGrid::FormCreate(); }

void TfrmClienteServ::FormClose(QObject* sender, zul::ui::CloseAction& action)
{
    boIdCriado = false;
    TfrmPadraoGrid::FormClose(sender, action);
    frmClienteServ = nullptr;
}
