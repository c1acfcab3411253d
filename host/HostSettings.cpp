/*
 * Turns the command line, and the INI file it may name, into one checked HostSettings. The
 * arguments are first split into name and value pairs; then the file is read, and the pairs are
 * applied over it, so a command-line value replaces the file's. Database keys from both sources
 * gather in one map, which becomes connection settings only once both have been merged. Failures
 * are thrown as Exception with a Portuguese message, so a caller gets either finished settings or,
 * for help and version, an early result with the other fields left at their defaults.
 */
#include "HostSettings.h"

#include "platform/core/Errors.h"
#include "platform/core/IniKeys.h"
#include "platform/core/Secret.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <vector>

namespace zul::host {

namespace {

// Option names that need a value, without the leading dashes. A name added here also needs a case
// in Apply or an entry in DatabaseOptionKeys, or it would be accepted and then have no effect;
// "config" is the exception, as FromArguments handles it.
const QStringList& ValueOptions() {
    static const QStringList options = {
        QStringLiteral("config"),           QStringLiteral("branch"),
        QStringLiteral("server-host"),      QStringLiteral("server-port"),
        QStringLiteral("module-dir"),       QStringLiteral("open"),
        QStringLiteral("screenshot"),       QStringLiteral("db-driver"),
        QStringLiteral("database"),         QStringLiteral("db-user"),
        QStringLiteral("db-password-env"),  QStringLiteral("db-password-file"),
        QStringLiteral("db-dialect"),       QStringLiteral("db-busy-timeout-ms"),
        QStringLiteral("server-token-env"), QStringLiteral("server-token-file"),
    };
    return options;
}

// One pair as typed: the name has lost its dashes and is known to ValueOptions, while the value is
// still untrimmed and unchecked.
struct Option {
    QString name;
    QString value;
};

// Splits "--name value" and "--name=value" pairs; refuses anything else.
std::vector<Option> SplitOptions(const QStringList& arguments, HostSettings& s) {
    std::vector<Option> options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The flags take no value and do not end the scan, so an unknown option after --help still
        // throws.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            s.help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            s.version = true;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--")))
            throw Exception(QStringLiteral("Argumento não reconhecido: \"%1\".").arg(argument));
        QString name = argument.mid(2);
        QString value;
        bool inlineValue = false;
        // Cuts at the first "=", so "--database=a=b" gives the name "database" and the value
        // "a=b". inlineValue is kept apart from the text because "--database=" is a given but
        // empty value and must not swallow the next argument.
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            inlineValue = true;
        }
        // Tested ahead of the unknown-option check so that the user learns which options to use
        // instead. The message leaves out the value that was typed.
        if (name == QLatin1String("server-token")) {
            throw Exception(QStringLiteral("O token de acesso não é aceito na linha de comando; "
                                           "use --server-token-env ou --server-token-file."));
        }
        if (name == QLatin1String("password") || name == QLatin1String("db-password")) {
            throw Exception(QStringLiteral("A senha não é aceita na linha de comando; "
                                           "use --db-password-env ou --db-password-file."));
        }
        if (!ValueOptions().contains(name))
            throw Exception(QStringLiteral("Opção desconhecida: \"--%1\".").arg(name));
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                throw Exception(QStringLiteral("A opção --%1 exige um valor.").arg(name));
            // Takes the next argument whatever it looks like and steps the loop past it: "--branch
            // --open" makes "--open" the branch value, which CheckedBranch then refuses.
            value = arguments.at(++i);
        }
        // Repeated options are all kept, in order; as they are applied in that order, the last one
        // wins.
        options.push_back({name, value});
    }
    return options;
}

// Matches and returns the trimmed text, but quotes the original in the error, cut to 60
// characters. The pattern must carry its own ^ and $, since match() is content with a hit anywhere
// in the text.
QString Checked(const QString& value, const QRegularExpression& pattern, const QString& what) {
    const QString trimmed = value.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        throw Exception(QStringLiteral("%1: \"%2\".").arg(what, value.left(60)));
    return trimmed;
}

