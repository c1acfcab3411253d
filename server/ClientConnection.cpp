/*
 * Serves one client over its socket: processInput cuts whole frames from the input and gives each
 * to handleFrame, which answers the authentication and status methods itself and passes other
 * valid calls to AppServer::RunCall. One request is finished before the next is read, so replies
 * leave in request order. m_busy, m_closing and m_closeAfterWrite each stop that loop. Once the
 * client has closed its side, replies go through m_unsent and the duplicate descriptor, and
 * closeWhenDone ends the connection when they are out.
 */
#include "ClientConnection.h"

#include "AppServer.h"
#include "Log.h"
#include "platform/net/Frame.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace zul::server {
namespace {

// Room in the read buffer beyond one largest frame and its header. The constructor caps it at the
// frame limit, so a limit of 4096 gets 4096 bytes of slack, not 65536.
constexpr qint64 kReadSlackBytes = 65536;

// What rpc.status answers: one row of counters.
DataPacket statusPacket(int calls, int connections) {
    DataPacket p({{QStringLiteral("CHAMADAS"), FieldType::Integer, 0},
                  {QStringLiteral("CONEXOES"), FieldType::Integer, 0}});
    p.AppendRow({qint64(calls), qint64(connections)});
    return p;
}

} // namespace

// When the server requires no token the connection counts as authenticated from the start, so
// limits() already gives the full limits as the read buffer is sized.
ClientConnection::ClientConnection(QTcpSocket* socket, AppServer& server, ConnectionDatabase& database,
                                   std::function<void()> ended)
    : m_socket(socket)
    , m_server(server)
    , m_database(database)
    , m_ended(std::move(ended))
    , m_peer(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
    , m_authenticated(!server.Token().Required()) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Bounded buffering: a client that floods while its call runs is held back by TCP itself.
    socket->setReadBufferSize(limits().maxFrameBytes + net::FrameHeaderBytes +
                              std::min(kReadSlackBytes, limits().maxFrameBytes));
    // Bytes written past a QSslSocket would leave unencrypted, so TLS keeps m_spare at -1.
    // inputEnded then ends at once, since no reply could follow.
    if (!qobject_cast<QSslSocket*>(socket)) {
        m_spare = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    }
    m_partialFrame.setSingleShot(true);
    m_partialFrame.setInterval(m_server.CallDeadlineMs());
    connect(&m_partialFrame, &QTimer::timeout, this, [this] {
        LogLine(QStringLiteral("conexão %1 fechada: mensagem incompleta por mais de %2 ms")
                    .arg(m_peer)
                    .arg(m_server.CallDeadlineMs()));
        abort();
    });
    connect(socket, &QTcpSocket::readyRead, this, &ClientConnection::processInput);
    connect(socket, &QTcpSocket::disconnected, this, &ClientConnection::inputEnded);
    // Bytes that arrived before readyRead was connected raise no new signal, so they are read
    // here.
    processInput();
}

ClientConnection::~ClientConnection() {
    // The notifier watches m_spare, so it goes before the descriptor is closed.
    delete m_writable;
    if (m_spare >= 0) ::close(m_spare);
}

void ClientConnection::end() {
    m_closing = true;
    // Emptying m_ended before the call makes a repeated end() harmless: abort() reaches it through
    // the disconnected signal and again directly.
    if (m_ended) std::exchange(m_ended, nullptr)();
}

const net::FrameLimits& ClientConnection::limits() const {
    return m_authenticated ? m_server.Limits() : m_server.UnauthenticatedLimits();
}

void ClientConnection::abort() {
    // Closing first: the disconnected signal the socket's abort() emits must not start the end-of-input
    // path.
    m_closing = true;
    m_socket->abort();
    m_partialFrame.stop();
    end();
}

// End of input: the client closed its side (or the connection broke). The calls already read
// still run, and their replies are written before the connection closes.
void ClientConnection::inputEnded() {
    if (m_closing || m_spare < 0) {
        end();
        return;
    }
    m_inputEnded = true;
    m_partialFrame.stop();
    // m_inputEnded is already set, so replies to the frames still buffered take the m_spare path
    // in write().
    processInput();
    closeWhenDone();
}

void ClientConnection::write(const QByteArray& frame) {
    if (!m_inputEnded) {
        net::WriteFrame(*m_socket, m_spare, frame); // now, not on the next turn of the event loop
        return;
    }
    if (m_peerGone) return;
    // Appended behind what is still unsent, so a reply cannot overtake an earlier one.
    m_unsent += frame;
    flushAfterEnd();
}

