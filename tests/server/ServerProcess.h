#pragma once
// A real zul-appserver process for a test: started from ZUL_BIN_DIR on a free loopback port,
// its port read from the line it prints, stopped (or killed) on demand.

#include "platform/db/Connection.h"
#include "platform/net/TNetConnection.h"

#include <QProcess>
#include <QStringList>
#include <memory>

class ServerProcess {
public:
    // Starts the server with the database's settings and the extra arguments (and, when
    // openFileLimit is set, that limit on its open descriptors); throws std::runtime_error with
    // the server's own output when it does not come up.
    ServerProcess(const zul::db::ConnectionSettings& database, const QStringList& extra = {},
                  int openFileLimit = 0);
    ~ServerProcess();

    quint16 Port() const { return m_port; }
    qint64 Pid() const { return m_process->processId(); }
    void Kill();     // SIGKILL, then waits
    int Terminate(); // SIGTERM, waits, gives the exit code
    QByteArray Stderr();
    // How many of the server's descriptors are open on the file (its database connections).
    int DescriptorsOn(const QString& path) const;

    static QString Binary();
    static QStringList DatabaseArgs(const zul::db::ConnectionSettings& database);
    // A connection to the module of a server on this machine's loopback port, connected.
    static std::unique_ptr<zul::TNetConnection> ConnectTo(quint16 port);

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QByteArray m_stderr;
};
