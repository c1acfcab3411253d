/*
 * Holds the process-wide session that modules read through the free functions below, and feeds its
 * token and TLS settings to server connections through the provider installed by the constructor.
 */
#include "platform/session/Session.h"

#include "platform/core/Errors.h"

namespace zul::session {

Session::Session() {
    // Captures nothing and looks the session up at each connect, so later changes of token or TLS
    // are followed. Calling Instance() directly in the constructor would re-enter the static's own
    // initialization.
    zul::TNetConnection::SetDefaultsProvider([] {
        const Session& s = Session::Instance();
        return zul::TNetConnection::Defaults{s.AccessToken(), s.ServerTls()};
    });
}

Session& Session::Instance() {
    static Session session;
    return session;
}

void Session::SetServer(const QString& host, int port) {
    // Checked before either member is assigned: 65536 throws and the old host and port stay.
    if (port < 0 || port > 65535)
        throw zul::Exception(QStringLiteral("Porta do servidor de aplicação inválida: %1.").arg(port));
    m_host = host;
    m_port = port;
}

void Session::SetMainWindow(QMainWindow* window, QMdiArea* mdiArea) {
    m_window = window;
    m_mdiArea = mdiArea;
}

// The defaults provider stays installed and from then on yields an empty token and TLS off.
void Session::Reset() {
    m_branch.clear();
    m_host.clear();
    m_port = 0;
    m_token.clear();
    m_tls = {};
    m_window = nullptr;
    m_mdiArea = nullptr;
    m_localCache = nullptr;
    m_serverFailure = nullptr;
}

void Session::ReportServerFailure() const noexcept {
    try {
        if (m_serverFailure) m_serverFailure();
    } catch (...) {
        qWarning("zul: the server failure handler failed");
    }
}

QString FiliProc() {
    return Session::Instance().Branch();
}

QString WebURL() {
    return Session::Instance().ServerHost();
}

int WebPort() {
    return Session::Instance().ServerPort();
}

QString WebToken() {
    return Session::Instance().AccessToken();
}

zul::TNetConnection::Tls WebTls() {
    return Session::Instance().ServerTls();
}

void AtualizaLocalCache(const QStringList& tables) {
    // A copy: the handler may replace itself.
    const Session::LocalCacheHandler handler = Session::Instance().LocalCache();
    if (handler) handler(tables);
}

} // namespace zul::session
