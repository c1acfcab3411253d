#pragma once
// The listening side: accepts connections (optionally TLS) up to a cap, and gives each its own
// thread, which reads its frames, runs its calls against its own database connection and writes
// the replies. A slow call holds up only its own connection; a gate bounds how many calls run at
// once.

#include "AccessToken.h"
#include "CallGate.h"
#include "ModuleRegistry.h"
#include "ServerSettings.h"
#include "platform/net/Message.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zul::server {

class ConnectionDatabase;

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

    // Used by connections, from their own threads.
    const net::FrameLimits& Limits() const { return m_limits; }
    // The limits before a connection has presented the access token, when one is required.
    const net::FrameLimits& UnauthenticatedLimits() const { return m_unauthenticatedLimits; }
    const AccessToken& Token() const { return m_token; }
    const ModuleRegistry& Modules() const { return m_modules; }
    int CallDeadlineMs() const { return m_settings.callDeadlineMs; }
    // Runs a call on the calling connection's thread, when its turn comes, and gives its reply
    // frame. Every way the call can fail is answered in that frame.
    QByteArray RunCall(const QString& peer, const MethodDef& method, net::Request& request,
                       ConnectionDatabase& database);
    // Calls running or waiting for their turn.
    int CallsInProgress() const { return m_callsInProgress.load(); }
    int Connections() const;

private:
    class Listener;
    class ConnectionThread;
    // A socket for the accepted descriptor, made in the calling thread (TLS when configured);
    // null when the descriptor cannot be taken (it is closed).
    std::unique_ptr<QTcpSocket> makeSocket(qintptr descriptor) const;
    void accept(qintptr descriptor);
    void refuseConnection(QTcpSocket* socket);
    // From a connection's thread as it ends; the listening thread joins it afterwards.
    void connectionEnded(quint64 id);
    void joinEnded();

    const ServerSettings& m_settings;
    const ModuleRegistry& m_modules;
    net::FrameLimits m_limits;
    net::FrameLimits m_unauthenticatedLimits;
    AccessToken m_token;
    QSslCertificate m_certificate;
    QSslKey m_key;
    Listener* m_listener = nullptr;
    std::unique_ptr<CallGate> m_gate;
    int m_maxConnections = 0; // the cap in force: the setting's, or what the descriptor limit holds
    std::atomic<int> m_callsInProgress{0};

    mutable std::mutex m_threadsMutex;
    std::map<quint64, std::unique_ptr<ConnectionThread>> m_running;
    std::condition_variable m_noneRunning;
    // Threads whose connection has ended, to be joined and freed by the listening thread, which
    // one write to an event descriptor it watches wakes for however many there are.
    std::vector<std::unique_ptr<ConnectionThread>> m_ended;
    int m_endedEvent = -1;
    QSocketNotifier* m_endedNotifier = nullptr;
    quint64 m_nextConnection = 1;
};

} // namespace zul::server
