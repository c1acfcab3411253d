#include "module/PackageEntry.h"

#include "Cli_zul02400/Cli_zul02400.h"
#include "Cli_zul02401/Cli_zul02401.h"
#include "Cli_zul02402/Cli_zul02402.h"
#include "module/LanguageResource.h"
#include "module/PackageUnits.h"
#include "platform/ui/Guard.h"

namespace {

constexpr const char* kRequirements[] = {
    "libQt6Core.so.6", "libQt6Gui.so.6",     "libQt6Widgets.so.6",
    "libQt6Sql.so.6",  "libQt6Network.so.6", "libzulplatform.so",
};

// Initialisation order: picker, registration dialog, main screen.
constexpr ZulPackageUnit kUnits[] = {
    {"Cli_zul02402", 0},
    {"Cli_zul02401", 0},
    {"Cli_zul02400", ZUL_UNIT_MAIN},
};

constexpr ZulPackageInfo kPackageInfo = {
    ZUL_PACKAGE_INFO_VERSION,
    "PKG_ZUL02400",
    "Clientes por Serviço",
    kRequirements,
    sizeof(kRequirements) / sizeof(kRequirements[0]),
    kUnits,
    sizeof(kUnits) / sizeof(kUnits[0]),
};

// A second Initialize without Finalize (or the reverse) does nothing.
bool g_initialized = false;

} // namespace

// The entries are plain C: an error is shown here rather than unwound into the loader.
void IniProc() {
    zul::ui::Guarded(CriaClienteServ);
}

int Initialize() {
    if (g_initialized) return ZUL_PACKAGE_INIT_OK;
    // A failure leaves nothing initialised behind: the loader unloads the module's code next.
    const bool done = zul::ui::Guarded([] {
        zul::module::InitializeUnits({
            {zul::module::LanguageResource::Load, zul::module::LanguageResource::Unload},
            {Cli_zul02402::Initialization, Cli_zul02402::Finalization},
            {Cli_zul02401::Initialization, Cli_zul02401::Finalization},
            {Cli_zul02400::Initialization, Cli_zul02400::Finalization},
        });
    });
    g_initialized = done;
    return done ? ZUL_PACKAGE_INIT_OK : 1;
}

void Finalize() {
    if (!g_initialized) return;
    zul::ui::Guarded([] {
        Cli_zul02400::Finalization();
        Cli_zul02401::Finalization();
        Cli_zul02402::Finalization();
        zul::module::LanguageResource::Unload();
    });
    g_initialized = false;
}

const ZulPackageInfo* GetPackageInfoTable() {
    return &kPackageInfo;
}
