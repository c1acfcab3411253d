#include "AppServer.h"

#include "ClientConnection.h"
#include "Log.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zul::server {
namespace {

// How long a refused connection may stay before it is cut.
constexpr int kRefusedHoldMs = 5000;

} // namespace

class AppServer::Listener : public QTcpServer {
public:
    Listener(AppServer& server)
        : QTcpServer(&server)
        , m_server(server) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_server.accept(descriptor); }

private:
    AppServer& m_server;
};

// One connection's thread: its socket, its ClientConnection and its database connection live and
// die there. It ends when the connection closes, or when asked to (a byte on its stop pipe) once
// the call it may be running has been answered. A plain thread, joined by the listening thread:
// nothing of it is left for that thread to free.
class AppServer::ConnectionThread {
public:
    ConnectionThread(AppServer& server, quint64 id, qintptr descriptor)
        : m_server(server)
        , m_id(id)
        , m_descriptor(descriptor) {
        if (::pipe2(m_stop, O_CLOEXEC | O_NONBLOCK) != 0) m_stop[0] = m_stop[1] = -1;
        m_thread = std::thread([this] { run(); });
    }
    ~ConnectionThread() {
        RequestStop();
        m_thread.join();
        for (int fd : m_stop)
            if (fd >= 0) ::close(fd);
    }
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    void RequestStop() {
        const char byte = 1;
        if (m_stop[1] >= 0)
            while (::write(m_stop[1], &byte, 1) < 0 && errno == EINTR) {
            }
    }

private:
    void run() {
        ::pthread_setname_np(::pthread_self(), "zul-appserver-c");
        {
            // The loop first: it gives the thread the event dispatcher the socket registers with.
            QEventLoop loop;
            QTcpSocket* socket = m_stop[0] >= 0 ? m_server.newSocket(m_descriptor) : nullptr;
            if (socket) {
                const QString name = QStringLiteral("zul-appserver-connection-%1").arg(m_id);
                CallDatabase database(m_server.Database(), name);
                QSocketNotifier stop(m_stop[0], QSocketNotifier::Read);
                QObject::connect(&stop, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
                QPointer<ClientConnection> connection =
                    new ClientConnection(m_id, socket, m_server, database);
                QObject::connect(connection, &QObject::destroyed, &loop, &QEventLoop::quit);
                if (connection) loop.exec();
                delete connection;
            } else if (m_stop[0] < 0) {
                ::close(int(m_descriptor));
            }
        }
        m_server.threadEnding(m_id);
    }

    AppServer& m_server;
    const quint64 m_id;
    const qintptr m_descriptor;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

AppServer::AppServer(const ServerSettings& settings, const ModuleRegistry& modules, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_modules(modules)
    , m_token(settings.accessToken)
    , m_slots(settings.workers) {
    m_limits.maxFrameBytes = settings.maxFrameBytes;
    // Until a connection has shown the token it can make the server hold only a few KiB.
    m_unauthenticatedLimits = m_limits;
    if (m_token.Required()) {
        m_unauthenticatedLimits.maxFrameBytes =
            std::min<qint64>(m_limits.maxFrameBytes, UnauthenticatedFrameBytes);
        m_unauthenticatedLimits.maxStringBytes =
            std::min<qint64>(m_limits.maxStringBytes, UnauthenticatedFrameBytes);
    }
}

AppServer::~AppServer() {
    Stop();
    delete m_endedNotifier;
    for (int fd : m_endedPipe)
        if (fd >= 0) ::close(fd);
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
            keyFile.seek(0);
            key = QSslKey(&keyFile, QSsl::Ec);
        }
        if (key.isNull())
            throw Exception(QStringLiteral("Chave TLS ilegível: %1").arg(m_settings.tlsKeyFile));
        m_certificate = certs.first();
        m_key = key;
    }
    if (::pipe2(m_endedPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(QStringLiteral("Não foi possível criar o canal interno do servidor: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_endedNotifier = new QSocketNotifier(m_endedPipe[0], QSocketNotifier::Read, this);
    connect(m_endedNotifier, &QSocketNotifier::activated, this, &AppServer::reapEndedThreads);
    m_listener = new Listener(*this);
    if (!m_listener->listen(QHostAddress(m_settings.listenAddress), m_settings.port))
        throw Exception(QStringLiteral("Não foi possível escutar em %1:%2: %3")
                            .arg(m_settings.listenAddress)
                            .arg(m_settings.port)
                            .arg(m_listener->errorString()));
}

QHostAddress AppServer::Address() const {
    return m_listener ? m_listener->serverAddress() : QHostAddress();
}

quint16 AppServer::Port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void AppServer::Stop() {
    if (m_listener) m_listener->close();
    // Calls waiting for a slot give up; running ones are answered, then each thread ends.
    m_slots.Close();
    for (const auto& [id, t] : m_threads)
        t->RequestStop();
    for (const auto& [id, t] : m_threads)
        delete t;
    m_threads.clear();
    m_open = 0;
    {
        std::lock_guard lock(m_endedMutex);
        m_ended.clear();
    }
}

// A socket of the listening thread's or of a connection thread's, for an accepted descriptor.
QTcpSocket* AppServer::newSocket(qintptr descriptor) const {
    if (m_certificate.isNull()) {
        auto* socket = new QTcpSocket;
        if (socket->setSocketDescriptor(descriptor)) return socket;
        delete socket;
        ::close(int(descriptor));
        return nullptr;
    }
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return nullptr;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->startServerEncryption();
    return socket;
}

void AppServer::accept(qintptr descriptor) {
    if (int(m_threads.size()) >= m_settings.maxConnections) {
        if (QTcpSocket* socket = newSocket(descriptor)) {
            socket->setParent(this);
            refuseConnection(socket);
        }
        return;
    }
    const quint64 id = m_nextConnection++;
    ++m_open;
    m_threads[id] = new ConnectionThread(*this, id, descriptor);
}

void AppServer::threadEnding(quint64 connection) {
    {
        std::lock_guard lock(m_endedMutex);
        m_ended.push_back(connection);
    }
    const char byte = 1;
    while (::write(m_endedPipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

void AppServer::reapEndedThreads() {
    char bytes[256];
    while (::read(m_endedPipe[0], bytes, sizeof bytes) > 0) {
    }
    std::vector<quint64> ended;
    {
        std::lock_guard lock(m_endedMutex);
        ended.swap(m_ended);
    }
    for (const quint64 id : ended) {
        const auto it = m_threads.find(id);
        if (it == m_threads.end()) continue;
        delete it->second;
        m_threads.erase(it);
        --m_open;
    }
}

// Over the cap a connection gets one reply that says why, and is closed.
void AppServer::refuseConnection(QTcpSocket* socket) {
    const QString peer =
        QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    const auto reply = net::ErrorReply(
        QVariant(), net::Busy,
        QStringLiteral("O servidor de aplicação está no limite de %1 conexões; tente de novo mais tarde.")
            .arg(m_settings.maxConnections));
    LogLine(QStringLiteral("conexão de %1 recusada: limite de %2 conexões")
                .arg(peer)
                .arg(m_settings.maxConnections));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kRefusedHoldMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->write(net::EncodeFrame(net::EncodeReply(reply)));
    socket->flush();
    if (qobject_cast<QSslSocket*>(socket) || socket->bytesToWrite() > 0) {
        socket->disconnectFromHost();
        return;
    }
    // Only our side is closed, so a request the client sends meanwhile does not reset the
    // connection before it has read why; what it sends is dropped until it closes.
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
}

namespace {

// Runs the method and turns every way it can fail into a reply. The client never sees an
// engine's text or a server path: those go to the log, under the call's own line.
Reply answer(const MethodDef& method, net::Request& request, CallContext* context, const QString& why,
             QString* logDetail) {
    const QVariant& id = request.id;
    auto late = [&] {
        const MethodError e = DeadlineError(method.name, context->deadlineMs);
        return net::ErrorReply(id, e.Code(), e.Message());
    };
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
        reply.Refs = std::move(result.refs);
        return reply;
    } catch (const MethodError& e) {
        *logDetail = e.Detail();
        return net::ErrorReply(id, e.Code(), e.Message());
    } catch (const EDatabaseError& e) {
        *logDetail = e.Message();
        CallDatabase::SuspectConnection();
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

QByteArray AppServer::RunCall(CallDatabase& database, const QString& peer, const MethodDef& method,
                              net::Request request, const QDeadlineTimer& deadline) {
    lastResortReply(); // made before it may be needed, when memory may have run out
    ++m_callsInProgress;
    QByteArray body;
    try {
        QString detail, why;
        Reply reply;
        if (!m_slots.Acquire(deadline)) {
            const MethodError e = DeadlineError(method.name, m_settings.callDeadlineMs);
            reply = net::ErrorReply(request.id, e.Code(), e.Message());
        } else {
            struct Slot {
                CallSlots& held;
                ~Slot() { held.Release(); }
            } slot{m_slots};
            QSqlDatabase* db = database.Get(&why);
            std::optional<CallContext> context;
            if (db)
                context.emplace(CallContext{*db, m_settings.database, deadline, m_settings.callDeadlineMs});
            reply = answer(method, request, context ? &*context : nullptr, why, &detail);
            database.AfterCall();
        }
        if (!reply.Ok)
            LogLine(QStringLiteral("falha de %1 em %2 (código %3): %4%5")
                        .arg(peer, request.method)
                        .arg(reply.ErrorCode)
                        .arg(reply.ErrorMessage,
                             detail.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(detail)));
        try {
            body = net::EncodeReply(reply);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("resposta de %1 a %2 não codificada: %3")
                        .arg(request.method, peer, QString::fromUtf8(e.what())));
            body = net::EncodeReply(net::ErrorReply(
                request.id, net::InternalError,
                QStringLiteral("Erro interno do servidor de aplicação ao responder a %1.").arg(method.name)));
        }
    } catch (...) {
        body = lastResortReply();
    }
    --m_callsInProgress;
    return body;
}

} // namespace zul::server
