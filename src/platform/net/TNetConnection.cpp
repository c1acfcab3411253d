/*
 * Makes blocking remote calls over one TCP or TLS socket, opened on demand. A call passes the
 * observer, then stale() and, where needed, open(), which also presents the token; roundTrip()
 * then encodes the request, exchange() sends it and waits for a whole frame, and the decoded reply
 * is matched by id. One request is in flight at a time, so an error that leaves the pairing of
 * requests and replies in doubt drops the socket, and the next call starts on a new one. The
 * defaults provider and the observer are shared by every connection.
 */
#include "platform/net/TNetConnection.h"

#include "platform/core/Errors.h"
#include "platform/net/Frame.h"
#include "platform/net/Message.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <cerrno>
#include <sys/socket.h>

namespace zul {

namespace {

// A function-local static is built at its first use, so a provider can be installed even while
// other globals are still being initialized.
std::function<TNetConnection::Defaults()>& defaultsProvider() {
    static std::function<TNetConnection::Defaults()> provider;
    return provider;
}

TNetConnection::CallObserver& callObserver() {
    static TNetConnection::CallObserver observer;
    return observer;
}

} // namespace

void TNetConnection::SetCallObserver(CallObserver observer) {
    callObserver() = std::move(observer);
}

TNetConnection::TNetConnection(QObject* parent)
    : QObject(parent) {}

void TNetConnection::SetDefaultsProvider(std::function<Defaults()> provider) {
    defaultsProvider() = std::move(provider);
}

// Defined here because the header only forward-declares QTcpSocket, and the unique_ptr needs the
// complete type to delete it.
TNetConnection::~TNetConnection() = default;

QString TNetConnection::target() const {
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

bool TNetConnection::Connected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Asking for true on an open connection does nothing, so a changed host, token or TLS setting
// waits for the next open(). With m_throwException false, a failed attempt shows only in
// LastError() and Connected().
void TNetConnection::SetConnected(bool connected) {
    if (!connected) {
        Disconnect();
        return;
    }
    if (Connected()) return;
    try {
        open();
    } catch (const Exception& e) {
        m_lastError = e.Message();
        drop();
        if (m_throwException) throw;
    }
}

void TNetConnection::Disconnect() {
    if (m_socket) {
        // abort() closes at once and discards unsent bytes instead of waiting for them to go out.
        m_socket->abort();
        m_socket.reset();
    }
}

void TNetConnection::drop() {
    Disconnect();
}

// Tells whether the socket must be reopened before a request is sent. It has to run before the
// send: bytes already waiting would otherwise be taken for the reply to the new request.
bool TNetConnection::stale() {
    if (!Connected()) return true;
    // Without an event loop a close by the server is only seen when the socket is read.
    if (m_socket->bytesAvailable() == 0) {
        if (!m_socketTls) {
            // A peek at the plain socket says the same without a turn through the socket engine.
            char byte;
            const ssize_t n = ::recv(int(m_socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            // 0 means the peer closed; EAGAIN or EWOULDBLOCK means an idle, live connection. When
            // bytes are waiting, the zero wait below moves them into the socket's own buffer,
            // where the final check counts them.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
            if (n > 0) m_socket->waitForReadyRead(0);
        } else {
            m_socket->waitForReadyRead(0);
        }
    }
    // Bytes before a request are a reply to nothing (a farewell before the server closed).
    return !Connected() || m_socket->bytesAvailable() > 0;
}

void TNetConnection::open() {
    drop();
    m_lastError.clear();
    // The hook may set host and port, so they are checked only after it returns.
    if (BeforeConnect) BeforeConnect(*this);
    if (m_host.trimmed().isEmpty() || m_port == 0)
        throw EServerError(
            QStringLiteral("Endereço do servidor de aplicação não definido (host \"%1\", porta %2).")
                .arg(m_host)
                .arg(m_port));

    // Taken at each connect, after BeforeConnect, so a session that changes is followed.
    Defaults defaults;
    // Token and TLS fall back separately: a connection with its own token but no TLS settings
    // keeps that token and takes only TLS from the defaults.
    if ((!m_tokenSet || !m_tlsSet) && defaultsProvider()) defaults = defaultsProvider()();
    const QString token = m_tokenSet ? m_token : defaults.accessToken;
    const Tls tls = m_tlsSet ? m_tls : defaults.tls;

    // One deadline covers connect, handshake and authentication: of 30000 ms, a connect that takes
    // 2000 leaves 28000 for the token's round trip.
    const QDeadlineTimer deadline(m_deadlineMs);
    // Set before authentication, because exchange() reads it to choose how the frame is written.
    m_socketTls = tls.enabled;
    if (tls.enabled) {
        auto ssl = std::make_unique<QSslSocket>();
        if (!tls.caCertificatesFile.isEmpty()) {
            const auto certs = QSslCertificate::fromPath(tls.caCertificatesFile);
            if (certs.isEmpty())
                throw EServerError(QStringLiteral("Certificados de autoridade ilegíveis em %1.")
                                       .arg(tls.caCertificatesFile));
            QSslConfiguration conf = ssl->sslConfiguration();
            conf.setCaCertificates(certs);
            ssl->setSslConfiguration(conf);
        }
        ssl->connectToHostEncrypted(m_host, m_port,
                                    tls.peerVerifyName.isEmpty() ? m_host : tls.peerVerifyName);
        if (!ssl->waitForEncrypted(int(deadline.remainingTime()))) {
            QString why = ssl->errorString();
            const auto errors = ssl->sslHandshakeErrors();
            if (!errors.isEmpty()) why = errors.first().errorString();
            throw EServerError(
                QStringLiteral("Não foi possível conectar com segurança ao servidor de aplicação %1 (%2).")
                    .arg(target(), why));
        }
        // Handed over only after the handshake, so a failed one leaves m_socket null.
        m_socket = std::move(ssl);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(m_host, m_port);
        if (!m_socket->waitForConnected(int(deadline.remainingTime()))) {
            // Copied before drop() destroys the socket that holds the text.
            const QString why = m_socket->errorString();
            drop();
            throw EServerError(QStringLiteral("Não foi possível conectar ao servidor de aplicação %1 (%2).")
                                   .arg(target(), why));
        }
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    if (!token.isEmpty()) {
        net::Request auth;
        auth.id = m_nextId++;
        // Sent without the ServerName prefix that call() puts before its methods.
        auth.method = QString::fromLatin1(net::AuthMethod);
        auth.params.push_back(token);
        const Reply reply = roundTrip(auth, QStringLiteral("a autenticação"),
                                      int(std::max<qint64>(1, deadline.remainingTime())));
        if (!reply.Ok) {
            drop();
            throw EServerError(reply.ErrorMessage);
        }
    }
}

QByteArray TNetConnection::exchange(const QByteArray& request, const QString& what, int deadlineMs) {
    const QDeadlineTimer deadline(deadlineMs);
    // Both helpers close the connection before building the error: a reply arriving after its
    // caller gave up would otherwise be read as the answer to the next request.
    auto lost = [&](const QString& why) -> EServerError {
        drop();
        return EServerError(
            QStringLiteral("A conexão com o servidor de aplicação %1 foi perdida durante %2 (%3).")
                .arg(target(), what, why));
    };
    auto late = [&]() -> EServerError {
        drop();
        return EServerError(QStringLiteral("O servidor de aplicação %1 não respondeu a %2 em %3 s.")
                                .arg(target(), what)
                                .arg(deadlineMs / 1000.0, 0, 'f', 1));
    };

    const QByteArray frame = net::EncodeFrame(request);
    // Under TLS the raw descriptor is withheld (-1), since bytes written straight to it would
    // bypass the encryption.
    net::WriteFrame(*m_socket, m_socketTls ? -1 : int(m_socket->socketDescriptor()), frame);
    while (m_socket->bytesToWrite() > 0) {
        if (deadline.hasExpired()) throw late();
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            throw m_socket->error() == QAbstractSocket::SocketTimeoutError ? late()
                                                                           : lost(m_socket->errorString());
    }
    // Reads before it waits or checks the state, so a reply already buffered is returned even if
    // the server closed right after sending it. A partial frame goes round again with whatever
    // time remains.
    for (;;) {
        std::optional<QByteArray> body;
        try {
            body = net::TryReadFrame(*m_socket, m_limits);
        } catch (const EParseError& e) {
            throw lost(e.Message());
        }
        if (body) return *body;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw lost(QStringLiteral("o servidor fechou a conexão"));
        if (deadline.hasExpired()) throw late();
        if (!m_socket->waitForReadyRead(int(deadline.remainingTime()))) {
            if (m_socket->error() == QAbstractSocket::SocketTimeoutError && deadline.hasExpired())
                throw late();
            if (m_socket->state() != QAbstractSocket::ConnectedState ||
                m_socket->error() != QAbstractSocket::SocketTimeoutError)
                throw lost(m_socket->errorString());
        }
    }
}

Reply TNetConnection::roundTrip(const net::Request& request, const QString& what, int deadlineMs) {
    const QByteArray body = exchange(net::EncodeRequest(request), what, deadlineMs);
    try {
        // The frame's limits first, so that nothing is decoded from an item that breaks them.
        net::CheckCborItem(body, m_limits);
        return net::DecodeReply(body, m_limits);
    } catch (const EParseError& e) {
        drop();
        throw EServerError(QStringLiteral("Resposta inválida do servidor de aplicação durante %1: %2")
                               .arg(what, e.Message()));
    }
}

Reply TNetConnection::Call(const QString& method, std::initializer_list<CallArg> args) {
    return call(method, args.begin(), qsizetype(args.size()));
}

Reply TNetConnection::Call(const QString& method, const QList<CallArg>& args) {
    return call(method, args.constData(), args.size());
}

// Reconnecting happens only before the send. A request lost on the way is not repeated, because
// the server may already have carried it out. A failure reply with the matching id leaves the
// connection open.
Reply TNetConnection::call(const QString& method, const CallArg* args, qsizetype count) {
    if (m_serverName.isEmpty())
        throw EServerError(QStringLiteral("Conexão com o servidor de aplicação sem ServerName."));
    // Told before connecting, so calls that then fail to connect are observed too.
    if (const CallObserver& observer = callObserver()) {
        QVariantList values;
        values.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            values.push_back(args[i].Value());
        observer(*this, method, values);
    }
    if (stale()) {
        try {
            open();
        } catch (const Exception& e) {
            // Rethrown whatever ThrowException() says; that flag governs only SetConnected().
            m_lastError = e.Message();
            drop();
            throw;
        }
    }

    net::Request req;
    // Ids run on across reconnects, and authentication takes one as well: on a new connection with
    // a token, the token goes as 1 and the first call as 2.
    req.id = m_nextId++;
    req.method = m_serverName + QLatin1Char('.') + method;
    req.params.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        req.params.push_back(args[i].Value());

    Reply reply = roundTrip(req, method, m_deadlineMs);
    if (reply.Id != req.id) {
        // An unreadable request is answered without an id and the server closes the connection.
        drop();
        if (!reply.Ok && !reply.Id.isValid()) {
            reply.Packet.reset();
            reply.Refs.clear();
            return reply;
        }
        throw EServerError(
            QStringLiteral("Resposta do servidor de aplicação fora de ordem em %1.").arg(method));
    }
    // Skipped on failure, so the caller's variables then keep their values.
    if (reply.Ok) {
        for (const auto& [index, value] : reply.Refs)
            if (index < count && args[index].IsByRef()) args[index].Assign(value);
    }
    return reply;
}

} // namespace zul
