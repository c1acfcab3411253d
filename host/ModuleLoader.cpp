/*
 * Loads module libraries on demand, keeps them mapped for later calls and starts their screens.
 * Open normalises the code, and Load returns the module already held or loads, checks and
 * initialises it. A module enters m_modules and m_loadOrder only after all of that succeeded, and
 * the two must stay in step, since UnloadAll finds the modules through the order list.
 */
#include "ModuleLoader.h"

#include "module/PackageInfo.h"
#include "platform/core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>

namespace zul::host {

// The two procs point into the library and are valid only while it is loaded. The texts are copies
// and do not depend on it.
struct ModuleLoader::Module {
    std::unique_ptr<QLibrary> library;
    ZulPackageProc iniProc = nullptr;
    ZulPackageProc finalize = nullptr;
    QString name;
    QString description;
    QStringList units;
};

namespace {

// A screen code names a file in the module folder; anything but a plain name is refused so
// that it can never point elsewhere.
QString NormalisedCode(const QString& moduleCode) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,32}$"));
    // " zul02400 " becomes "ZUL02400", so different spellings share one map key and one library.
    const QString code = moduleCode.trimmed();
    if (!plain.match(code).hasMatch())
        throw Exception(QStringLiteral("Código de módulo inválido: \"%1\".").arg(moduleCode.left(40)));
    return code.toUpper();
}

// Throws instead of returning null, so callers may cast and call the result directly.
QFunctionPointer Resolve(QLibrary& library, const QString& name, const char* entry) {
    QFunctionPointer proc = library.resolve(entry);
    if (!proc) {
        throw Exception(QStringLiteral("O módulo %1 não exporta a entrada \"%2\".")
                            .arg(name, QString::fromLatin1(entry)));
    }
    return proc;
}

QString FromC(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

ModuleLoader::ModuleLoader(QString moduleDir)
    : m_moduleDir(std::move(moduleDir)) {
    if (m_moduleDir.isEmpty()) m_moduleDir = QCoreApplication::applicationDirPath();
}

ModuleLoader::~ModuleLoader() {
    UnloadAll();
}

QString ModuleLoader::ModulePath(const QString& moduleCode) const {
    const QString code = NormalisedCode(moduleCode);
    return QDir(m_moduleDir).filePath(QStringLiteral("libPKG_%1.so").arg(code));
}

// IniProc runs on every call, Initialize only when the module is first loaded.
void ModuleLoader::Open(const QString& moduleCode) {
    Module& module = Load(NormalisedCode(moduleCode));
    module.iniProc();
}

// A malformed code throws here, as in Units and Description; a well-formed one that is not loaded
// gives false.
bool ModuleLoader::IsLoaded(const QString& moduleCode) const {
    return m_modules.count(NormalisedCode(moduleCode)) != 0;
}

QStringList ModuleLoader::Units(const QString& moduleCode) const {
    const auto it = m_modules.find(NormalisedCode(moduleCode));
    return it == m_modules.end() ? QStringList() : it->second->units;
}

QString ModuleLoader::Description(const QString& moduleCode) const {
    const auto it = m_modules.find(NormalisedCode(moduleCode));
    return it == m_modules.end() ? QString() : it->second->description;
}

// The key must already be normalised. The reference stays valid while other modules are added,
// because the map holds pointers, and ends with UnloadAll.
ModuleLoader::Module& ModuleLoader::Load(const QString& key) {
    if (auto it = m_modules.find(key); it != m_modules.end()) return *it->second;

    const QString path = ModulePath(key);
    const QString name = QStringLiteral("PKG_%1").arg(key);
    if (!QFileInfo(path).isFile()) {
        throw Exception(QStringLiteral("Módulo %1 não encontrado em \"%2\".")
                            .arg(name, QDir::toNativeSeparators(m_moduleDir)));
    }

    auto module = std::make_unique<Module>();
    module->name = name;
    module->library = std::make_unique<QLibrary>(path);
    if (!module->library->load()) {
        throw Exception(QStringLiteral("Não foi possível carregar o módulo %1: %2")
                            .arg(name, module->library->errorString()));
    }
    try {
        // Every entry is resolved before any runs, so a module with a missing entry is never
        // left half initialised.
        const auto info =
            reinterpret_cast<ZulPackageInfoProc>(Resolve(*module->library, name, "GetPackageInfoTable"));
        const auto initialize =
            reinterpret_cast<ZulPackageInitProc>(Resolve(*module->library, name, "Initialize"));
        module->finalize = reinterpret_cast<ZulPackageProc>(Resolve(*module->library, name, "Finalize"));
        module->iniProc = reinterpret_cast<ZulPackageProc>(Resolve(*module->library, name, "IniProc"));

        const ZulPackageInfo* table = info();
        // The version is tested before the other fields are read, as they have the expected layout
        // only if it matches.
        if (!table || table->version != ZUL_PACKAGE_INFO_VERSION)
            throw Exception(QStringLiteral("O módulo %1 tem uma tabela de pacote incompatível.").arg(name));
        module->description = FromC(table->description);
        // A null unit array ends the loop at once, whatever the count says.
        for (size_t i = 0; table->units && i < table->unitCount; ++i)
            module->units << FromC(table->units[i].name);

        // The module has shown why it could not start; it has undone what it did, so its code goes.
        if (initialize() != ZUL_PACKAGE_INIT_OK) Abort();
    } catch (...) {
        // Destroying a QLibrary does not unload it, so without this call a refused module would
        // stay mapped. Finalize is not called on this path.
        module->library->unload();
        throw;
    }

    m_loadOrder << key;
    return *m_modules.emplace(key, std::move(module)).first->second;
}

void ModuleLoader::Unload(Module& module) {
    // Must come first: it is the module's own code and cannot run after the unload below.
    module.finalize();
    // Objects the module released with deleteLater still run its code when deleted: delete
    // them now, while that code is still mapped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    module.library->unload();
}

// Takes the newest first: modules loaded as A, B are finalised as B, A.
void ModuleLoader::UnloadAll() {
    while (!m_loadOrder.isEmpty()) {
        const QString key = m_loadOrder.takeLast();
        // The extracted node keeps the Module alive during Unload, while IsLoaded already answers
        // false for it.
        auto node = m_modules.extract(key);
        if (node) Unload(*node.mapped());
    }
}

} // namespace zul::host
