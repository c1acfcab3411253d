#pragma once
// Unit of the multi-select record picker: its entry function, its instance variable, the state
// of the call in progress and its load and unload hooks.

#include "module/ModuleExport.h"
#include "platform/data/DataSet.h"

#include <QString>
#include <memory>
#include <vector>

class ChosenKeyList;
class TfrmPesqServico;
namespace zul {
class DataSource;
}

extern "C" {
// The picker form of the call in progress, or none.
ZUL_MODULE_EXPORT extern TfrmPesqServico* frmPesqServico;
}

// Runs the multi-select picker over DataSource's rows; List comes in as the current selection
// ("_KEY1_KEY2_") and goes out as the confirmed one. True when the user confirmed, and when the
// dataset was empty and the picker was never shown.
bool PesquisaTipoServ(zul::DataSource* DataSource, const QString& KeyField, const QString& Title,
                      bool AllMarked, QString& List);

namespace Cli_zul02402 {

// State of the call in progress: one picker is open at a time, and each call sets it afresh.
extern QString KeyFieldName;
extern QString ResultList; // the incoming list, rebuilt by a confirmation
extern QString PickerCaption;
extern QString EmptyMessage;
extern zul::DataSet::NotifyEvent SavedAfterOpen;  // the caller's own after-open handler
extern std::vector<int> OrderMap;                 // ordering-list item -> dataset field index
extern std::unique_ptr<ChosenKeyList> ChosenKeys; // lives for one call
extern int SearchTicks;

// The toggle mode a picker's grid holds in its tag.
enum ToggleMode { SweepUnmarking = -1, SweepStart = 0, SweepMarking = 1, FreeToggle = 2 };

// The longest a selection list's keys may be, each counted with its "_".
inline constexpr int MaxListLength = 2000;

// Run by the package's Initialize and Finalize, in package order.
void Initialization();
void Finalization();

} // namespace Cli_zul02402
