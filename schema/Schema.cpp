/*
 * Builds the tables from an embedded SQL script, reports how complete an existing database is, and
 * counts or deletes rows. CreateSchema picks the script by driver, cuts it into statements and
 * executes them in script order. Failed statements surface as EDatabaseError, which is also what
 * makes the transaction helper roll back.
 */
#include "Schema.h"

#include "InTransaction.h"
#include "platform/core/Errors.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace zul::schema {
namespace {

bool isFirebird(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QIBASE");
}

// Called before CreateSchema and ClearData touch the database, so a closed connection or a driver
// other than SQLite and Firebird is refused before the first statement runs.
void checkOpen(const QSqlDatabase& db) {
    if (!db.isValid() || !db.isOpen())
        throw EDatabaseError(QStringLiteral("O banco de dados não está aberto."));
    if (db.driverName() != QLatin1String("QSQLITE") && !isFirebird(db))
        throw EDatabaseError(QStringLiteral("Não há esquema para o driver %1.").arg(db.driverName()));
}

void run(QSqlDatabase& db, const QString& statement) {
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw EDatabaseError(QStringLiteral("%1\n(%2)").arg(q.lastError().text(), statement.left(200)));
}

// Firebird runs each DDL statement in its own committed transaction (the driver's default);
// SQLite runs the whole script in one, so a failure leaves nothing behind.
using detail::InTransaction;

} // namespace

QString Script(const QString& engine) {
    QFile f(QStringLiteral(":/schema/%1.sql").arg(engine));
    if (!f.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Não há script de esquema para \"%1\".").arg(engine.left(40)));
    return QString::fromUtf8(f.readAll());
}

// Works line by line: a statement ends only where a line, stripped of its comment and outer
// blanks, ends with the current terminator. A terminator in mid-line does not split, so "A; B;" on
// one line comes out as one statement.
QStringList SplitStatements(const QString& script) {
    QStringList out;
    QString terminator = QStringLiteral(";");
    QString current;
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*(\\S+)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        const QString trimmed = line.trimmed();
        if (current.trimmed().isEmpty() && (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"))))
            continue;
        const auto m = setTerm.match(trimmed);
        if (current.trimmed().isEmpty() && m.hasMatch()) {
            // "SET TERM ^ ;" ends with the old terminator; the new one is the first word.
            QString next = m.captured(1);
            // Both directions work: "SET TERM ^ ;" captures "^", and later "SET TERM ;^" captures
            // ";^", from which the current terminator "^" is chopped to leave ";".
            if (next.endsWith(terminator) && next.size() > terminator.size()) next.chop(terminator.size());
            terminator = next;
            continue;
        }
        const int dash = static_cast<int>(line.indexOf(QLatin1String("--")));
        // A quote before the dashes may mean they belong to a string literal, so such a line is
        // kept whole.
        if (dash >= 0 && !line.left(dash).contains(QLatin1Char('\''))) line = line.left(dash);
        current += line;
        current += QLatin1Char('\n');
        QString t = current.trimmed();
        if (t.endsWith(terminator)) {
            t.chop(terminator.size());
            t = t.trimmed();
            // COMMIT is dropped because committing is left to InTransaction on SQLite and to the
            // driver on Firebird.
            if (!t.isEmpty() && t.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) != 0) out << t;
            current.clear();
        }
    }
    // Text after the last terminator still counts as a statement.
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

void CreateSchema(QSqlDatabase& db) {
    checkOpen(db);
    const QStringList statements =
        SplitStatements(Script(isFirebird(db) ? QStringLiteral("firebird") : QStringLiteral("sqlite")));
    if (isFirebird(db)) {
        for (const QString& s : statements)
            run(db, s);
        return;
    }
    InTransaction(db, [&] {
        for (const QString& s : statements)
            run(db, s);
    });
}

// The list of absent names is filled for every result, Empty included. An absent table is listed
// by its name alone, without its columns.
SchemaState InspectSchema(const QSqlDatabase& db, QStringList* missing) {
    struct Table {
        const char* name;
        std::initializer_list<const char*> columns;
    };
    static const Table kTables[] = {
        {"FILIAL", {"CDFILIAL", "NMFILIAL", "IDCNTRRESC", "IDFILCENTZUL", "CDFILCENTZUL"}},
        {"CLIENTE", {"CDCLIENTE", "IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE"}},
        {"TIPOCARD", {"CDTIPOCARD", "NMTIPOCARD"}},
        {"SERVFILI", {"CDFILIAL", "CDSERVFILI", "NMSERVICO"}},
        {"TIPOCARDSERV", {"CDFILIAL", "CDTIPOCARD", "CDSERVFILI", "CDTIPOSERV"}},
        {"CLIESERV", {"CDFILCENTZUL", "CDFILIAL", "CDTIPOCARD", "CDSERVFILI", "CDCLIENTE"}},
    };
    QStringList present;
    for (const QString& t : db.tables())
        present << t.toUpper();
    QStringList absent;
    int found = 0;
    for (const Table& t : kTables) {
        const QString name = QLatin1String(t.name);
        if (!present.contains(name)) {
            absent << name;
            continue;
        }
        ++found;
        const QSqlRecord record = db.record(name);
        for (const char* c : t.columns)
            if (record.indexOf(QLatin1String(c)) < 0) absent << name + QLatin1Char('.') + QLatin1String(c);
    }
    if (missing) *missing = absent;
    // Only tables are counted: a database holding just FILIAL without NMFILIAL has found = 1 and
    // is Incomplete, with "FILIAL.NMFILIAL" and the five other tables listed.
    if (found == 0) return SchemaState::Empty;
    return absent.isEmpty() ? SchemaState::Current : SchemaState::Incomplete;
}

int BranchCount(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM FILIAL")) || !q.next())
        throw EDatabaseError(q.lastError().text());
    return q.value(0).toInt();
}

void ClearData(QSqlDatabase& db) {
    checkOpen(db);
    InTransaction(db, [&] {
        // Tables whose rows carry the codes of others come before those others: CLIESERV, then
        // TIPOCARDSERV, then SERVFILI, with FILIAL last. Keep this order when adding a table.
        for (const char* table : {"CLIESERV", "TIPOCARDSERV", "SERVFILI", "TIPOCARD", "CLIENTE", "FILIAL"})
            run(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    });
}

} // namespace zul::schema