// Sends what the descriptor takes now and keeps the rest: if 4 of 10 bytes go out, 6 stay in
// m_unsent for the notifier.
void ClientConnection::flushAfterEnd() {
    errno = 0; // a send that takes nothing without an error counts as a client gone
    m_unsent.remove(0, net::SendNow(m_spare, m_unsent));
    if (!m_unsent.isEmpty()) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!m_writable) {
                m_writable = new QSocketNotifier(m_spare, QSocketNotifier::Write, this);
                // inputEnded has long returned by then, so the callback itself must check whether
                // this was the last reply.
                connect(m_writable, &QSocketNotifier::activated, this, [this] {
                    flushAfterEnd();
                    closeWhenDone();
                });
            }
            m_writable->setEnabled(true);
            return;
        }
        // The client is gone altogether: what it is owed cannot reach it.
        m_unsent.clear();
        m_peerGone = true;
    }
    // A write notifier keeps firing while the descriptor has room, so with nothing to send it
    // would spin the event loop.
    if (m_writable) m_writable->setEnabled(false);
}

void ClientConnection::closeWhenDone() {
    if (!m_inputEnded || m_busy || !m_unsent.isEmpty()) return;
    if (m_writable) m_writable->setEnabled(false);
    end();
}

void ClientConnection::send(const Reply& reply) {
    write(net::EncodeFrame(net::EncodeReply(reply)));
}

void ClientConnection::sendAndClose(const Reply& reply) {
    send(reply);
    m_partialFrame.stop();
    // The socket can no longer carry the close here: the flag stops further frames, and
    // closeWhenDone ends the connection once m_unsent is empty.
    if (m_inputEnded) {
        m_closeAfterWrite = true;
        return;
    }
    m_closing = true;
    m_socket->disconnectFromHost(); // after the reply has been written
}

void ClientConnection::fail(const Reply& reply, const QString& what) {
    LogLine(QStringLiteral("falha de %1 em %2 (código %3): %4")
                .arg(m_peer, what)
                .arg(reply.ErrorCode)
                .arg(reply.ErrorMessage));
}

void ClientConnection::processInput() {
    // An event that gets here during a call returns at once; the loop already running takes the
    // next frame afterwards. limits() is asked anew each round because the last frame may have
    // authenticated the client.
    while (!m_busy && !m_closing && !m_closeAfterWrite) {
        std::optional<QByteArray> body;
        try {
            body = net::TryReadFrame(*m_socket, limits());
        } catch (const EParseError& e) {
            // The stream cannot be resynchronised: answer once and close.
            const auto reply = net::ErrorReply(QVariant(), net::ParseError, e.Message());
            fail(reply, QStringLiteral("mensagem"));
            sendAndClose(reply);
            return;
        }
        if (!body) {
            // After the end of input a partial frame can never complete: it is dropped.
            if (m_socket->bytesAvailable() > 0 && !m_inputEnded) {
                // Not restarted by further bytes: with a 25000 ms deadline, a frame begun at 0 and
                // continued at 20000 still has to be whole by 25000.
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

// Errors confined to one request are answered and the connection goes on; a failed or missing
// authentication closes it.
void ClientConnection::handleFrame(const QByteArray& body) {
    const auto& limits = this->limits();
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
        // BadRequest carries the request's id, so the client can match the answer; the plain parse
        // error below has none to give.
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

    // Comes before the m_authenticated check, or no client could ever present its token. A wrong
    // token closes even a connection that was already authenticated.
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
        if (!m_authenticated) {
            m_authenticated = true;
            // The limit has just grown, and a frame larger than the old buffer could never arrive
            // whole.
            m_socket->setReadBufferSize(m_server.Limits().maxFrameBytes + net::FrameHeaderBytes +
                                        kReadSlackBytes);
        }
        send(net::OkReply(request.id));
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
    if (request.method == QLatin1String(net::StatusMethod)) {
        Reply reply = net::OkReply(request.id);
        reply.Packet = statusPacket(m_server.CallsInProgress(), m_server.Connections());
        send(reply);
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
        // Works on request.params in place, so RunCall gets the normalised arguments.
        CheckArgs(*method, request.params);
    } catch (const MethodError& e) {
        const auto reply = net::ErrorReply(request.id, e.Code(), e.Message());
        fail(reply, request.method);
        send(reply);
        return;
    }
    m_busy = true;
    const QByteArray frame = m_server.RunCall(m_peer, *method, request, m_database);
    // Cleared before the write, because closeWhenDone does not end the connection while a call is
    // marked as running.
    m_busy = false;
    write(frame);
}

} // namespace zul::server
