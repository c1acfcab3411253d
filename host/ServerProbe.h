#pragma once
// Tells whether the application server answers, for the status bar: one connection that
// presents the access token and reads the reply, without blocking the user interface. Checked
// when asked (at start, after a failed call) and again after a pause while it does not answer.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QTcpSocket;

namespace zul::host {

class ServerProbe : public QObject {
    Q_OBJECT
public:
    enum class State { Unknown, Checking, Answering, TokenRefused, NotAnswering };

    ServerProbe(QString host, quint16 port, QString token, QObject* parent = nullptr);
    ~ServerProbe() override;

    // Starts a check unless one is running.
    void Check();
    State GetState() const { return m_state; }
    // The state as the status bar says it ("respondendo", "sem resposta", ...).
    QString StateText() const;

    // How long one check may take, and the pause before the next one while the server does not
    // answer (0: no retry).
    void SetTimeouts(int checkMs, int retryMs);

signals:
    void Changed();

private:
    void Finish(State state);
    void Read();

    QString m_host;
    quint16 m_port;
    QString m_token;
    State m_state = State::Unknown;
    int m_checkMs = 3000;
    int m_retryMs = 15000;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QTimer m_deadline;
    QTimer m_retry;
};

} // namespace zul::host
