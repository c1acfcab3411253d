/*
 * Runs the server binary as a child process and keeps hold of it until a test is done with it. The
 * constructor builds the arguments, starts the child and blocks until its standard output names
 * the endpoint; the port taken from there is what callers connect to. Standard error is drained
 * into a buffer on request, so a second read returns the earlier text as well. The destructor
 * kills a child that is still running.
 */
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>

QString ServerProcess::Binary() {
    const QByteArray dir = qgetenv("ZUL_BIN_DIR");
    return (dir.isEmpty() ? QStringLiteral(ZUL_BIN_DIR) : QString::fromLocal8Bit(dir)) +
           QStringLiteral("/zul-appserver");
}

QStringList ServerProcess::DatabaseArgs(const zul::db::ConnectionSettings& d) {
    QStringList a{QStringLiteral("--db-driver"), d.driver, QStringLiteral("--database"), d.database};
    if (!d.user.isEmpty()) a << QStringLiteral("--db-user") << d.user;
    if (!d.passwordFile.isEmpty()) a << QStringLiteral("--db-password-file") << d.passwordFile;
    if (!d.passwordEnv.isEmpty()) a << QStringLiteral("--db-password-env") << d.passwordEnv;
    return a;
}

ServerProcess::ServerProcess(const zul::db::ConnectionSettings& database, const QStringList& extra,
                             int openFileLimit)
    : m_process(std::make_unique<QProcess>()) {
    QStringList args = DatabaseArgs(database);
    // Port 0 lets the system pick a free port, so servers can run side by side. A --port in extra
    // is kept instead, for a restart on a known port.
    if (!extra.contains(QStringLiteral("--port"))) args << QStringLiteral("--port") << QStringLiteral("0");
    args << extra;
    // A test that dies must not leave its server running.
    m_process->setChildProcessModifier([openFileLimit] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Runs in the child before the server binary replaces it, so the test's own limit is
        // untouched. Soft and hard limit are equal, so an unprivileged server cannot raise it
        // again.
        if (openFileLimit > 0) {
            const rlimit limit{rlim_t(openFileLimit), rlim_t(openFileLimit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    m_process->start(Binary(), args);
    if (!m_process->waitForStarted(30000))
        throw std::runtime_error("zul-appserver did not start: " + m_process->errorString().toStdString());
    QByteArray out;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        out += m_process->readAllStandardOutput();
        const qsizetype at = out.indexOf("listening ");
        const qsizetype end = at >= 0 ? out.indexOf('\n', at) : -1;
        if (end > 0) {
            const QByteArray endpoint = out.mid(at + 10, end - at - 10).trimmed();
            m_port = quint16(endpoint.mid(endpoint.lastIndexOf(':') + 1).toUInt());
            return;
        }
        if (m_process->state() == QProcess::NotRunning) break;
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    m_process->waitForFinished(1000);
    throw std::runtime_error("zul-appserver did not listen: " +
                             m_process->readAllStandardError().toStdString());
}

ServerProcess::~ServerProcess() {
    if (m_process->state() != QProcess::NotRunning) Kill();
}

void ServerProcess::Kill() {
    m_process->kill();
    m_process->waitForFinished(30000);
}

int ServerProcess::Terminate() {
    m_process->terminate();
    m_process->waitForFinished(30000);
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QByteArray ServerProcess::Stderr() {
    m_stderr += m_process->readAllStandardError();
    return m_stderr;
}

std::unique_ptr<zul::TNetConnection> ServerProcess::ConnectTo(quint16 port) {
    auto c = std::make_unique<zul::TNetConnection>();
    c->SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
    c->SetHost(QStringLiteral("127.0.0.1"));
    c->SetPort(port);
    c->SetConnected(true);
    return c;
}

int ServerProcess::DescriptorsOn(const QString& path) const {
    // The links under /proc name resolved paths, so the path is resolved before comparing.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    int n = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/%1/fd").arg(Pid())).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == canonical) ++n;
    return n;
}
