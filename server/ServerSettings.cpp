/*
 * Builds the server's settings from the command line, an optional INI file and the secrets these
 * point to, and throws an Exception with a message for the user at the first thing it cannot
 * accept. Parse declares the options, parses the arguments, then looks each setting up through one
 * helper that prefers the option to the INI key. The order matters for the times: the client
 * deadline bounds the call deadline, which in turn is the default lock wait of the database.
 * Nothing is opened or served here; the caller acts on the result.
 */
#include "ServerSettings.h"

#include "platform/core/Errors.h"
#include "platform/core/IniKeys.h"
#include "platform/core/Secret.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

namespace zul::server {
namespace {

// Number of clients when --seed-demo comes without a count. The option's help text spells the same
// number out, so the two change together.
constexpr int kDefaultSeedClients = 200;

[[noreturn]] void fail(const QString& message) {
    throw Exception(message);
}

// Reads the number in 64 bits and checks the range before narrowing: 4294967376 is refused as a
// port instead of wrapping to 80. min and max must themselves fit in an int. Surrounding blanks
// are accepted, an empty text is not.
int toInt(const QString& text, const QString& name, qint64 min, qint64 max) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max)
        fail(QStringLiteral("Valor inválido para %1: \"%2\" (esperado um inteiro de %3 a %4).")
                 .arg(name, text.left(40))
                 .arg(min)
                 .arg(max));
    return int(v);
}

// Every key an INI file may hold; reading one that is not listed is a programming error.
const QStringList& iniKeys() {
    // server/token is listed as a known key although Parse refuses it, with a message that says
    // where the token belongs.
    static const QStringList keys =
        QStringList{QStringLiteral("server/listen"),           QStringLiteral("server/port"),
                    QStringLiteral("server/workers"),          QStringLiteral("server/deadlineMs"),
                    QStringLiteral("server/maxFrameBytes"),    QStringLiteral("server/tlsCert"),
                    QStringLiteral("server/tlsKey"),           QStringLiteral("server/tokenEnv"),
                    QStringLiteral("server/tokenFile"),        QStringLiteral("server/token"),
                    QStringLiteral("server/clientDeadlineMs"), QStringLiteral("server/maxConnections")} +
        db::ConnectionSettings::KeysIn(QStringLiteral("database"));
    return keys;
}

// "--seed-demo" takes an optional count: join it to the option, or supply the default.
QStringList normaliseSeed(const QStringList& args) {
    QStringList out;
    // Counted by index because a count that follows the option is consumed together with it.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seed-demo")) {
            // The next word is its count unless it is an option: "--seed-demo abc" is a bad count.
            const bool hasValue = i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-'));
            // "--seed-demo 50" becomes "--seed-demo=50", and "--seed-demo --init-db" becomes
            // "--seed-demo=200" followed by "--init-db". The parser needs this because an option
            // declared with a value cannot go without one.
            out << QStringLiteral("--seed-demo=%1")
                       .arg(hasValue ? args[++i] : QString::number(kDefaultSeedClients));
        } else {
            // "--seed-demo=50" also passes here unchanged, since only the bare word is matched
            // above.
            out << args[i];
        }
    }
    return out;
}

} // namespace

