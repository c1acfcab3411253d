#include "Cli_zul02401/Cli_zul02401.h"

#include "platform/core/Errors.h"

TfrmCadastroAutoCli* frmCadastroAutoCli = nullptr;

// Stands in until the registration dialog exists: the command says so instead of doing nothing.
void CriaCadastroAutoCli()
{
    throw zul::Exception(QStringLiteral("O cadastro automático de clientes ainda não está disponível."));
}

namespace Cli_zul02401 {

void Initialization() { frmCadastroAutoCli = nullptr; }

void Finalization() { frmCadastroAutoCli = nullptr; }

} // namespace Cli_zul02401
