#pragma once
// The host's settings: an optional INI file (--config) overridden by the command line.

#include "platform/db/Connection.h"
#include "platform/net/ServerPort.h"

#include <QString>
#include <QStringList>

namespace zul::host {

// INI layout (every key optional):
//   [session]  branch=0001
//   [server]   host=127.0.0.1  port=24000  tokenEnv=VARIABLE | tokenFile=FILE
//   [modules]  dir=/path/to/modules   open=ZUL02400
//   [database] the connection keys of zul::db::ConnectionSettings
// Command line: --config FILE, --branch CODE, --server-host HOST, --server-port PORT,
// --server-token-env VAR, --server-token-file FILE, --module-dir DIR, --open CODE, --screenshot FILE, and for
// the database --database, --db-driver,
// --db-user, --db-password-env VAR, --db-password-file FILE, --db-dialect, --db-busy-timeout-ms MS
// (the application server's names).
// Options take their value as the next argument or after "=".
struct HostSettings {
    QString configFile;
    QString branch; // empty: the user chooses one at start
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = zul::net::DefaultServerPort;
    QString serverTokenEnv; // where the application server's access token is read from
    QString serverTokenFile;
    QString serverToken;    // read at parse time; never logged or shown
    QString moduleDir;      // empty: the host's own folder
    QString openAtStart;    // screen code to open once the window is up
    QString screenshotFile; // save a picture of the window and quit
    bool help = false;      // --help: print Usage() and stop
    bool version = false;   // --version: print Version() and stop
    zul::db::ConnectionSettings database;

    // Parses the arguments after the program name. Throws zul::Exception with a clear
    // Portuguese message on an unknown option, a missing or malformed value, an unreadable
    // configuration file or database settings that cannot describe a connection.
    static HostSettings FromArguments(const QStringList& arguments);

    // One line per setting, for logs: the database through its secret-free description.
    QString Describe() const;

    static QString Usage();
    static QString Version();
};

} // namespace zul::host
