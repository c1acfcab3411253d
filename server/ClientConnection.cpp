#include "ClientConnection.h"

#include "AppServer.h"
#include "Log.h"
#include "platform/net/Frame.h"

#include <QTcpSocket>

namespace zul::server {

ClientConnection::ClientConnection(quint64 id, QTcpSocket* socket, AppServer& server)
    : QObject(&server)
    , m_id(id)
    , m_socket(socket)
    , m_server(server)
    , m_peer(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
    , m_authenticated(!server.Token().Required()) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Bounded buffering: a client that floods while its call runs is held back by TCP itself.
    socket->setReadBufferSize(m_server.Limits().maxFrameBytes + net::FrameHeaderBytes + 65536);
    m_partialFrame.setSingleShot(true);
    m_partialFrame.setInterval(m_server.CallDeadlineMs());
    connect(&m_partialFrame, &QTimer::timeout, this, [this] {
        LogLine(QStringLiteral("conexão %1 fechada: mensagem incompleta por mais de %2 ms")
                    .arg(m_peer)
                    .arg(m_server.CallDeadlineMs()));
        Abort();
    });
    connect(socket, &QTcpSocket::readyRead, this, &ClientConnection::processInput);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_closing = true;
        m_server.Forget(m_id);
        deleteLater();
    });
    processInput();
}

void ClientConnection::Abort() {
    m_closing = true;
    m_socket->abort();
    // abort() emits disconnected only from the connected state.
    m_server.Forget(m_id);
    deleteLater();
}

void ClientConnection::Finish(const QByteArray& reply) {
    m_busy = false;
    if (m_closing) return;
    m_socket->write(net::EncodeFrame(reply));
    m_socket->flush(); // now, not on the next turn of the event loop
    processInput();
}

void ClientConnection::send(const net::ReplyMessage& reply) {
    m_socket->write(net::EncodeFrame(net::EncodeReply(reply)));
    m_socket->flush();
}

void ClientConnection::sendAndClose(const net::ReplyMessage& reply) {
    send(reply);
    m_closing = true;
    m_partialFrame.stop();
    m_socket->disconnectFromHost(); // after the reply has been written
}

void ClientConnection::fail(const net::ReplyMessage& reply, const QString& what) {
    LogLine(QStringLiteral("falha de %1 em %2 (código %3): %4")
                .arg(m_peer, what)
                .arg(reply.code)
                .arg(reply.message));
}

void ClientConnection::processInput() {
    while (!m_busy && !m_closing) {
        std::optional<QByteArray> body;
        try {
            body = net::TryReadFrame(*m_socket, m_server.Limits());
        } catch (const EParseError& e) {
            // The stream cannot be resynchronised: answer once and close.
            const auto reply = net::ErrorReply(QVariant(), net::ParseError, e.Message());
            fail(reply, QStringLiteral("mensagem"));
            sendAndClose(reply);
            return;
        }
        if (!body) {
            if (m_socket->bytesAvailable() > 0) {
                if (!m_partialFrame.isActive()) m_partialFrame.start();
            } else {
                m_partialFrame.stop();
            }
            return;
        }
        m_partialFrame.stop();
        handleFrame(*body);
    }
}

void ClientConnection::handleFrame(const QByteArray& body) {
    const auto& limits = m_server.Limits();
    try {
        net::CheckCborItem(body, limits);
    } catch (const EParseError& e) {
        // The frame itself was whole, so the next one can still be read.
        const auto reply = net::ErrorReply(QVariant(), net::ParseError, e.Message());
        fail(reply, QStringLiteral("mensagem"));
        send(reply);
        return;
    }
    net::Request request;
    try {
        request = net::DecodeRequest(body, limits);
    } catch (const net::BadRequest& e) {
        const auto reply = net::ErrorReply(e.Id(), e.Code(), e.Message());
        fail(reply, QStringLiteral("requisição"));
        send(reply);
        return;
    } catch (const EParseError& e) {
        const auto reply = net::ErrorReply(QVariant(), net::InvalidRequest, e.Message());
        fail(reply, QStringLiteral("requisição"));
        send(reply);
        return;
    }

    if (request.method == QLatin1String(net::AuthMethod)) {
        const bool ok = request.params.size() == 1 &&
                        request.params[0].metaType().id() == QMetaType::QString &&
                        m_server.Token().Matches(request.params[0].toString());
        if (!ok) {
            const auto reply = net::ErrorReply(
                request.id, net::Unauthorized,
                QStringLiteral("Acesso negado ao servidor de aplicação: token de acesso inválido."));
            fail(reply, QStringLiteral("autenticação"));
            sendAndClose(reply);
            return;
        }
        m_authenticated = true;
        net::ReplyMessage reply;
        reply.id = request.id;
        send(reply);
        return;
    }
    if (!m_authenticated) {
        const auto reply = net::ErrorReply(
            request.id, net::Unauthorized,
            QStringLiteral(
                "Acesso negado ao servidor de aplicação: a conexão não apresentou o token de acesso."));
        fail(reply, request.method.left(80));
        sendAndClose(reply);
        return;
    }

    QString why;
    const MethodDef* method = m_server.Modules().Resolve(request.method, &why);
    if (!method) {
        const auto reply = net::ErrorReply(request.id, net::MethodNotFound, why);
        fail(reply, request.method.left(80));
        send(reply);
        return;
    }
    try {
        CheckArgs(*method, request.params);
    } catch (const MethodError& e) {
        const auto reply = net::ErrorReply(request.id, e.Code(), e.Message());
        fail(reply, request.method);
        send(reply);
        return;
    }
    m_busy = true;
    m_server.RunCall(m_id, *method, std::move(request));
}

} // namespace zul::server