// Gives the code in upper case: " ab1 " becomes "AB1". An empty value fails the pattern, so
// leaving the choice to the user means omitting the setting, not blanking it.
QString CheckedBranch(const QString& value) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    return Checked(value, code, QStringLiteral("Código de filial inválido")).toUpper();
}

// Checks only the characters and the length, which admits host names, IPv4 and bracketed IPv6 such
// as "[::1]". Whether the address exists is not tested here.
QString CheckedHost(const QString& value) {
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.:\\-\\[\\]]{1,253}$"));
    return Checked(value, host, QStringLiteral("Endereço do servidor inválido"));
}

// The same pattern and upper-casing as NormalisedCode in ModuleLoader.cpp, so a code accepted here
// has a form the loader accepts too. Change both together.
QString CheckedModule(const QString& value) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9_]{1,32}$"));
    return Checked(value, code, QStringLiteral("Código de módulo inválido")).toUpper();
}

// Both bounds are inclusive. toInt clears ok for empty text, trailing letters and numbers too
// large for an int, so those end in the same message as a value out of range.
int CheckedInt(const QString& value, int low, int high, const QString& what) {
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (!ok || number < low || number > high)
        throw Exception(QStringLiteral("%1: \"%2\".").arg(what, value.left(60)));
    return number;
}

// 65535 passes; 0 and 65536 are refused.
int CheckedPort(const QString& value) {
    return CheckedInt(value, 1, 65535, QStringLiteral("Porta do servidor inválida"));
}

// Database keys as zul::db::ConnectionSettings reads them, from the file and the command line.
using DatabaseKeys = QMap<QString, QString>;

// Every key the INI file may hold (the refused secrets too, so that they get their own message).
const QStringList& IniKeys() {
    // A key that ReadConfig reads must be listed here as well, because this is the list handed to
    // CheckIniKeys. The database group's names come from ConnectionSettings itself, so they are
    // not repeated here.
    static const QStringList keys =
        QStringList{QStringLiteral("session/branch"),  QStringLiteral("server/host"),
                    QStringLiteral("server/port"),     QStringLiteral("server/token"),
                    QStringLiteral("server/tokenEnv"), QStringLiteral("server/tokenFile"),
                    QStringLiteral("modules/dir"),     QStringLiteral("modules/open")} +
        zul::db::ConnectionSettings::KeysIn(QStringLiteral("database"));
    return keys;
}

// Overwrites only the fields whose keys are present, so the defaults of HostSettings survive a
// partial file. It must run before Apply, or the file would override the command line.
void ReadConfig(HostSettings& s, DatabaseKeys& database) {
    const QFileInfo file(s.configFile);
    // QSettings treats a missing file as an empty one and reports no error, so a mistyped path has
    // to be caught here.
    if (!file.isFile() || !file.isReadable()) {
        throw Exception(
            QStringLiteral("Arquivo de configuração não encontrado ou ilegível: \"%1\".").arg(s.configFile));
    }
    QSettings ini(s.configFile, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Exception(QStringLiteral("Arquivo de configuração inválido: \"%1\".").arg(s.configFile));
    CheckIniKeys(s.configFile, IniKeys());

    // The checks inside do not know where a value came from; the handler adds the file. With
    // port=0 the user reads: Porta do servidor inválida: "0". (arquivo "zul.ini").
    try {
        if (ini.contains(QStringLiteral("session/branch")))
            s.branch = CheckedBranch(ini.value(QStringLiteral("session/branch")).toString());
        if (ini.contains(QStringLiteral("server/host")))
            s.serverHost = CheckedHost(ini.value(QStringLiteral("server/host")).toString());
        if (ini.contains(QStringLiteral("server/port")))
            s.serverPort = CheckedPort(ini.value(QStringLiteral("server/port")).toString());
        // Tests for presence, not content, so even a blank token key is refused.
        if (ini.contains(QStringLiteral("server/token")))
            throw Exception(QStringLiteral("O token de acesso não pode ficar no arquivo de configuração; "
                                           "use tokenEnv ou tokenFile do grupo [server]."));
        if (ini.contains(QStringLiteral("server/tokenEnv")))
            s.serverTokenEnv = ini.value(QStringLiteral("server/tokenEnv")).toString().trimmed();
        if (ini.contains(QStringLiteral("server/tokenFile")))
            s.serverTokenFile = ini.value(QStringLiteral("server/tokenFile")).toString();
        if (ini.contains(QStringLiteral("modules/dir")))
            s.moduleDir = ini.value(QStringLiteral("modules/dir")).toString();
        if (ini.contains(QStringLiteral("modules/open")))
            s.openAtStart = CheckedModule(ini.value(QStringLiteral("modules/open")).toString());
        // Inside the group childKeys() yields bare names such as "user", the same names
        // DatabaseOptionKeys maps to. The values go in unchecked because the command line may
        // still replace them; DatabaseFrom judges the merged result.
        ini.beginGroup(QStringLiteral("database"));
        for (const QString& key : ini.childKeys())
            database.insert(key, ini.value(key).toString());
        ini.endGroup();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("%1 (arquivo \"%2\")").arg(e.Message(), s.configFile));
    }
}

