#include "AppServer.h"

#include "ClientConnection.h"
#include "ConnectionDatabase.h"
#include "Log.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <limits>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zul::server {
namespace {

// How long a refused connection may stay before it is cut.
constexpr int kRefusedHoldMs = 5000;
// How long accepting rests after the process ran out of descriptors (or memory).
constexpr int kAcceptRetryMs = 200;
// Descriptors an open connection holds: its socket, the duplicate for replies, its thread's two
// wake-ups, and its database's (two SQLite files, or one socket to Firebird).
constexpr qint64 kDescriptorsPerConnection = 6;
// Descriptors the process holds apart from its connections (standard streams, the listening
// socket, the event loop's, the log), with room to spare.
constexpr qint64 kDescriptorsAside = 64;

// The soft limit on open descriptors raised to the hard one, as servers do (a desktop session's
// default of 1024 holds only about 170 connections); the limit in force.
qint64 raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(limit.rlim_cur);
}

// One more wake-up on an event descriptor (a stop request, or connections that ended).
void signalEvent(int eventFd) {
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

} // namespace

class AppServer::Listener : public QTcpServer {
public:
    Listener(AppServer& server)
        : QTcpServer(&server)
        , m_server(server) {
        // A failed accept pauses the listener for good (a client that reset before it was taken,
        // or no descriptor left): it is logged and accepting resumes, after a rest when the
        // process is short of resources, so the clients waiting in the backlog are served.
        connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
            LogLine(QStringLiteral("falha ao aceitar uma conexão: %1").arg(errorString()));
            QTimer::singleShot(error == QAbstractSocket::NetworkError ? 0 : kAcceptRetryMs, this, [this] {
                if (isListening()) resumeAccepting();
            });
        });
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_server.accept(descriptor); }

private:
    AppServer& m_server;
};

// One connection's thread: its socket, its connection and its database live and die here. A
// plain thread (joined, so the end of everything it did is seen by whoever joins it) running an
// event loop; the listening thread asks it to stop through an event descriptor of its own.
class AppServer::ConnectionThread {
public:
    ConnectionThread(AppServer& server, quint64 id, qintptr descriptor)
        : m_server(server)
        , m_id(id)
        , m_descriptor(descriptor)
        , m_stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ConnectionThread() {
        if (m_thread.joinable()) m_thread.join();
        if (m_stop >= 0) ::close(m_stop);
    }
    ConnectionThread(const ConnectionThread&) = delete;
    ConnectionThread& operator=(const ConnectionThread&) = delete;

