/*
 * Holds the remote modules under the names they report and turns the method name of a request into
 * its MethodDef in two steps, module first, then method, with a reason for the client when either
 * is unknown.
 */
#include "ModuleRegistry.h"

#include "rdmClienteServ.h"

namespace zul::server {

void ModuleRegistry::Add(std::unique_ptr<RemoteDataModule> module) {
    const QString name = module->Name();
    // A module added under a name already taken replaces and destroys the earlier one.
    m_modules[name] = std::move(module);
}

const RemoteDataModule* ModuleRegistry::Find(const QString& name) const {
    const auto it = m_modules.find(name);
    return it == m_modules.end() ? nullptr : it->second.get();
}

const MethodDef* ModuleRegistry::Resolve(const QString& qualified, QString* why) const {
    // The last dot, because module names hold dots too: "ZUL02400.rdmClienteServ.X" gives
    // "ZUL02400.rdmClienteServ" and "X".
    const qsizetype dot = qualified.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and an empty module name (0).
    if (dot <= 0) {
        *why = QStringLiteral("Método \"%1\" sem módulo (use Módulo.Método).").arg(qualified.left(80));
        return nullptr;
    }
    const QString moduleName = qualified.left(dot);
    const QString method = qualified.mid(dot + 1);
    const RemoteDataModule* module = Find(moduleName);
    if (!module) {
        *why = QStringLiteral("Módulo remoto desconhecido: \"%1\".").arg(moduleName.left(80));
        return nullptr;
    }
    const MethodDef* m = module->Find(method);
    if (!m) *why = QStringLiteral("Método desconhecido em %1: \"%2\".").arg(moduleName, method.left(80));
    return m;
}

ModuleRegistry ModuleRegistry::Standard() {
    ModuleRegistry r;
    r.Add(std::make_unique<rdmClienteServ>());
    return r;
}

} // namespace zul::server
