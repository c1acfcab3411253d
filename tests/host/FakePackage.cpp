// A package that only records how the host's loader calls it, one line per call, in the file
// named by ZUL_FAKE_CALLS. Built complete, with FAKE_WITHOUT_INIPROC as a package that lacks
// its IniProc entry, and with FAKE_INIT_FAILS as one whose Initialize fails.

#include "module/PackageInfo.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Record(const char* call) {
    const char* path = std::getenv("ZUL_FAKE_CALLS");
    if (!path) return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", call);
        std::fclose(file);
    }
}

constexpr ZulPackageUnit kUnits[] = {{"UnidadeB", 0}, {"UnidadeA", ZUL_UNIT_MAIN}};
constexpr ZulPackageInfo kInfo = {
    ZUL_PACKAGE_INFO_VERSION, "PKG_FAKE", "Tela de teste", nullptr, 0, kUnits, 2};

} // namespace

extern "C" {
__attribute__((visibility("default"))) int Initialize() {
    Record("Initialize");
#ifdef FAKE_INIT_FAILS
    return 1;
#else
    return ZUL_PACKAGE_INIT_OK;
#endif
}
__attribute__((visibility("default"))) void Finalize() {
    Record("Finalize");
}
__attribute__((visibility("default"))) const ZulPackageInfo* GetPackageInfoTable() {
    return &kInfo;
}
#ifndef FAKE_WITHOUT_INIPROC
__attribute__((visibility("default"))) void IniProc() {
    Record("IniProc");
}
#endif
}
