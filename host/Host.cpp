/*
 * Brings the application up in stages and ties the window, module loader, server probe and branch
 * cache together. Start opens the database, loads the branches and creates the parts; ChooseBranch
 * then settles the branch, and PublishSession puts the result in the process-wide session. The
 * order matters, since the later stages dereference the window and probe that Start creates. Probe
 * changes and cache refreshes both end in UpdateStatus, which redraws the status from current
 * values.
 */
#include "Host.h"

#include "BranchChooserDialog.h"
#include "MainWindow.h"
#include "ModuleLoader.h"
#include "ServerProbe.h"
#include "platform/core/Errors.h"
#include "platform/db/DtmDBGeral.h"
#include "platform/session/Session.h"

#include <QFileInfo>
#include <QtDebug>

namespace zul::host {

Host::Host(HostSettings settings)
    : m_settings(std::move(settings)) {}

Host::~Host() {
    // Module screens live in the main window and run module code: the modules go first.
    if (m_loader) m_loader->UnloadAll();
    auto& session = zul::session::Session::Instance();
    // The handlers capture this host, so they are cleared before it goes away, but only while the
    // session still points at this host's window.
    if (session.MainWindow() == m_window.get()) {
        session.SetMainWindow(nullptr, nullptr);
        session.SetLocalCacheHandler({});
        session.SetServerFailureHandler({});
    }
    // A window exists only once Start has opened the database; when opening fails, Start closes it
    // itself.
    if (m_window) zul::db::dtmDBGeral().Close();
}

void Host::Start() {
    qInfo().noquote() << "zul-host:" << m_settings.Describe();
    try {
        zul::db::dtmDBGeral().Open(m_settings.database);
        m_cache.Refresh(zul::db::dtmDBGeral().Database(), {QStringLiteral("FILIAL")});
    } catch (const Exception& e) {
        // The window has not been created yet, so the destructor would skip this close.
        zul::db::dtmDBGeral().Close();
        throw Exception(QStringLiteral("Não foi possível usar o banco de dados: %1").arg(e.Message()));
    }
    m_window = std::make_unique<MainWindow>();
    m_loader = std::make_unique<ModuleLoader>(m_settings.moduleDir);
    m_window->SetOpenHandler([this](const QString& code) { m_loader->Open(code); });
    m_probe = std::make_unique<ServerProbe>(m_settings.serverHost, quint16(m_settings.serverPort),
                                            m_settings.serverToken);
    // The window is the connection's context object, so destroying it also drops the connection
    // and UpdateStatus is not called on a dead window.
    QObject::connect(m_probe.get(), &ServerProbe::Changed, m_window.get(), [this] { UpdateStatus(); });
}

// A configured branch wins and is not checked against the cache here; BranchLabel marks an unknown
// one. False means only that the user gave up the dialog.
bool Host::ChooseBranch() {
    if (!m_settings.branch.isEmpty()) return true;
    if (!m_settings.screenshotFile.isEmpty()) {
        // A screenshot run never waits for a person: it takes the first branch.
        const std::vector<CachedBranch> branches = m_cache.Branches();
        if (branches.empty()) throw Exception(QStringLiteral("Não há filial cadastrada."));
        m_settings.branch = branches.front().code;
        qInfo().noquote() << QStringLiteral("zul-host: filial %1 (a primeira; --branch escolhe outra)")
                                 .arg(m_settings.branch);
        return true;
    }
    const std::optional<QString> chosen = BranchChooserDialog::Choose(m_cache, m_window.get());
    if (!chosen) return false;
    m_settings.branch = *chosen;
    return true;
}

void Host::PublishSession() {
    auto& session = zul::session::Session::Instance();
    session.SetBranch(m_settings.branch);
    session.SetServer(m_settings.serverHost, m_settings.serverPort);
    session.SetAccessToken(m_settings.serverToken);
    session.SetMainWindow(m_window.get(), m_window->MdiArea());
    // The status is redrawn after a refresh because the branch's cached name may have changed.
    session.SetLocalCacheHandler([this](const QStringList& tables) {
        m_cache.Refresh(zul::db::dtmDBGeral().Database(), tables);
        UpdateStatus();
    });
    // A reported failure triggers a new probe; the status follows through the probe's Changed
    // signal.
    session.SetServerFailureHandler([this] { m_probe->Check(); });
    UpdateStatus();
    m_probe->Check();
}

void Host::UpdateStatus() {
    // With the sqlite driver, "/dados/zul.db" appears as "zul.db"; other drivers show the database
    // setting unchanged.
    const zul::db::ConnectionSettings& db = m_settings.database;
    // A SQLite database is named by its file: the folder is in the tooltip.
    const QString where =
        db.driver == QLatin1String("sqlite") ? QFileInfo(db.database).fileName() : db.database;
    m_window->SetStatus(BranchLabel(),
                        QStringLiteral("%1:%2, %3")
                            .arg(m_settings.serverHost)
                            .arg(m_settings.serverPort)
                            .arg(m_probe->StateText()),
                        QStringLiteral("%1 (%2)").arg(db.EngineAndDialect(), where),
                        zul::db::dtmDBGeral().Description());
}

void Host::OpenModule(const QString& moduleCode) {
    m_window->OpenModule(moduleCode);
}

QString Host::BranchLabel() const {
    const CachedBranch* branch = m_cache.Branch(m_settings.branch);
    if (!branch) return QStringLiteral("%1 (não cadastrada)").arg(m_settings.branch);
    // Both values go in with a single arg call, so a branch name containing "%1" is not
    // substituted again.
    return QStringLiteral("%1 - %2").arg(branch->code, branch->name);
}

} // namespace zul::host
