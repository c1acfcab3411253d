#pragma once
// The remote data modules a server hosts, by name ("ZUL02400.rdmClienteServ").

#include "RemoteDataModule.h"

#include <QString>
#include <map>
#include <memory>

namespace zul::server {

class ModuleRegistry {
public:
    void Add(std::unique_ptr<RemoteDataModule> module);
    const RemoteDataModule* Find(const QString& name) const;
    // Splits "Module.Name.Method" at its last dot; nullptr when module or method is unknown.
    // why gets the reason for the caller's error message.
    const MethodDef* Resolve(const QString& qualified, QString* why) const;

    // Every module this build knows.
    static ModuleRegistry Standard();

private:
    std::map<QString, std::unique_ptr<RemoteDataModule>> m_modules;
};

} // namespace zul::server
