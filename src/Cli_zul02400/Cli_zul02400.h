#pragma once
// Unit of the clients-per-service screen: the module state that keeps it a single instance,
// its launcher, and the unit's load and unload hooks.

#include "module/ModuleExport.h"

#include <QString>

class TfrmClienteServ;

extern "C" {
// The one clients-per-service screen while it exists.
ZUL_MODULE_EXPORT extern TfrmClienteServ* frmClienteServ;
// True exactly while a screen exists; its close handling sets it back to false.
ZUL_MODULE_EXPORT extern bool boIdCriado;

// Creates the screen once and shows it, brought to the front and restored from minimised.
ZUL_MODULE_EXPORT void CriaClienteServ();
}

namespace Cli_zul02400 {
// Run by the package's Initialize and Finalize, in package order. Finalization also releases a
// screen that is still open, since its code is about to be unloaded.
void Initialization();
void Finalization();

// The inscription under validation; held from the unit's initialisation to its finalisation.
QString& InscricaoValidacao();
} // namespace Cli_zul02400
