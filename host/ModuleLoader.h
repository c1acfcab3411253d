#pragma once
// Loads screen modules (libPKG_<code>.so) on demand, opens them through IniProc and
// finalises and unloads them when the host ends.

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QLibrary;

namespace zul::host {

class ModuleLoader {
public:
    // moduleDir: the folder holding the module files (the host's own folder by default).
    explicit ModuleLoader(QString moduleDir);
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;
    ~ModuleLoader();

    // Loads the module of a screen code ("ZUL02400") when needed, initialises it once and
    // calls its IniProc. A missing module, file or entry raises zul::Exception, a failed Initialize
    // (the module showed its error) a silent abort; nothing stays loaded then.
    void Open(const QString& moduleCode);

    bool IsLoaded(const QString& moduleCode) const;
    // Units of a loaded module in initialisation order; empty when not loaded.
    QStringList Units(const QString& moduleCode) const;
    // The user-facing title a loaded module gives itself.
    QString Description(const QString& moduleCode) const;

    // Finalises every loaded module, newest first, and unloads it.
    void UnloadAll();

    const QString& ModuleDir() const { return m_moduleDir; }
    // Full path of the module file for a screen code; raises on a code that is not a plain name.
    QString ModulePath(const QString& moduleCode) const;

private:
    struct Module;
    Module& Load(const QString& key);
    static void Unload(Module& module);

    QString m_moduleDir;
    std::map<QString, std::unique_ptr<Module>> m_modules;
    QStringList m_loadOrder;
};

} // namespace zul::host
