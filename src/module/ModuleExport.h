#pragma once
// Marks what the module library exports to the host (entry points, launchers, module state).

#include <QtGlobal>

#if defined(ZUL_MODULE_LIBRARY)
#define ZUL_MODULE_EXPORT Q_DECL_EXPORT
#else
#define ZUL_MODULE_EXPORT Q_DECL_IMPORT
#endif
