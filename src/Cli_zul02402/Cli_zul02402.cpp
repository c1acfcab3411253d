#include "Cli_zul02402/Cli_zul02402.h"

TfrmPesqServico* frmPesqServico = nullptr;

namespace Cli_zul02402 {

void Initialization() { frmPesqServico = nullptr; }

void Finalization() { frmPesqServico = nullptr; }

} // namespace Cli_zul02402
