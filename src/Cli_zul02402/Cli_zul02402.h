#pragma once
// Unit of the multi-select record picker: its instance variable and its load and unload hooks.

#include "module/ModuleExport.h"

class TfrmPesqServico;

extern "C" {
// The picker form of the call in progress, or none.
ZUL_MODULE_EXPORT extern TfrmPesqServico* frmPesqServico;
}

namespace Cli_zul02402 {
// Run by the package's Initialize and Finalize, in package order.
void Initialization();
void Finalization();
} // namespace Cli_zul02402
