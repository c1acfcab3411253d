/*
 * Accepts connections, runs their method calls on a worker pool and brings the outcomes back to
 * the listening thread. RunCall submits a job that invokes the handler, encodes the reply and
 * writes what it can straight to the client; the rest goes through m_finished, and an event
 * descriptor wakes deliverFinished. The connection map and the call counter are used on the
 * listening thread without a lock, while m_finished and its flag are shared and need the mutex.
 * Listen must come before any call, since it creates the pool and the descriptor.
 */
#include "AppServer.h"

#include "ClientConnection.h"
#include "Log.h"

#include <QFile>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace zul::server {
namespace {

// How long a refused connection may stay before it is cut.
constexpr int kRefusedHoldMs = 5000;

} // namespace

// Makes the sockets that onNewConnection later takes: plain ones from the base class when no
// certificate is loaded, otherwise QSslSocket objects. Listen sets the certificate before it
// starts listening, so the kind does not change between connections of one run.
class AppServer::Listener : public QTcpServer {
public:
    Listener(AppServer& server)
        : QTcpServer(&server)
        , m_server(server) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        if (m_server.m_certificate.isNull()) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_server.m_certificate);
        socket->setPrivateKey(m_server.m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
        // startServerEncryption returns at once and the handshake continues in the event loop, so
        // the socket is queued while possibly not yet encrypted.
        addPendingConnection(socket);
    }

private:
    AppServer& m_server;
};

