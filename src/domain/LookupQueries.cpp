/*
 * Turns a caller's query object into one of four read-only lookups on branches and clients. Each
 * routine first has prepare wipe the object and give it its fields, then fills the SQL lists for
 * the dialects it supports. The dialects differ mainly in how an unset parameter is made to match
 * every row. Binding parameters and opening the query are left to the caller.
 */
#include "domain/LookupQueries.h"

#include "domain/Records.h"

namespace zul::domain {

namespace {

// Empties all four text lists because not every routine refills them all: a query set up earlier
// for another lookup would otherwise keep a stale dialect text. The query is closed before its
// fields are replaced.
void prepare(TADOIBQuery& query, const char* name, const std::vector<FieldDef>& fields) {
    query.Close();
    query.setObjectName(QLatin1String(name));
    query.SQL.clear();
    query.SQL_ORACLE.clear();
    query.SQL_MSSQL.clear();
    query.SQL_IB.clear();
    query.ClearFields();
    query.AddFields(fields);
    // Lookups only read: nothing is ever written through them.
    query.SetReadOnly(true);
}

// Builds the client select around what differs by dialect. When extraFrom is not empty, table must
// end with its own comma, since the lines are joined as they stand.
QStringList pesqClie(const QString& table, const QStringList& extraFrom, const QString& condition) {
    QStringList text{
        QStringLiteral("SELECT"),
        QStringLiteral("   CDCLIENTE,"),
        QStringLiteral("   NRINSJURCLIE,"),
        QStringLiteral("   IDTPIJURCLIE,"),
        QStringLiteral("   NMRAZSOCCLIE"),
        QStringLiteral("FROM"),
        table,
    };
    text << extraFrom;
    text << QStringLiteral("WHERE") << condition << QStringLiteral("ORDER BY")
         << QStringLiteral("   CDCLIENTE");
    return text;
}

} // namespace

void SetupQryFilial(TADOIBQuery& query) {
    prepare(query, "qryFilial", FilialFields());
    const QStringList text{
        QStringLiteral("SELECT CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL"),
        QStringLiteral("FROM FILIAL"),
        QStringLiteral("WHERE ((CDFILIAL = :P_CDFILIAL) OR (:P_TCDFILIAL = 'T'))"),
        QStringLiteral("ORDER BY CDFILIAL"),
    };
    query.SQL = text;
    query.SQL_ORACLE = text;
    query.SQL_MSSQL = text;
    query.SQL_IB = text;
}

void SetupQryCentral(TADOIBQuery& query) {
    prepare(query, "qryCentral", FilialFields());
    const QString select =
        QStringLiteral("SELECT CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL");
    const QString central = QStringLiteral("      (IDFILCENTZUL = 'S')");
    const QString order = QStringLiteral("ORDER BY CDFILIAL");
    // Here the parameter passes through PARAM, joined as a one-column source, and is read back as
    // P_CDFILIAL.PARAM.
    query.SQL_IB = {
        select,
        QStringLiteral("FROM FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL"),
        QStringLiteral("WHERE (CDFILIAL = NVLSTR(P_CDFILIAL.PARAM, CDFILIAL)) AND"),
        central,
        order,
    };
    query.SQL = query.SQL_IB;
    query.SQL_ORACLE = {
        select,
        QStringLiteral("FROM FILIAL"),
        QStringLiteral("WHERE (CDFILIAL = NVL(:P_CDFILIAL, CDFILIAL)) AND"),
        central,
        order,
    };
    query.SQL_MSSQL = {
        select,
        QStringLiteral("FROM FILIAL"),
        QStringLiteral("WHERE (CDFILIAL = ISNULL(:P_CDFILIAL, CDFILIAL)) AND"),
        central,
        order,
    };
}

void SetupQryFiliaisAgre(TADOIBQuery& query) {
    prepare(query, "qryFiliaisAgre", FiliaisAgreFields());
    // Only the default text is filled; the dialect lists stay empty after prepare.
    query.SQL = {
        QStringLiteral("SELECT CDFILIAL, NMFILIAL"),
        QStringLiteral("FROM FILIAL"),
        QStringLiteral("WHERE (CDFILCENTZUL = :P_CDFILCENTZUL)"),
        QStringLiteral("ORDER BY CDFILIAL"),
    };
}

void SetupQryPesqClie(TADOIBQuery& query) {
    prepare(query, "qryPesqClie", ClienteFields());
    query.SQL_ORACLE = pesqClie(QStringLiteral("   CLIENTE"), {},
                                QStringLiteral("  (NRINSJURCLIE = NVL(:P_NRINSJURCLIE, NRINSJURCLIE))"));
    query.SQL_MSSQL = pesqClie(QStringLiteral("   CLIENTE"), {},
                               QStringLiteral("  (NRINSJURCLIE = ISNULL(:P_NRINSJURCLIE, NRINSJURCLIE))"));
    query.SQL_IB =
        pesqClie(QStringLiteral("   CLIENTE,"), {QStringLiteral("   PARAM(:P_NRINSJURCLIE) P_NRINSJURCLIE")},
                 QStringLiteral("  (NRINSJURCLIE = NVLSTR(P_NRINSJURCLIE.PARAM, NRINSJURCLIE))"));
}

} // namespace zul::domain
