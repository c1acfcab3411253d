#pragma once
// One client's connection on the server: frames in, one call at a time, replies out in order.
// An idle connection holds only its socket.

#include "platform/net/Message.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

class QTcpSocket;
class QSocketNotifier;

namespace zul::server {

class AppServer;

// A duplicate of a plain connection's descriptor, shared by the connection and its call in
// flight: the worker that ran the call writes the reply straight to it, so the client has its
// answer without waiting for the listening thread to wake. Closed when the last holder lets go.
struct ReplyLine {
    explicit ReplyLine(int descriptor)
        : fd(descriptor) {}
    ~ReplyLine();
    ReplyLine(const ReplyLine&) = delete;
    ReplyLine& operator=(const ReplyLine&) = delete;

    const int fd;
    std::atomic<bool> open{true}; // false once the connection is aborted: nothing more goes out
};

class ClientConnection : public QObject {
    Q_OBJECT
public:
    ClientConnection(quint64 id, QTcpSocket* socket, AppServer& server);
    ~ClientConnection() override;

    quint64 Id() const { return m_id; }
    QString Peer() const { return m_peer; }
    // The rest of the reply frame of the call in flight (empty when its worker sent it all);
    // reading resumes after it.
    void Finish(const QByteArray& unsentFrame);
    void Abort();

private:
    const net::FrameLimits& limits() const;
    int spare() const { return m_line ? m_line->fd : -1; } // the duplicate descriptor, or -1
    void processInput();
    void handleFrame(const QByteArray& body);
    void send(const Reply& reply);
    void sendAndClose(const Reply& reply);
    void fail(const Reply& reply, const QString& what);
    void write(const QByteArray& frame);
    void inputEnded();
    void flushAfterEnd();
    void closeWhenDone();

    quint64 m_id;
    QTcpSocket* m_socket;
    AppServer& m_server;
    QString m_peer;
    bool m_busy = false;
    bool m_closing = false;
    bool m_authenticated = false;
    QTimer m_partialFrame; // a started frame must complete within the call deadline
    // Plain TCP only. After the client half-closes, the socket object has given up its
    // descriptor; the replies of the calls already read go out through this duplicate of it.
    std::shared_ptr<ReplyLine> m_line;
    bool m_inputEnded = false;
    bool m_closeAfterWrite = false;
    bool m_peerGone = false;
    QByteArray m_unsent;
    QSocketNotifier* m_writable = nullptr;
};

} // namespace zul::server