// Expects the merged keys. A blank database name counts as missing and gets its own message naming
// both places to set it; errors from ConnectionSettings are rethrown with a prefix saying which
// settings they concern.
zul::db::ConnectionSettings DatabaseFrom(const DatabaseKeys& keys) {
    if (keys.value(QStringLiteral("database")).trimmed().isEmpty()) {
        throw Exception(QStringLiteral("Banco de dados não informado: use --database ou a chave "
                                       "\"database\" do grupo [database] do arquivo de configuração."));
    }
    try {
        return zul::db::ConnectionSettings(keys);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Configuração do banco de dados inválida: %1").arg(e.Message()));
    }
}

// Translates command-line names to the INI key names, so that both sources write to the same map
// entry: --db-user replaces the file's "user" instead of standing beside it.
const QMap<QString, QString>& DatabaseOptionKeys() {
    static const QMap<QString, QString> keys = {
        {QStringLiteral("db-driver"), QStringLiteral("driver")},
        {QStringLiteral("database"), QStringLiteral("database")},
        {QStringLiteral("db-user"), QStringLiteral("user")},
        {QStringLiteral("db-password-env"), QStringLiteral("passwordEnv")},
        {QStringLiteral("db-password-file"), QStringLiteral("passwordFile")},
        {QStringLiteral("db-dialect"), QStringLiteral("dialect")},
        {QStringLiteral("db-busy-timeout-ms"), QStringLiteral("busyTimeoutMs")},
    };
    return keys;
}

// Stores one option over whatever the file or an earlier option left: port=9000 in the file
// followed by --server-port 8080 ends as 8080. The chain needs no final else, since SplitOptions
// has already refused unknown names.
void Apply(HostSettings& s, DatabaseKeys& database, const Option& o) {
    if (const auto key = DatabaseOptionKeys().constFind(o.name); key != DatabaseOptionKeys().constEnd()) {
        database.insert(key.value(), o.value);
        return;
    }
    if (o.name == QLatin1String("branch"))
        s.branch = CheckedBranch(o.value);
    else if (o.name == QLatin1String("server-host"))
        s.serverHost = CheckedHost(o.value);
    else if (o.name == QLatin1String("server-port"))
        s.serverPort = CheckedPort(o.value);
    else if (o.name == QLatin1String("module-dir"))
        s.moduleDir = o.value;
    else if (o.name == QLatin1String("open"))
        s.openAtStart = CheckedModule(o.value);
    else if (o.name == QLatin1String("screenshot"))
        s.screenshotFile = o.value;
    else if (o.name == QLatin1String("server-token-env"))
        s.serverTokenEnv = o.value.trimmed();
    else if (o.name == QLatin1String("server-token-file"))
        s.serverTokenFile = o.value;
}

} // namespace

