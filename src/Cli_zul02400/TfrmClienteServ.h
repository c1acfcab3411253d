#pragma once
// "Clientes por Serviço" (ZUL02400): the module's main screen, a grid form in the host's MDI area.

#include "platform/ui/TfrmPadraoGrid.h"

class TfrmClienteServ : public zul::ui::TfrmPadraoGrid {
    Q_OBJECT
public:
    explicit TfrmClienteServ(QWidget* parent = nullptr);

    void FormCreate() override;
    // Clears the module state around the base close handling, which releases the form.
    void FormClose(QObject* sender, zul::ui::CloseAction& action) override;
};
