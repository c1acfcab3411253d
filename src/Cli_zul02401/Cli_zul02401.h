#pragma once
// Unit of the automatic registration dialog: its instance variable and its load and unload hooks.

#include "module/ModuleExport.h"

class TfrmCadastroAutoCli;

extern "C" {
// The registration dialog while it is open, or none.
ZUL_MODULE_EXPORT extern TfrmCadastroAutoCli* frmCadastroAutoCli;
}

// Opens the automatic registration dialog modally over the clients-per-service screen.
void CriaCadastroAutoCli();

namespace Cli_zul02401 {
// Run by the package's Initialize and Finalize, in package order.
void Initialization();
void Finalization();
} // namespace Cli_zul02401
