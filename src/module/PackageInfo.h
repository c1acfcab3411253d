#pragma once
// The package description a module hands to the host's loader: plain C, so that a loader can
// read it from any module without sharing C++ types with it.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Bumped when the layout below or an entry's signature changes; the loader refuses a table of
// another version.
#define ZUL_PACKAGE_INFO_VERSION 2u

// One unit of the package, listed in initialisation order.
typedef struct ZulPackageUnit {
    const char* name;
    unsigned flags; // ZUL_UNIT_* bits
} ZulPackageUnit;

#define ZUL_UNIT_MAIN 0x1u // the unit whose screen the package opens

typedef struct ZulPackageInfo {
    unsigned version;                // ZUL_PACKAGE_INFO_VERSION
    const char* name;                // package name, e.g. "PKG_ZUL02400"
    const char* description;         // user-facing title of what the package opens
    const char* const* requirements; // libraries the package needs at run time
    size_t requirementCount;
    const ZulPackageUnit* units; // in initialisation order; finalised in reverse
    size_t unitCount;
} ZulPackageInfo;

// Signatures of the package entry points, resolved by name.
typedef void (*ZulPackageProc)(void);
// Initialize: ZUL_PACKAGE_INIT_OK when the package is ready; on a failure the package has shown
// its error and undone what it had initialised, and the loader unloads it.
typedef int (*ZulPackageInitProc)(void);
#define ZUL_PACKAGE_INIT_OK 0
typedef const ZulPackageInfo* (*ZulPackageInfoProc)(void);

#ifdef __cplusplus
}
#endif
