#pragma once
// One client's connection on the server, on a thread of its own: frames in, one call at a time,
// run right there, replies out in order.

#include "platform/net/Message.h"

#include <QObject>
#include <QTimer>
#include <functional>

class QTcpSocket;
class QSocketNotifier;

namespace zul::server {

class AppServer;
class ConnectionDatabase;

class ClientConnection : public QObject {
    Q_OBJECT
public:
    // Takes the socket. ended is called once, when the connection is over and its thread may stop.
    ClientConnection(QTcpSocket* socket, AppServer& server, ConnectionDatabase& database,
                     std::function<void()> ended);
    ~ClientConnection() override;

private:
    const net::FrameLimits& limits() const;
    void abort();
    void end();
    void processInput();
    void handleFrame(const QByteArray& body);
    void send(const Reply& reply);
    void sendAndClose(const Reply& reply);
    void fail(const Reply& reply, const QString& what);
    void write(const QByteArray& frame);
    void inputEnded();
    void flushAfterEnd();
    void closeWhenDone();

    QTcpSocket* m_socket;
    AppServer& m_server;
    ConnectionDatabase& m_database;
    std::function<void()> m_ended;
    QString m_peer;
    bool m_busy = false;
    bool m_closing = false;
    bool m_authenticated = false;
    QTimer m_partialFrame; // a started frame must complete within the call deadline
    // Plain TCP only: a duplicate of the socket's descriptor. Replies go out through it at once,
    // and after the client half-closes (when the socket object has given up its descriptor) the
    // replies of the calls already read still do.
    int m_spare = -1;
    bool m_inputEnded = false;
    bool m_closeAfterWrite = false;
    bool m_peerGone = false;
    QByteArray m_unsent;
    QSocketNotifier* m_writable = nullptr;
};

} // namespace zul::server