// Settings and modules are kept by reference, so both must outlive the server.
AppServer::AppServer(const ServerSettings& settings, const ModuleRegistry& modules, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_modules(modules)
    , m_token(settings.accessToken) {
    m_limits.maxFrameBytes = settings.maxFrameBytes;
    // Until a connection has shown the token it can make the server hold only a few KiB.
    m_unauthenticatedLimits = m_limits;
    if (m_token.Required()) {
        // The smaller limit wins: a configured 1 MiB becomes 8192 bytes before the token is shown,
        // while a configured 4096 stays 4096.
        m_unauthenticatedLimits.maxFrameBytes =
            std::min<qint64>(m_limits.maxFrameBytes, UnauthenticatedFrameBytes);
        m_unauthenticatedLimits.maxStringBytes =
            std::min<qint64>(m_limits.maxStringBytes, UnauthenticatedFrameBytes);
    }
}

// The pool has to stop first, because its jobs use this object and write to m_finishedEvent. The
// notifier goes before the descriptor it watches is closed.
AppServer::~AppServer() {
    Stop();
    delete m_finishedNotifier;
    if (m_finishedEvent >= 0) ::close(m_finishedEvent);
}

void AppServer::Listen() {
    if (!m_settings.tlsCertificateFile.isEmpty()) {
        if (!QSslSocket::supportsSsl())
            throw Exception(QStringLiteral("TLS pedido, mas não disponível nesta instalação."));
        const auto certs = QSslCertificate::fromPath(m_settings.tlsCertificateFile);
        if (certs.isEmpty())
            throw Exception(
                QStringLiteral("Certificado TLS ilegível: %1").arg(m_settings.tlsCertificateFile));
        QFile keyFile(m_settings.tlsKeyFile);
        if (!keyFile.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Chave TLS ilegível: %1").arg(m_settings.tlsKeyFile));
        QSslKey key(&keyFile, QSsl::Rsa);
        if (key.isNull()) {
            // The RSA attempt has already read the file, so it is rewound before the same bytes
            // are tried as an elliptic curve key.
            keyFile.seek(0);
            key = QSslKey(&keyFile, QSsl::Ec);
        }
        if (key.isNull())
            throw Exception(QStringLiteral("Chave TLS ilegível: %1").arg(m_settings.tlsKeyFile));
        m_certificate = certs.first();
        m_key = key;
    }
    // Non-blocking, so that a read with nothing signalled returns instead of stalling the event
    // loop.
    if (m_finishedEvent < 0) m_finishedEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_finishedEvent < 0)
        throw Exception(QStringLiteral("Não foi possível criar o aviso de chamadas concluídas: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!m_finishedNotifier) {
        m_finishedNotifier = new QSocketNotifier(m_finishedEvent, QSocketNotifier::Read, this);
        connect(m_finishedNotifier, &QSocketNotifier::activated, this, &AppServer::deliverFinished);
    }
    // The pool exists before the listener does, so the first accepted connection can already
    // submit calls.
    m_pool = std::make_unique<WorkerPool>(m_settings.workers, m_settings.database);
    m_listener = new Listener(*this);
    connect(m_listener, &QTcpServer::newConnection, this, &AppServer::onNewConnection);
    if (!m_listener->listen(QHostAddress(m_settings.listenAddress), m_settings.port))
        throw Exception(QStringLiteral("Não foi possível escutar em %1:%2: %3")
                            .arg(m_settings.listenAddress)
                            .arg(m_settings.port)
                            .arg(m_listener->errorString()));
}

QHostAddress AppServer::Address() const {
    return m_listener ? m_listener->serverAddress() : QHostAddress();
}

// The port really bound: with a configured port of 0 it is the one the system chose. It is 0
// before Listen.
quint16 AppServer::Port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void AppServer::Stop() {
    if (m_listener) m_listener->close();
    // Iterates over a copy, since Forget erases from m_connections and would invalidate the
    // iterator if an Abort led to it.
    const auto connections = m_connections;
    for (const auto& [id, c] : connections)
        c->Abort();
    m_connections.clear();
    if (m_pool) m_pool->Stop();
}

void AppServer::onNewConnection() {
    // One signal may stand for several waiting sockets, so the queue is drained. Ids count up from
    // 1 and are not reused, so a late result cannot reach a newer connection.
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        if (int(m_connections.size()) >= m_settings.maxConnections) {
            refuseConnection(socket);
            continue;
        }
        const quint64 id = m_nextConnection++;
        m_connections[id] = new ClientConnection(id, socket, *this);
    }
}

// Over the cap a connection gets one reply that says why, and is closed.
void AppServer::refuseConnection(QTcpSocket* socket) {
    const QString peer =
        QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    // The reply has no id because no request has been read yet.
    const auto reply = net::ErrorReply(
        QVariant(), net::Busy,
        QStringLiteral("O servidor de aplicação está no limite de %1 conexões; tente de novo mais tarde.")
            .arg(m_settings.maxConnections));
    LogLine(QStringLiteral("conexão de %1 recusada: limite de %2 conexões")
                .arg(peer)
                .arg(m_settings.maxConnections));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the timer lapses if the socket is deleted earlier.
    QTimer::singleShot(kRefusedHoldMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->write(net::EncodeFrame(net::EncodeReply(reply)));
    socket->flush();
    // Shutting down the raw descriptor would cut off bytes still held by Qt or waiting for the TLS
    // handshake; disconnectFromHost sends them before closing.
    if (qobject_cast<QSslSocket*>(socket) || socket->bytesToWrite() > 0) {
        socket->disconnectFromHost();
        return;
    }
    // Only our side is closed, so a request the client sends meanwhile does not reset the
    // connection before it has read why; what it sends is dropped until it closes.
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
}

// Only drops the map entry. A call still running for this id completes, and deliverFinished then
// finds nobody to give it to.
void AppServer::Forget(quint64 connection) {
    m_connections.erase(connection);
}

namespace {

// Runs the method and turns every way it can fail into a reply. The client never sees an
// engine's text or a server path: those go to the log, under the call's own line.
Reply answer(const MethodDef& method, net::Request& request, CallContext* context, const QString& why,
             QString* logDetail, std::optional<PacketEncoder>* encoded) {
    const QVariant& id = request.id;
    // Dereferences context, so it may be used only where context is known not to be null.
    auto late = [&] {
        const MethodError e = DeadlineError(method.name, context->deadlineMs);
        return net::ErrorReply(id, e.Code(), e.Message());
    };
    // The deadline started in RunCall, so time spent queued counts, and a call that expired there
    // never reaches its handler.
    if (context && context->deadline.hasExpired()) return late();
    if (!context) {
        *logDetail = why;
        return net::ErrorReply(
            id, net::InternalError,
            QStringLiteral("O banco de dados do servidor de aplicação está indisponível; tente de novo "
                           "mais tarde ou avise o suporte."));
    }
    try {
        CallResult result = method.handler(*context, request.params);
        Reply reply = net::OkReply(id);
        reply.Packet = std::move(result.packet);
        *encoded = std::move(result.encoded);
        reply.Refs = std::move(result.refs);
        return reply;
    } catch (const MethodError& e) {
        *logDetail = e.Detail();
        // The client gets the code and message; the detail goes only to the log.
        return net::ErrorReply(id, e.Code(), e.Message());
    } catch (const EDatabaseError& e) {
        *logDetail = e.Message();
        WorkerPool::SuspectConnection();
        // A lock wait that ran out with the call's time is the deadline, not a fault.
        if (context->deadline.hasExpired()) return late();
        return net::ErrorReply(
            id, net::InternalError,
            QStringLiteral("O banco de dados do servidor de aplicação falhou em %1; nada foi gravado. "
                           "O registro do servidor tem os detalhes.")
                .arg(method.name));
    } catch (const std::exception& e) {
        *logDetail = QString::fromUtf8(e.what());
    } catch (...) {
        *logDetail = QStringLiteral("exceção desconhecida");
    }
    // Reached from the last two handlers, which only record the log detail and fall through to
    // this common reply.
    return net::ErrorReply(
        id, net::InternalError,
        QStringLiteral("Erro interno do servidor de aplicação em %1; nada foi gravado.").arg(method.name));
}

// The last resort when even an error reply cannot be encoded: made once, with no id.
const QByteArray& lastResortReply() {
    static const QByteArray body = net::EncodeReply(net::ErrorReply(
        QVariant(), net::InternalError, QStringLiteral("Erro interno do servidor de aplicação.")));
    return body;
}

} // namespace

// The job holds the method by reference, so its definition must outlive the call. The peer's text
// is copied here because workers must not read m_connections.
void AppServer::RunCall(quint64 connection, const MethodDef& method, net::Request request,
                        std::shared_ptr<ReplyLine> line) {
    const QDeadlineTimer deadline(m_settings.callDeadlineMs);
    const QString peer = m_connections.count(connection) ? m_connections[connection]->Peer() : QString();
    ++m_callsInProgress;
    // Builds the static reply before the job exists, so the worker's catch-all only has to copy
    // finished bytes.
    lastResortReply();
    m_pool->Submit([this, connection, &method, request = std::move(request), deadline, peer,
                    line = std::move(line)](QSqlDatabase* db, const QString& why) mutable {
        QByteArray body;
        // Kept until the reply has gone out: freeing thousands of values would only delay it.
        Reply reply;
        std::optional<PacketEncoder> encoded;
        try {
            QString detail;
            std::optional<CallContext> context;
            if (db)
                context.emplace(CallContext{*db, m_pool->Settings(), deadline, m_settings.callDeadlineMs});
            reply = answer(method, request, context ? &*context : nullptr, why, &detail, &encoded);
            if (!reply.Ok)
                LogLine(QStringLiteral("falha de %1 em %2 (código %3): %4%5")
                            .arg(peer, request.method)
                            .arg(reply.ErrorCode)
                            .arg(reply.ErrorMessage,
                                 detail.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(detail)));
            // Caught separately so that a result that cannot be encoded still gets an error
            // carrying the request's own id. If that fails too, the outer handler uses the last
            // resort.
            try {
                body = encoded ? net::EncodeReply(reply, *encoded) : net::EncodeReply(reply);
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("resposta de %1 a %2 não codificada: %3")
                            .arg(request.method, peer, QString::fromUtf8(e.what())));
                body = net::EncodeReply(
                    net::ErrorReply(request.id, net::InternalError,
                                    QStringLiteral("Erro interno do servidor de aplicação ao responder a %1.")
                                        .arg(method.name)));
            }
        } catch (...) {
            body = lastResortReply();
        }
        QByteArray frame = net::EncodeFrame(body);
        // What the descriptor does not take now is written by the listening thread, after it.
        if (line && line->open.load()) frame.remove(0, net::SendNow(line->fd, frame));
        line.reset();
        bool signal = false;
        {
            // Moved, not shared: the worker keeps no reference to the reply once it is handed over.
            std::lock_guard lock(m_finishedMutex);
            // Queued even when the whole frame has been sent, because the counter and the
            // connection still have to learn that the call ended.
            m_finished.push_back({connection, std::move(frame)});
            // Only the first result after a drain signals: if three calls finish before the
            // listening thread wakes, the first finds the flag false and writes, the other two
            // find it true.
            signal = !std::exchange(m_finishedSignalled, true);
        }
        if (signal) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_finishedEvent, &one, sizeof one);
        }
    });
}

void AppServer::deliverFinished() {
    quint64 count = 0;
    // The counter is reset before the list is taken. In the opposite order, a worker's signal
    // arriving in between would be swallowed, leaving its result queued with the flag set and no
    // wake-up to come.
    [[maybe_unused]] const ssize_t n = ::read(m_finishedEvent, &count, sizeof count);
    std::vector<Finished> finished;
    {
        std::lock_guard lock(m_finishedMutex);
        finished.swap(m_finished);
        m_finishedSignalled = false;
    }
    for (const Finished& f : finished) {
        // Counted down whether or not the connection still exists, to match the increment in
        // RunCall.
        --m_callsInProgress;
        const auto it = m_connections.find(f.connection);
        if (it != m_connections.end()) it->second->Finish(f.unsentFrame);
    }
}

} // namespace zul::server
