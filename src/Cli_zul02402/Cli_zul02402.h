#pragma once
// Unit of the multi-select record picker: its instance variable and its load and unload hooks.

#include "module/ModuleExport.h"

#include <QString>

class TfrmPesqServico;
namespace zul {
class DataSource;
}

extern "C" {
// The picker form of the call in progress, or none.
ZUL_MODULE_EXPORT extern TfrmPesqServico* frmPesqServico;
}

// Runs the multi-select picker over DataSource's rows; List comes in as the current selection
// ("_KEY1_KEY2_") and goes out as the confirmed one. True when the user confirmed.
bool PesquisaTipoServ(zul::DataSource* DataSource, const QString& KeyField, const QString& Title,
                      bool AllMarked, QString& List);

namespace Cli_zul02402 {
// Run by the package's Initialize and Finalize, in package order.
void Initialization();
void Finalization();
} // namespace Cli_zul02402
