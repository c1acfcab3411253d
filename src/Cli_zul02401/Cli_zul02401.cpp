#include "Cli_zul02401/Cli_zul02401.h"

TfrmCadastroAutoCli* frmCadastroAutoCli = nullptr;

namespace Cli_zul02401 {

void Initialization() { frmCadastroAutoCli = nullptr; }

void Finalization() { frmCadastroAutoCli = nullptr; }

} // namespace Cli_zul02401
