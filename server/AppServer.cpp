#include "AppServer.h"

#include "ClientConnection.h"
#include "Log.h"

#include <QFile>
#include <QSslSocket>
#include <QTcpServer>

namespace zul::server {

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
        addPendingConnection(socket);
    }

private:
    AppServer& m_server;
};

AppServer::AppServer(const ServerSettings& settings, const ModuleRegistry& modules, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_modules(modules)
    , m_token(settings.accessToken) {
    m_limits.maxFrameBytes = settings.maxFrameBytes;
}

AppServer::~AppServer() {
    Stop();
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

quint16 AppServer::Port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void AppServer::Stop() {
    if (m_listener) m_listener->close();
    const auto connections = m_connections;
    for (const auto& [id, c] : connections)
        c->Abort();
    m_connections.clear();
    if (m_pool) m_pool->Stop();
}

void AppServer::onNewConnection() {
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        const quint64 id = m_nextConnection++;
        m_connections[id] = new ClientConnection(id, socket, *this);
    }
}

void AppServer::Forget(quint64 connection) {
    m_connections.erase(connection);
}

void AppServer::RunCall(quint64 connection, const MethodDef& method, net::Request request) {
    const QDeadlineTimer deadline(m_settings.callDeadlineMs);
    const QString qualified = request.method;
    const QString peer = m_connections.count(connection) ? m_connections[connection]->Peer() : QString();
    m_pool->Submit([this, connection, &method, request = std::move(request), deadline, qualified,
                    peer](QSqlDatabase* db, const QString& why) mutable {
        net::ReplyMessage reply;
        reply.id = request.id;
        if (deadline.hasExpired()) {
            reply = net::ErrorReply(request.id, net::DeadlineExceeded,
                                    QStringLiteral("%1 não pôde ser atendido dentro do prazo de %2 ms.")
                                        .arg(method.name)
                                        .arg(m_settings.callDeadlineMs));
        } else if (!db) {
            reply = net::ErrorReply(
                request.id, net::InternalError,
                QStringLiteral("Banco de dados indisponível no servidor de aplicação: %1").arg(why));
        } else {
            try {
                CallContext context{*db, m_pool->Settings(), deadline};
                CallResult result = method.handler(context, request.params);
                reply.packet = std::move(result.packet);
                reply.refs = std::move(result.refs);
            } catch (const MethodError& e) {
                reply = net::ErrorReply(request.id, e.Code(), e.Message());
            } catch (const EDatabaseError& e) {
                reply = net::ErrorReply(
                    request.id, net::InternalError,
                    QStringLiteral("Erro de banco de dados em %1: %2").arg(method.name, e.Message()));
            } catch (const Exception& e) {
                reply = net::ErrorReply(request.id, net::InternalError, e.Message());
            } catch (const std::exception& e) {
                reply = net::ErrorReply(
                    request.id, net::InternalError,
                    QStringLiteral("Erro interno em %1: %2").arg(method.name, QString::fromUtf8(e.what())));
            }
        }
        if (!reply.ok)
            LogLine(QStringLiteral("falha de %1 em %2 (código %3): %4")
                        .arg(peer, qualified)
                        .arg(reply.code)
                        .arg(reply.message));
        QByteArray body;
        try {
            body = net::EncodeReply(reply);
        } catch (const Exception& e) {
            body = net::EncodeReply(net::ErrorReply(request.id, net::InternalError, e.Message()));
        }
        QMetaObject::invokeMethod(
            this, [this, connection, body] { deliver(connection, body); }, Qt::QueuedConnection);
    });
}

void AppServer::deliver(quint64 connection, const QByteArray& reply) {
    const auto it = m_connections.find(connection);
    if (it != m_connections.end()) it->second->Finish(reply);
}

} // namespace zul::server
