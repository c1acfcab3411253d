#pragma once
// The module's plain-C entry points: the host's loader resolves them by name.

#include "module/ModuleExport.h"
#include "module/PackageInfo.h"

extern "C" {
// Opens the clients-per-service screen (creates it once, then brings it forward).
ZUL_MODULE_EXPORT void IniProc();
// Load and unload hooks: the language resource, then the units in package order; reverse on unload.
// Initialize gives ZUL_PACKAGE_INIT_OK, or shows its error, undoes what it did and gives another value.
ZUL_MODULE_EXPORT int Initialize();
ZUL_MODULE_EXPORT void Finalize();
// The package's name, requirements and units.
ZUL_MODULE_EXPORT const ZulPackageInfo* GetPackageInfoTable();
}
