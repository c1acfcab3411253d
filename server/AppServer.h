#pragma once
// The listening side: accepts connections (optionally TLS) and gives each a thread of its own,
// which reads its frames event-driven and runs its calls there, with that thread's database
// connection: a call costs no hand-over between threads, a slow call holds only its own
// connection, and the connection cap bounds the threads and the database connections.

#include "AccessToken.h"
#include "Calls.h"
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
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zul::server {

class CallDatabase;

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
    const db::ConnectionSettings& Database() const { return m_settings.database; }
    // Runs a call on the calling (connection's) thread and gives the encoded reply; the deadline
    // counts from when the request was read, so waiting for a slot counts too.
    QByteArray RunCall(CallDatabase& database, const QString& peer, const MethodDef& method,
                       net::Request request, const QDeadlineTimer& deadline);
    // Calls read and not yet answered, and open connections (from any thread).
    int CallsInProgress() const { return m_callsInProgress.load(); }
    int Connections() const { return m_open.load(); }

private:
    class Listener;
    class ConnectionThread;
    void accept(qintptr descriptor);
    // Called by a connection's thread as it ends; the listening thread then joins and deletes it.
    void threadEnding(quint64 connection);
    void reapEndedThreads();
    void refuseConnection(QTcpSocket* socket);
    QTcpSocket* newSocket(qintptr descriptor) const;

    const ServerSettings& m_settings;
    const ModuleRegistry& m_modules;
    net::FrameLimits m_limits;
    net::FrameLimits m_unauthenticatedLimits;
    AccessToken m_token;
    QSslCertificate m_certificate;
    QSslKey m_key;
    Listener* m_listener = nullptr;
    CallSlots m_slots;
    // Owned here, in the listening thread; a thread is deleted once it has ended.
    std::map<quint64, ConnectionThread*> m_threads;
    quint64 m_nextConnection = 1;
    std::atomic<int> m_callsInProgress{0};
    std::atomic<int> m_open{0};
    // Ended threads, told through a pipe rather than a queued signal: the hand-over then goes
    // through calls the thread sanitizer sees (Qt's own event queue is out of its sight).
    std::mutex m_endedMutex;
    std::vector<quint64> m_ended;
    int m_endedPipe[2] = {-1, -1};
    QSocketNotifier* m_endedNotifier = nullptr;
};

} // namespace zul::server
