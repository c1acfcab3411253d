#pragma once
// The application server's settings: an INI file (--config) overridden by the command line.

#include "platform/db/Connection.h"
#include "platform/net/ServerPort.h"

#include <QString>
#include <QStringList>

namespace zul::server {

struct ServerSettings {
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = net::DefaultServerPort; // 0: any free port; the port is printed on standard output
    int workers = 4;                       // calls that run at once
    // The desktops give a call clientDeadlineMs (TNetConnection's default); the server gives it
    // less, so that it never commits a call its client has already reported as failed.
    int clientDeadlineMs = 30000;
    int callDeadlineMs = 25000;
    int maxConnections = 500;
    qint64 maxFrameBytes = 32 * 1024 * 1024;
    QString tlsCertificateFile;
    QString tlsKeyFile;
    QString accessToken; // read from tokenEnv or tokenFile; never logged
    QString tokenSource; // where it came from, for the start line
    db::ConnectionSettings database;
    bool initDb = false;
    int seedDemo = -1; // clients to seed; -1: no seeding
    bool help = false;
    QString helpText;

    // The longest call deadline the server accepts for a client deadline: a sixth less.
    static int LongestDeadlineMs(int clientDeadlineMs) { return clientDeadlineMs - clientDeadlineMs / 6; }

    // Parses arguments (argv[0] included). Throws zul::Exception with a clear message.
    static ServerSettings Parse(const QStringList& arguments);
    // A one-line summary for the start log line; never contains a secret.
    QString Describe() const;
};

} // namespace zul::server