    bool Start() {
        if (m_stop < 0) return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    // From any thread: the connection closes once its call in progress has answered.
    void RequestStop() { signalEvent(m_stop); }

private:
    void run() {
        const QByteArray name = QByteArray("zul-conexao-") + QByteArray::number(m_id);
        ::pthread_setname_np(::pthread_self(), name.left(15).constData());
        {
            QEventLoop loop;
            ConnectionDatabase database(m_server.m_settings.database, QString::fromLatin1(name));
            QSocketNotifier stop(m_stop, QSocketNotifier::Read);
            QObject::connect(&stop, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
            if (std::unique_ptr<QTcpSocket> socket = m_server.makeSocket(m_descriptor)) {
                bool ended = false;
                ClientConnection connection(socket.release(), m_server, database, [&] {
                    ended = true;
                    loop.quit();
                });
                // A quit before exec() would be lost: exec() starts by clearing it.
                if (!ended) loop.exec();
            }
        }
        m_server.connectionEnded(m_id);
    }

    AppServer& m_server;
    const quint64 m_id;
    const qintptr m_descriptor;
    const int m_stop;
    std::thread m_thread;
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

AppServer::~AppServer() {
    Stop();
    delete m_endedNotifier;
    if (m_endedEvent >= 0) ::close(m_endedEvent);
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
    if (m_endedEvent < 0) m_endedEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_endedEvent < 0)
        throw Exception(QStringLiteral("Não foi possível criar o aviso de conexões encerradas: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!m_endedNotifier) {
        m_endedNotifier = new QSocketNotifier(m_endedEvent, QSocketNotifier::Read, this);
        connect(m_endedNotifier, &QSocketNotifier::activated, this, &AppServer::joinEnded);
    }
    if (!m_gate) m_gate = std::make_unique<CallGate>(m_settings.workers);
    // A cap the descriptor limit cannot hold comes down to what it holds, so the connections
    // beyond it are refused clearly instead of failing for want of a descriptor.
    m_maxConnections = m_settings.maxConnections;
    if (const qint64 files = raiseOpenFileLimit();
        files >= 0 && files < m_maxConnections * kDescriptorsPerConnection + kDescriptorsAside) {
        m_maxConnections = int(std::max<qint64>(1, (files - kDescriptorsAside) / kDescriptorsPerConnection));
        LogLine(QStringLiteral("aviso: o limite de %1 descritores abertos comporta %2 conexões; o máximo "
                               "de %3 conexões baixa para %2 (ulimit -n)")
                    .arg(files)
                    .arg(m_maxConnections)
                    .arg(m_settings.maxConnections));
    }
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

// The port really bound: with a configured port of 0 it is the one the system chose. It is 0
// before Listen.
quint16 AppServer::Port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

int AppServer::Connections() const {
    std::lock_guard lock(m_threadsMutex);
    return int(m_running.size());
}

void AppServer::Stop() {
    if (m_listener) m_listener->close();
    if (m_gate) m_gate->Close();
    {
        // A thread in a call leaves its loop when the call has answered.
        std::unique_lock lock(m_threadsMutex);
        for (const auto& [id, t] : m_running)
            t->RequestStop();
        m_noneRunning.wait(lock, [this] { return m_running.empty(); });
    }
    joinEnded();
}

std::unique_ptr<QTcpSocket> AppServer::makeSocket(qintptr descriptor) const {
    if (m_certificate.isNull()) {
        auto socket = std::make_unique<QTcpSocket>();
        if (socket->setSocketDescriptor(descriptor)) return socket;
        ::close(int(descriptor));
        return nullptr;
    }
    auto socket = std::make_unique<QSslSocket>();
    if (!socket->setSocketDescriptor(descriptor)) {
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
    std::unique_lock lock(m_threadsMutex);
    if (int(m_running.size()) >= m_maxConnections) {
        lock.unlock();
        if (std::unique_ptr<QTcpSocket> socket = makeSocket(descriptor)) {
            socket->setParent(m_listener);
            refuseConnection(socket.release());
        }
        return;
    }
    const quint64 id = m_nextConnection++;
    auto thread = std::make_unique<ConnectionThread>(*this, id, descriptor);
    if (!thread->Start()) {
        lock.unlock();
        LogLine(QStringLiteral("conexão recusada: não foi possível criar o aviso de parada: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
        ::close(int(descriptor));
        return;
    }
    m_running.emplace(id, std::move(thread));
}

void AppServer::connectionEnded(quint64 id) {
    {
        std::lock_guard lock(m_threadsMutex);
        const auto it = m_running.find(id);
        m_ended.push_back(std::move(it->second));
        m_running.erase(it);
        if (m_running.empty()) m_noneRunning.notify_all();
    }
    signalEvent(m_endedEvent);
}

void AppServer::joinEnded() {
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_endedEvent, &count, sizeof count);
    std::vector<std::unique_ptr<ConnectionThread>> ended;
    {
        std::lock_guard lock(m_threadsMutex);
        ended.swap(m_ended);
    }
    ended.clear(); // each joined as it is freed
}

// Over the cap a connection gets one reply that says why, and is closed.
void AppServer::refuseConnection(QTcpSocket* socket) {
    const QString peer =
        QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    const auto reply = net::ErrorReply(
        QVariant(), net::Busy,
        QStringLiteral("O servidor de aplicação está no limite de %1 conexões; tente de novo mais tarde.")
            .arg(m_maxConnections));
    LogLine(QStringLiteral("conexão de %1 recusada: limite de %2 conexões").arg(peer).arg(m_maxConnections));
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
             QString* logDetail, std::optional<PacketEncoder>* encoded) {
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
        *encoded = std::move(result.encoded);
        reply.Refs = std::move(result.refs);
        return reply;
    } catch (const MethodError& e) {
        *logDetail = e.Detail();
        return net::ErrorReply(id, e.Code(), e.Message());
    } catch (const EDatabaseError& e) {
        *logDetail = e.Message();
        ConnectionDatabase::SuspectConnection();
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

QByteArray AppServer::RunCall(const QString& peer, const MethodDef& method, net::Request& request,
                              ConnectionDatabase& database) {
    const QDeadlineTimer deadline(m_settings.callDeadlineMs);
    struct Counted {
        std::atomic<int>& n;
        explicit Counted(std::atomic<int>& count)
            : n(count) {
            ++n;
        }
        ~Counted() { --n; }
    } counted(m_callsInProgress);
    lastResortReply();
    QByteArray body;
    // Kept until the reply is encoded: the packet's values are written from it.
    Reply reply;
    std::optional<PacketEncoder> encoded;
    try {
        QString detail;
        switch (m_gate->Enter(deadline)) {
        case CallGate::Turn::Given: {
            CallTurn turn(*m_gate);
            QString why;
            QSqlDatabase* db = database.Open(&why);
            std::optional<CallContext> context;
            if (db)
                context.emplace(CallContext{*db, database.Settings(), deadline, m_settings.callDeadlineMs});
            reply = answer(method, request, context ? &*context : nullptr, why, &detail, &encoded);
            database.AfterCall();
            break;
        }
        case CallGate::Turn::Late: {
            const MethodError e = DeadlineError(method.name, m_settings.callDeadlineMs);
            reply = net::ErrorReply(request.id, e.Code(), e.Message());
            break;
        }
        case CallGate::Turn::Closed:
            reply =
                net::ErrorReply(request.id, net::Busy,
                                QStringLiteral("O servidor de aplicação está parando; %1 não foi executado.")
                                    .arg(method.name));
            break;
        }
        if (!reply.Ok)
            LogLine(QStringLiteral("falha de %1 em %2 (código %3): %4%5")
                        .arg(peer, request.method)
                        .arg(reply.ErrorCode)
                        .arg(reply.ErrorMessage,
                             detail.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(detail)));
        try {
            body = encoded ? net::EncodeReply(reply, *encoded) : net::EncodeReply(reply);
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
    return net::EncodeFrame(body);
}

} // namespace zul::server