HostSettings HostSettings::FromArguments(const QStringList& arguments) {
    HostSettings s;
    const std::vector<Option> options = SplitOptions(arguments, s);
    // Returns before the file or the database is looked at, so --help works with a broken
    // configuration. Callers must test these two flags before using the other fields.
    if (s.help || s.version) return s;

    // The file is found in a pass of its own, so --config may stand anywhere among the options.
    // When it is repeated only the last file is read.
    for (const Option& o : options) {
        if (o.name == QLatin1String("config")) s.configFile = o.value;
    }
    DatabaseKeys database;
    if (!s.configFile.isEmpty()) ReadConfig(s, database);
    for (const Option& o : options) {
        if (o.name != QLatin1String("config")) Apply(s, database, o);
    }
    // Waits for both sources, so the file can name the driver and the command line the database.
    s.database = DatabaseFrom(database);
    // Kept only in memory.
    s.serverToken = ReadSecret(s.serverTokenEnv, s.serverTokenFile, QStringLiteral("Token de acesso"));
    // An empty folder is a valid setting and skips the test. A relative one is resolved against
    // the current directory.
    if (!s.moduleDir.isEmpty() && !QFileInfo(s.moduleDir).isDir())
        throw Exception(QStringLiteral("Pasta de módulos não encontrada: \"%1\".").arg(s.moduleDir));
    return s;
}

QString HostSettings::Describe() const {
    return QStringLiteral("filial=%1 servidor=%2:%3%4 banco=%5")
        .arg(branch.isEmpty() ? QStringLiteral("(a escolher)") : branch, serverHost)
        .arg(serverPort)
        .arg(serverToken.isEmpty() ? QString() : QStringLiteral(" (com token de acesso)"))
        .arg(database.Describe());
}

// ZUL_VERSION must be a macro holding a string literal, because it is joined to its neighbours at
// compile time.
QString HostSettings::Version() {
    return QStringLiteral("zul-host " ZUL_VERSION "\n");
}

// The port comes from DefaultServerPort, so the help follows the constant. arg() would also
// replace another "%1" added to this text.
QString HostSettings::Usage() {
    return QStringLiteral(
               "Uso: zul-host [opções]\n"
               "  --config ARQUIVO         arquivo INI com os grupos [session], [server], [modules], "
               "[database]\n"
               "  --branch CÓDIGO          filial da sessão (sem ela, a filial é escolhida numa lista)\n"
               "  --server-host ENDEREÇO   servidor de aplicação (127.0.0.1)\n"
               "  --server-port PORTA      porta do servidor de aplicação (%1, a mesma do servidor)\n"
               "  --module-dir PASTA       pasta dos módulos (a pasta do programa)\n"
               "  --open CÓDIGO            abre a tela ao iniciar (ZUL02400)\n"
               "  --screenshot ARQUIVO     salva uma imagem da janela e encerra, sem esperar por ninguém\n"
               "                           (sem --branch, usa a primeira filial)\n"
               "  --server-token-env VARIÁVEL, --server-token-file ARQUIVO\n"
               "                           token de acesso do servidor de aplicação (nunca na linha de "
               "comando)\n"
               "  --database BANCO         arquivo SQLite, host:caminho do Firebird ou DSN ODBC\n"
               "  --db-driver sqlite|firebird|odbc, --db-user USUÁRIO, --db-password-env VARIÁVEL,\n"
               "  --db-password-file ARQUIVO, --db-dialect InterBase|Oracle|MSSQL, --db-busy-timeout-ms MS\n"
               "                           (a senha nunca na linha de comando)\n"
               "  --version                mostra a versão e termina\n"
               "  --help                   mostra esta ajuda e termina\n"
               "Chaves do arquivo INI e um exemplo: docs/configuration.md.\n")
        .arg(zul::net::DefaultServerPort);
}

} // namespace zul::host
