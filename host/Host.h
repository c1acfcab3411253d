#pragma once
// The running host: settings applied to the session, the shared database open, the local cache,
// the main window and the module loader, torn down in the safe order.

#include "HostSettings.h"
#include "LocalCache.h"

#include <QString>
#include <memory>

namespace zul::host {

class MainWindow;
class ModuleLoader;
class ServerProbe;

class Host {
public:
    explicit Host(HostSettings settings);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    // Finalises and unloads the modules (their screens go with them) before the window goes.
    ~Host();

    // Opens the shared database, reads FILIAL into the cache, and builds the main window.
    // Throws zul::Exception with a clear message when the database cannot be used.
    void Start();
    // Sets the session's branch: the configured one, else the first one in a screenshot run, else
    // the user's choice. False when the user gave up choosing; zul::Exception when there is none.
    bool ChooseBranch();
    // Hands branch, server, main window and cache refresh to the session and fills the status bar.
    void PublishSession();

    // Opens a screen through the loader, as the menu does (errors go to the error box).
    void OpenModule(const QString& moduleCode);

    // The session's branch as the status bar names it ("0001 - NOME").
    QString BranchLabel() const;

    const HostSettings& Settings() const { return m_settings; }
    MainWindow& Window() const { return *m_window; }
    ModuleLoader& Loader() const { return *m_loader; }
    LocalCache& Cache() { return m_cache; }
    // Whether the application server answers; checked at PublishSession and after a failed call.
    ServerProbe& Probe() const { return *m_probe; }

private:
    void UpdateStatus();

    HostSettings m_settings;
    LocalCache m_cache;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<ServerProbe> m_probe;
    std::unique_ptr<ModuleLoader> m_loader; // declared after the window: goes first
};

} // namespace zul::host
