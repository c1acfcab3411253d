// A screen's server connection against the real zul-appserver: it takes the host session's access
// token and TLS settings at connect unless it was given its own.
#include "ScratchDatabase.h"
#include "ServerProcess.h"
#include "platform/core/Errors.h"
#include "platform/net/TNetConnection.h"
#include "platform/session/Session.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace zul;
using zul::schema::ScratchDatabase;

namespace {

// The one token the server accepts: the test writes it to the server's token file, and the rows
// hand it to the session or to the connection.
constexpr const char* kToken = "s3cret-token-77";

// A connection set up the way the screens do: the server's address from the session at connect.
std::unique_ptr<TNetConnection> screenConnection() {
    auto c = std::make_unique<TNetConnection>();
    c->setObjectName(QStringLiteral("netClienteServ"));
    c->SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
    c->SetCallDeadlineMs(10000);
    // Reads the address when the connection opens, not when the object is made, so a later change
    // in the session takes effect at the next connect.
    c->BeforeConnect = [](TNetConnection& conn) {
        conn.SetHost(session::WebURL());
        conn.SetPort(quint16(session::WebPort()));
    };
    return c;
}

// Folds a reply that is not Ok and a raised EServerError into the same "refused", so the rows need
// not know which way the refusal arrives. Other exceptions pass through and fail the test.
QString outcome(TNetConnection& c) {
    try {
        const Reply r = c.Call(QStringLiteral("GetTipoCardServ"), {"0001"});
        return r.Ok ? QStringLiteral("ok") : QStringLiteral("refused");
    } catch (const EServerError&) {
        return QStringLiteral("refused");
    }
}

} // namespace

// The database is made once for all rows, while every row starts a server process of its own with
// the options it needs.
class tst_SessionConnection : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchDatabase> m_database;
    // Lives as long as the test object, so the certificate made for one row is still there for the
    // next.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { m_database = std::make_unique<ScratchDatabase>(ScratchDatabase::Engine::Sqlite); }
    // The session is a single shared object. Without this reset after each row, a token or TLS
    // setting would carry over into the next one.
    void cleanup() { session::Session::Instance().Reset(); }

    // ownSet is separate from own because an empty token that was set differs from none set: the
    // last row is refused although the session holds the right token.
    void takesTheSessionTokenUnlessGivenOne_data() {
        QTest::addColumn<QString>("sessionToken");
        QTest::addColumn<bool>("ownSet");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("expected");
        QTest::newRow("session's token") << kToken << false << ""
                                         << "ok";
        QTest::newRow("session without a token") << "" << false << ""
                                                 << "refused";
        QTest::newRow("session's wrong token") << "wrong" << false << ""
                                               << "refused";
        QTest::newRow("own token over the session's wrong one") << "wrong" << true << kToken << "ok";
        QTest::newRow("own empty token over the session's") << kToken << true << ""
                                                            << "refused";
    }
    void takesTheSessionTokenUnlessGivenOne() {
        QFETCH(QString, sessionToken);
        QFETCH(bool, ownSet);
        QFETCH(QString, own);
        QFETCH(QString, expected);
        QFile f(m_dir.filePath(QStringLiteral("token")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file ends in a newline that is not part of the token; the "ok" rows send kToken
        // without it.
        f.write(QByteArray(kToken) + '\n');
        f.close();
        ServerProcess server(m_database->Settings(), {QStringLiteral("--token-file"), f.fileName()});
        auto& s = session::Session::Instance();
        s.SetServer(QStringLiteral("127.0.0.1"), server.Port());
        s.SetAccessToken(sessionToken);
        auto c = screenConnection();
        if (ownSet) c->SetAccessToken(own);
        QCOMPARE(outcome(*c), expected);
        // A token the session gets later is taken at the next connect.
        if (!ownSet && sessionToken != QLatin1String(kToken)) {
            // The token is taken at connect, so the connection has to be closed before the new one
            // can count.
            c->Disconnect();
            s.SetAccessToken(QString::fromLatin1(kToken));
            QCOMPARE(outcome(*c), QStringLiteral("ok"));
        }
        QCOMPARE(server.Terminate(), 0);
    }

    void takesTheSessionTls_data() {
        QTest::addColumn<bool>("sessionTls");
        QTest::addColumn<QString>("expected");
        QTest::newRow("session with TLS") << true << "ok";
        QTest::newRow("session without TLS (the default)") << false << "refused";
    }
    void takesTheSessionTls() {
        QFETCH(bool, sessionTls);
        QFETCH(QString, expected);
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem")),
                      key = m_dir.filePath(QStringLiteral("key.pem"));
        // Made by the first row and reused by the second, as generating an RSA key takes time.
        if (!QFile::exists(cert)) {
            QProcess openssl;
            // Self-signed, so the certificate can also serve as the one the client trusts. -nodes
            // leaves the key without a passphrase, and the subjectAltName has to match the host
            // name used below.
            openssl.start(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                           "-days", "2", "-subj", "/CN=localhost", "-addext",
                           "subjectAltName=DNS:localhost"});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                QSKIP("openssl is not available to make a certificate");
        }
        ServerProcess server(m_database->Settings(),
                             {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        auto& s = session::Session::Instance();
        QVERIFY(!s.ServerTls().enabled);
        s.SetServer(QStringLiteral("localhost"), server.Port());
        if (sessionTls) s.SetServerTls({true, cert, QStringLiteral("localhost")});
        auto c = screenConnection();
        // Replaces the 10000 set by screenConnection, to shorten the wait when a client without
        // TLS gets no usable answer.
        c->SetCallDeadlineMs(3000);
        QCOMPARE(outcome(*c), expected);
        QCOMPARE(server.Terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_SessionConnection)
#include "tst_sessionconnection.moc"
