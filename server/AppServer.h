#pragma once
// The listening side: accepts connections (optionally TLS), reads their frames event-driven,
// answers the protocol's own requests and hands method calls to the worker pool.

#include "AccessToken.h"
#include "ModuleRegistry.h"
#include "ServerSettings.h"
#include "WorkerPool.h"
#include "platform/net/Message.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zul::server {

class ClientConnection;
struct ReplyLine;

// Largest frame a connection may send before it has presented the access token.
inline constexpr qint64 UnauthenticatedFrameBytes = 8 * 1024;

class AppServer : public QObject {
    Q_OBJECT
public:
    AppServer(const ServerSettings& settings, const ModuleRegistry& modules, QObject* parent = nullptr);
    ~AppServer() override;

    // Starts listening; throws zul::Exception with the reason when it cannot.
    void Listen();
    QHostAddress Address() const;
    quint16 Port() const;
    // Stops accepting, closes every connection and waits for the running calls.
    void Stop();

    // Used by connections.
    const net::FrameLimits& Limits() const { return m_limits; }
    // The limits before a connection has presented the access token, when one is required.
    const net::FrameLimits& UnauthenticatedLimits() const { return m_unauthenticatedLimits; }
    const AccessToken& Token() const { return m_token; }
    const ModuleRegistry& Modules() const { return m_modules; }
    int CallDeadlineMs() const { return m_settings.callDeadlineMs; }
    // line: where the worker may write the reply itself (null: the listening thread writes it).
    void RunCall(quint64 connection, const MethodDef& method, net::Request request,
                 std::shared_ptr<ReplyLine> line);
    void Forget(quint64 connection);
    // Calls handed to the workers that the listening thread has not yet taken back as finished (a
    // worker's reply can reach its client a moment before; the connection's next request waits).
    int CallsInProgress() const { return m_callsInProgress; }
    int Connections() const { return int(m_connections.size()); }

private:
    class Listener;
    void onNewConnection();
    void deliverFinished();
    void refuseConnection(QTcpSocket* socket);

    const ServerSettings& m_settings;
    const ModuleRegistry& m_modules;
    net::FrameLimits m_limits;
    net::FrameLimits m_unauthenticatedLimits;
    AccessToken m_token;
    QSslCertificate m_certificate;
    QSslKey m_key;
    Listener* m_listener = nullptr;
    std::unique_ptr<WorkerPool> m_pool;
    std::map<quint64, ClientConnection*> m_connections;
    quint64 m_nextConnection = 1;
    int m_callsInProgress = 0;

    // Calls the workers have finished, for the listening thread: handed over under this mutex,
    // with one wake-up (a write to an event descriptor the listening thread watches) for however
    // many there are. Nothing a worker allocates goes through the event loop's own queue.
    struct Finished {
        quint64 connection;
        QByteArray unsentFrame;
    };
    std::mutex m_finishedMutex;
    std::vector<Finished> m_finished;
    bool m_finishedSignalled = false;
    int m_finishedEvent = -1;
    QSocketNotifier* m_finishedNotifier = nullptr;
};

} // namespace zul::server
