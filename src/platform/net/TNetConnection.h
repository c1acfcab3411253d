#pragma once
// The client of the application server: one persistent connection, by-name calls that block the
// calling thread (never spinning its event loop) until the reply or the deadline.

#include "platform/net/CallArg.h"
#include "platform/net/Frame.h"
#include "platform/net/Message.h"
#include "platform/net/Reply.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

class QTcpSocket;

namespace zul {

class TNetConnection : public QObject {
    Q_OBJECT
public:
    struct Tls {
        bool enabled = false;
        QString caCertificatesFile; // PEM; empty: the system's trusted certificates
        QString peerVerifyName;     // empty: the host name
    };

    // What a connection presents when it was given no token or TLS settings of its own.
    struct Defaults {
        QString accessToken; // empty: none
        Tls tls;
    };
    // Where those come from (the host session installs one); none: no token, TLS off.
    static void SetDefaultsProvider(std::function<Defaults()> provider);

    explicit TNetConnection(QObject* parent = nullptr);
    ~TNetConnection() override;

    // The remote data module that calls are addressed to ("ZUL02400.rdmClienteServ").
    const QString& ServerName() const { return m_serverName; }
    void SetServerName(const QString& name) { m_serverName = name; }
    const QString& Host() const { return m_host; }
    void SetHost(const QString& host) { m_host = host; }
    quint16 Port() const { return m_port; }
    void SetPort(quint16 port) { m_port = port; }
    // Whether a failed connect raises; when false it leaves the connection closed and says nothing.
    bool ThrowException() const { return m_throwException; }
    void SetThrowException(bool raise) { m_throwException = raise; }
    // Presented to the server after every connect; never logged. Until one is set (an empty one
    // too), the connection takes the defaults' token at each connect.
    void SetAccessToken(const QString& token) {
        m_token = token;
        m_tokenSet = true;
    }
    // The settings given to this connection; until some are set it takes the defaults' at connect.
    const Tls& TlsSettings() const { return m_tls; }
    void SetTlsSettings(const Tls& tls) {
        m_tls = tls;
        m_tlsSet = true;
    }
    // How long one call (or one connect) may take.
    int CallDeadlineMs() const { return m_deadlineMs; }
    void SetCallDeadlineMs(int ms) { m_deadlineMs = ms; }
    void SetFrameLimits(const net::FrameLimits& limits) { m_limits = limits; }

    // Runs before every connection attempt (it usually sets Host and Port).
    std::function<void(TNetConnection&)> BeforeConnect;

    // True while the socket is open; a connection the server dropped is noticed by the next call.
    bool Connected() const;
    void SetConnected(bool connected);
    void Disconnect();
    // Why the last connection attempt failed (empty after a success).
    const QString& LastError() const { return m_lastError; }

    // Calls ServerName().method with the arguments in order. A closed (or dropped) connection is
    // opened first. The server's failure comes back as a failed Reply; a connection that cannot be
    // made or is lost, or a deadline passed, raises EServerError. By-reference arguments receive
    // their final values when the call succeeds.
    Reply Call(const QString& method, std::initializer_list<CallArg> args);
    Reply Call(const QString& method, const QList<CallArg>& args);

    // Told of every call of every connection, with its arguments, before it is sent; tests and
    // benchmarks list with it what a screen asks of the server. Null stops it.
    using CallObserver = std::function<void(const TNetConnection& connection, const QString& method,
                                            const QVariantList& args)>;
    static void SetCallObserver(CallObserver observer);

private:
    void open(); // throws EServerError
    void drop();
    bool stale();
    Reply call(const QString& method, const CallArg* args, qsizetype count);
    QByteArray exchange(const QByteArray& request, const QString& what, int deadlineMs);
    // Sends a request and decodes its reply; an unreadable reply closes the connection.
    Reply roundTrip(const net::Request& request, const QString& what, int deadlineMs);
    QString target() const;

    QString m_serverName;
    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = 0;
    bool m_throwException = true;
    QString m_token;
    bool m_tokenSet = false;
    Tls m_tls;
    bool m_tlsSet = false;
    bool m_socketTls = false; // the open socket is encrypted
    int m_deadlineMs = 30000;
    net::FrameLimits m_limits;
    QString m_lastError;
    qint64 m_nextId = 1;
    std::unique_ptr<QTcpSocket> m_socket;
};

} // namespace zul
