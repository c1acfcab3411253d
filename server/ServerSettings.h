#pragma once
// The application server's settings: an INI file (--config) overridden by the command line.

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

namespace zul::server {

struct ServerSettings {
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = 0; // 0: any free port, printed on standard output
    int workers = 4;
    int callDeadlineMs = 30000;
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

    // Parses arguments (argv[0] included). Throws zul::Exception with a clear message.
    static ServerSettings Parse(const QStringList& arguments);
    // A one-line summary for the start log line; never contains a secret.
    QString Describe() const;
};

} // namespace zul::server
