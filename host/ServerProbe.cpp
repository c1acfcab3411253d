/*
 * Runs one asynchronous check of the server and keeps its result as a state for the user
 * interface. Check opens a fresh socket, sends the token once connected, and Read gathers bytes
 * until a whole reply is there. A decoded reply, a socket error, a malformed frame and the
 * deadline lead to Finish, which drops the socket, sets the state and emits Changed. Nothing here
 * blocks, so it relies on a running Qt event loop.
 */
#include "ServerProbe.h"

#include "platform/net/Frame.h"
#include "platform/net/Message.h"

#include <QTcpSocket>
#include <QtEndian>

namespace zul::host {

ServerProbe::ServerProbe(QString host, quint16 port, QString token, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_port(port)
    , m_token(std::move(token)) {
    m_deadline.setSingleShot(true);
    m_retry.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { Finish(State::NotAnswering); });
    connect(&m_retry, &QTimer::timeout, this, &ServerProbe::Check);
}

ServerProbe::~ServerProbe() {
    if (m_socket) m_socket->abort();
}

void ServerProbe::SetTimeouts(int checkMs, int retryMs) {
    m_checkMs = checkMs;
    m_retryMs = retryMs;
}

void ServerProbe::Check() {
    if (m_state == State::Checking) return;
    // A check asked for by hand replaces the pending retry, which would otherwise start another
    // one later.
    m_retry.stop();
    m_state = State::Checking;
    emit Changed();
    m_buffer.clear();
    m_socket = std::make_unique<QTcpSocket>();
    connect(m_socket.get(), &QTcpSocket::connected, this, [this] {
        // rpc.auth is the cheapest call: answered even when the server asks no token.
        net::Request request;
        request.id = 1;
        request.method = QString::fromLatin1(net::AuthMethod);
        request.params.push_back(m_token);
        m_socket->write(net::EncodeFrame(net::EncodeRequest(request)));
    });
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &ServerProbe::Read);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this] {
        if (m_state == State::Checking) Finish(State::NotAnswering);
    });
    // Started before connecting, so one limit covers both the connection and the wait for the
    // reply.
    m_deadline.start(m_checkMs);
    m_socket->connectToHost(m_host, m_port);
}

void ServerProbe::Read() {
    m_buffer += m_socket->readAll();
    if (m_buffer.size() < net::FrameHeaderBytes) return;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    constexpr quint32 kLargestReply = 64 * 1024; // a reply to rpc.auth is a few bytes
    // Judged on the announced length alone, before waiting for the body: 65536 still passes, 65537
    // ends the check.
    if (length > kLargestReply) {
        Finish(State::NotAnswering);
        return;
    }
    if (m_buffer.size() < qsizetype(net::FrameHeaderBytes + length)) return;
    try {
        net::FrameLimits limits;
        limits.maxFrameBytes = kLargestReply;
        const QByteArray body = m_buffer.mid(net::FrameHeaderBytes, length);
        net::CheckCborItem(body, limits);
        const Reply reply = net::DecodeReply(body, limits);
        Finish(reply.Ok                               ? State::Answering
               : reply.ErrorCode == net::Unauthorized ? State::TokenRefused
                                                      : State::NotAnswering);
    } catch (const Exception&) {
        Finish(State::NotAnswering);
    }
}

void ServerProbe::Finish(State state) {
    m_deadline.stop();
    if (m_socket) {
        // Disconnected first so that abort cannot call back into this object; deleteLater because
        // Finish may be running inside a signal of this very socket.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    m_state = state;
    // A refused token starts no retry; that state stays until Check is called again.
    if (state == State::NotAnswering && m_retryMs > 0) m_retry.start(m_retryMs);
    emit Changed();
}

QString ServerProbe::StateText() const {
    switch (m_state) {
    case State::Unknown:
    case State::Checking:
        return QStringLiteral("verificando…");
    case State::Answering:
        return QStringLiteral("respondendo");
    case State::TokenRefused:
        return QStringLiteral("recusou o token de acesso");
    case State::NotAnswering:
        return QStringLiteral("sem resposta");
    }
    return QString();
}

} // namespace zul::host
