#pragma once
// The host's user session as the modules see it: branch, application server, main window
// and the local cache refresh.

#include "platform/net/TNetConnection.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace zul::session {

class Session {
public:
    static Session& Instance();

    void SetBranch(const QString& branch) { m_branch = branch; }
    const QString& Branch() const { return m_branch; }

    // Port 0..65535; anything else is a zul::Exception and changes nothing.
    void SetServer(const QString& host, int port);
    const QString& ServerHost() const { return m_host; }
    int ServerPort() const { return m_port; }
    // The token the application server asks of every connection (empty: none); never logged.
    void SetAccessToken(const QString& token) { m_token = token; }
    const QString& AccessToken() const { return m_token; }
    // How connections reach the application server: TLS off unless the host turns it on.
    void SetServerTls(const zul::TNetConnection::Tls& tls) { m_tls = tls; }
    const zul::TNetConnection::Tls& ServerTls() const { return m_tls; }

    // The host's main window and its MDI area (either may be null: no host window, as in tests).
    void SetMainWindow(QMainWindow* window, QMdiArea* mdiArea);
    QMainWindow* MainWindow() const { return m_window; }
    QMdiArea* MdiArea() const { return m_mdiArea; }

    using LocalCacheHandler = std::function<void(const QStringList& tables)>;
    void SetLocalCacheHandler(LocalCacheHandler handler) { m_localCache = std::move(handler); }
    const LocalCacheHandler& LocalCache() const { return m_localCache; }

    // Run when a call to the application server failed (the host then checks whether the server
    // still answers); errors of the handler are dropped.
    using ServerFailureHandler = std::function<void()>;
    void SetServerFailureHandler(ServerFailureHandler handler) { m_serverFailure = std::move(handler); }
    void ReportServerFailure() const noexcept;

    // Back to an empty session (tests).
    void Reset();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    // Installs itself as where server connections take their token and TLS settings.
    Session();

    QString m_branch;
    QString m_host;
    int m_port = 0;
    QString m_token;
    zul::TNetConnection::Tls m_tls;
    QPointer<QMainWindow> m_window;
    QPointer<QMdiArea> m_mdiArea;
    LocalCacheHandler m_localCache;
    ServerFailureHandler m_serverFailure;
};

// The session's branch code.
QString FiliProc();
// The application server's host and port.
QString WebURL();
int WebPort();
// The application server's access token (empty when the server asks none).
QString WebToken();
// The application server's TLS settings (off unless the host turned them on).
zul::TNetConnection::Tls WebTls();
// Asks the host to refresh its local copy of the tables; a no-op when the host set no handler.
// Errors of the handler go on to the caller.
void AtualizaLocalCache(const QStringList& tables);

} // namespace zul::session