// The first argument must be the program's name, which the parser skips.
ServerSettings ServerSettings::Parse(const QStringList& arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Servidor de aplicação: hospeda o módulo remoto ZUL02400.rdmClienteServ.\n"
        "Configurações de um arquivo INI (--config; grupos [server] e [database]), sobrepostas pela\n"
        "linha de comando. Com --init-db ou --seed-demo executa a tarefa e termina sem servir.\n"
        "Ao escutar imprime \"listening ENDEREÇO:PORTA\" na saída padrão.\n"
        "Chaves do arquivo INI e um exemplo: docs/configuration.md."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Arquivo INI de configurações."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Endereço de escuta (padrão 127.0.0.1)."),
                                    QStringLiteral("endereço"));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Porta (padrão %1; 0: qualquer porta livre).").arg(net::DefaultServerPort),
        QStringLiteral("porta"));
    const QCommandLineOption workers(QStringLiteral("workers"),
                                     QStringLiteral("Chamadas executadas ao mesmo tempo (padrão 4)."),
                                     QStringLiteral("n"));
    const QCommandLineOption deadline(
        QStringLiteral("deadline-ms"),
        QStringLiteral("Prazo de uma chamada em ms (padrão: o dos clientes menos um sexto, 25000)."),
        QStringLiteral("ms"));
    const QCommandLineOption clientDeadline(
        QStringLiteral("client-deadline-ms"),
        QStringLiteral("Prazo de uma chamada nos clientes em ms (padrão 30000)."), QStringLiteral("ms"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Máximo de conexões abertas (padrão 500)."),
                                            QStringLiteral("n"));
    const QCommandLineOption maxFrame(QStringLiteral("max-frame-bytes"),
                                      QStringLiteral("Tamanho máximo de uma mensagem (padrão 33554432)."),
                                      QStringLiteral("bytes"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Certificado TLS (PEM); liga o TLS."),
                                     QStringLiteral("arquivo"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("Chave privada TLS (PEM)."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption tokenEnv(
        QStringLiteral("token-env"),
        QStringLiteral("Variável de ambiente com o token de acesso exigido de cada conexão."),
        QStringLiteral("nome"));
    const QCommandLineOption tokenFile(QStringLiteral("token-file"),
                                       QStringLiteral("Arquivo cuja primeira linha é o token de acesso."),
                                       QStringLiteral("arquivo"));
    const QCommandLineOption dbDriver(QStringLiteral("db-driver"),
                                      QStringLiteral("sqlite (padrão), firebird ou odbc."),
                                      QStringLiteral("driver"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Banco de dados (arquivo SQLite, host:caminho do Firebird, DSN ODBC)."),
        QStringLiteral("banco"));
    const QCommandLineOption dbUser(QStringLiteral("db-user"), QStringLiteral("Usuário do banco."),
                                    QStringLiteral("usuário"));
    const QCommandLineOption dbPasswordEnv(QStringLiteral("db-password-env"),
                                           QStringLiteral("Variável de ambiente com a senha do banco."),
                                           QStringLiteral("nome"));
    const QCommandLineOption dbPasswordFile(QStringLiteral("db-password-file"),
                                            QStringLiteral("Arquivo cuja primeira linha é a senha do banco."),
                                            QStringLiteral("arquivo"));
    const QCommandLineOption dbDialect(QStringLiteral("db-dialect"),
                                       QStringLiteral("InterBase, Oracle ou MSSQL."),
                                       QStringLiteral("dialeto"));
    const QCommandLineOption initDb(QStringLiteral("init-db"),
                                    QStringLiteral("Cria as tabelas num banco vazio e termina."));
    const QCommandLineOption seedDemo(
        QStringLiteral("seed-demo"),
        QStringLiteral("Preenche o banco com dados de demonstração (N clientes, padrão 200) e termina."),
        QStringLiteral("N"));
    // An option left out of this list is unknown to the parser, which then refuses it on the
    // command line.
    p.addOptions({help,           config,         listen,   port,    workers,       deadline,
                  clientDeadline, maxConnections, maxFrame, tlsCert, tlsKey,        tokenEnv,
                  tokenFile,      dbDriver,       database, dbUser,  dbPasswordEnv, dbPasswordFile,
                  dbDialect,      initDb,         seedDemo});

    ServerSettings s;
    // Taken after addOptions, so that the text lists the options.
    s.helpText = p.helpText();
    // parse() only reports an error, where process() would print it and end the program; this way
    // it reaches the caller as an Exception like the others.
    if (!p.parse(normaliseSeed(arguments))) fail(p.errorText());
    // No setting is positional. In "--seed-demo 50 60" the 50 is the count and the 60 is refused
    // here.
    if (!p.positionalArguments().isEmpty())
        fail(QStringLiteral("Argumento inesperado: \"%1\".").arg(p.positionalArguments().first().left(80)));
    // Returns before any file or secret is read, so help works with a broken configuration; the
    // other fields keep their defaults.
    if (p.isSet(help)) {
        s.help = true;
        return s;
    }

    // The INI file first; every command-line option then overrides its key.
    QSettings ini(p.isSet(config) ? p.value(config) : QString(), QSettings::IniFormat);
    if (p.isSet(config)) {
        // QSettings treats a missing file as an empty one and reports no error, so a mistyped path
        // would otherwise start the server on defaults.
        if (!QFileInfo::exists(p.value(config)))
            fail(QStringLiteral("Arquivo de configurações não encontrado: %1").arg(p.value(config)));
        if (ini.status() != QSettings::NoError)
            fail(QStringLiteral("Arquivo de configurações ilegível: %1").arg(p.value(config)));
        CheckIniKeys(p.value(config), iniKeys());
    }
    // The list is checked even when no file is given, so a key missing from iniKeys() shows up on
    // the first run. An absent key reads as empty text, which the code below takes as not set.
    auto iniValue = [&](const QString& key) -> QString {
        if (!iniKeys().contains(key)) fail(QStringLiteral("Chave não listada: %1").arg(key));
        return p.isSet(config) ? ini.value(key).toString() : QString();
    };
    // An option that is present wins even when empty: "--port=" hides server/port from the file
    // and leaves the default port.
    auto value = [&](const QCommandLineOption& opt, const char* key) -> QString {
        return p.isSet(opt) ? p.value(opt) : iniValue(QLatin1String(key));
    };
    if (p.isSet(config) && ini.contains(QStringLiteral("server/token")))
        fail(
            QStringLiteral("O token de acesso não pode ficar nas configurações; use tokenEnv ou tokenFile."));

    const QString address = value(listen, "server/listen");
    if (!address.isEmpty()) {
        // Only a literal IP address is accepted; QHostAddress does not look names up, so
        // "localhost" is refused.
        if (QHostAddress(address).isNull())
            fail(QStringLiteral("Endereço de escuta inválido: \"%1\".").arg(address.left(80)));
        s.listenAddress = address;
    }
    // The range check makes the narrowing to quint16 lossless. Here and below, an empty value
    // leaves the field's default alone.
    if (const QString v = value(port, "server/port"); !v.isEmpty())
        s.port = quint16(toInt(v, QStringLiteral("a porta"), 0, 65535));
    if (const QString v = value(workers, "server/workers"); !v.isEmpty())
        s.workers = toInt(v, QStringLiteral("o número de chamadas simultâneas"), 1, 256);
    // Must be settled before the call deadline, whose upper bound derives from it.
    if (const QString v = value(clientDeadline, "server/clientDeadlineMs"); !v.isEmpty())
        s.clientDeadlineMs = toInt(v, QStringLiteral("o prazo dos clientes"), 120, 3'600'000);
    // By the help text this is the client deadline less a sixth: 30000 gives 25000. The smallest
    // client deadline, 120, gives 100, which is also the lowest call deadline accepted, so the
    // range below is not empty.
    const int longest = LongestDeadlineMs(s.clientDeadlineMs);
    s.callDeadlineMs = longest;
    // A deadline of 28000 is refused with the default clients, but passes once their deadline is
    // 36000, which allows up to 30000.
    if (const QString v = value(deadline, "server/deadlineMs"); !v.isEmpty())
        s.callDeadlineMs = toInt(v, QStringLiteral("o prazo da chamada"), 100, longest);
    if (const QString v = value(maxConnections, "server/maxConnections"); !v.isEmpty())
        s.maxConnections = toInt(v, QStringLiteral("o máximo de conexões"), 1, 100'000);
    // The upper bound is 1 GiB, which still fits in an int.
    if (const QString v = value(maxFrame, "server/maxFrameBytes"); !v.isEmpty())
        s.maxFrameBytes = toInt(v, QStringLiteral("o tamanho máximo de mensagem"), 1024, 1 << 30);
    s.tlsCertificateFile = value(tlsCert, "server/tlsCert");
    s.tlsKeyFile = value(tlsKey, "server/tlsKey");
    // Differs when just one of the two is given; both empty means no TLS.
    if (s.tlsCertificateFile.isEmpty() != s.tlsKeyFile.isEmpty())
        fail(QStringLiteral("O TLS precisa do certificado e da chave (tls-cert e tls-key)."));

    const QString envName = value(tokenEnv, "server/tokenEnv");
    const QString fileName = value(tokenFile, "server/tokenFile");
    s.accessToken = ReadSecret(envName, fileName, QStringLiteral("Token de acesso"));
    // Records where the token came from, never the token, for Describe. A variable name made of
    // blanks counts as none, and the file is named instead.
    if (!s.accessToken.isEmpty())
        s.tokenSource = envName.trimmed().isEmpty() ? QStringLiteral("arquivo %1").arg(fileName)
                                                    : QStringLiteral("variável %1").arg(envName.trimmed());

    // Database: the INI's [database] keys with the command line on top, built and checked by
    // the connection settings themselves, as the host does.
    if (p.isSet(config) && ini.contains(QStringLiteral("database/password")))
        fail(QStringLiteral(
            "A senha do banco de dados não pode ficar nas configurações; use passwordEnv ou passwordFile."));
    // Holds just the keys that were given, so ConnectionSettings can tell an absent key from a set
    // one.
    QMap<QString, QString> dbKeys;
    // The option paired with each key of the [database] group. busyTimeoutMs has no option and can
    // come from the file alone.
    const std::pair<const QCommandLineOption*, const char*> dbOptions[] = {
        {&dbDriver, "driver"},           {&database, "database"},           {&dbUser, "user"},
        {&dbPasswordEnv, "passwordEnv"}, {&dbPasswordFile, "passwordFile"}, {&dbDialect, "dialect"},
        {nullptr, "busyTimeoutMs"}};
    for (const auto& [opt, key] : dbOptions) {
        // The file's key carries the group, the map's key does not: --db-user overrides
        // database/user and is stored as "user". Blank values are dropped, so a blank
        // busyTimeoutMs also gets the call deadline below.
        const QString name = QStringLiteral("database/") + QLatin1String(key);
        if (const QString v = opt ? value(*opt, name.toLatin1().constData()) : iniValue(name);
            !v.trimmed().isEmpty())
            dbKeys.insert(QLatin1String(key), v);
    }
    // A writer waits for a lock as long as its call may take, unless the settings say otherwise.
    if (!dbKeys.contains(QStringLiteral("busyTimeoutMs")))
        dbKeys.insert(QStringLiteral("busyTimeoutMs"), QString::number(s.callDeadlineMs));
    // Built last, once the map has its lock wait: 25000 when neither deadline nor busyTimeoutMs is
    // set.
    s.database = db::ConnectionSettings(dbKeys);

    // Only recorded here; Parse itself creates no tables and writes no rows.
    s.initDb = p.isSet(initDb);
    // A count such as "abc" or 5 gets through the parser and is refused here, as the range starts
    // at 10.
    if (p.isSet(seedDemo))
        s.seedDemo = toInt(p.value(seedDemo), QStringLiteral("--seed-demo"), 10, 1'000'000);
    return s;
}

// The three texts go into one arg() call, which fills their places in a single pass: a "%5" inside
// the database's description stays as it is, where chained calls would replace it.
QString ServerSettings::Describe() const {
    return QStringLiteral("até %1 chamadas ao mesmo tempo, prazo %2 ms, banco %3%4%5")
        .arg(workers)
        .arg(callDeadlineMs)
        .arg(database.Describe(), tlsCertificateFile.isEmpty() ? QString() : QStringLiteral(", TLS"),
             accessToken.isEmpty() ? QString()
                                   : QStringLiteral(", token de acesso exigido (%1)").arg(tokenSource));
}

} // namespace zul::server
