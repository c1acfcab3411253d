/*
 * Runs a read-only query through Qt SQL and feeds its rows to the dataset. InternalOpen takes the
 * text for the current dialect, turns its :NAME markers into ?, binds the values, matches result
 * columns to fields and reads the first batch. InternalFetch appends further batches until the
 * cursor ends, and InternalClose drops the cursor. The column maps filled at open tell
 * InternalFetch where each value goes, so they have to be complete before the first fetch.
 */
#include "platform/db/TADOIBQuery.h"

#include "platform/core/Errors.h"
#include "platform/db/DtmDBGeral.h"
#include "platform/db/SqlParams.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace zul {
namespace {

bool isBlank(const QStringList& text) {
    for (const QString& line : text)
        if (!line.trimmed().isEmpty()) return false;
    return true;
}

FieldType typeOf(const QSqlField& f) {
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    default:
        return FieldType::String;
    }
}

// Removes trailing blanks only: "AB  " gives "AB", while leading blanks, tabs and line breaks
// stay.
QString trimRight(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char(' '))
        --end;
    return end == s.size() ? s : s.left(end);
}

} // namespace

TADOIBQuery::TADOIBQuery(QObject* parent)
    : DataSet(parent) {
    SetReadOnly(true);
}

TADOIBQuery::~TADOIBQuery() = default;

// A known parameter is returned at once; a new one is created only if one of the four texts holds
// the name, whether or not the current dialect uses that text. The map owns each Param through a
// pointer, so the returned reference survives later insertions.
Param& TADOIBQuery::ParamByName(const QString& name) {
    const QString key = name.trimmed().toUpper();
    auto it = m_params.find(key);
    if (it != m_params.end()) return *it->second;
    for (const QStringList* text : {&SQL, &SQL_ORACLE, &SQL_MSSQL, &SQL_IB}) {
        if (db::ToPositional(text->join(QLatin1Char('\n'))).names.contains(key)) {
            auto param = std::make_unique<Param>(key);
            Param& ref = *param;
            m_params.emplace(key, std::move(param));
            return ref;
        }
    }
    throw EDatabaseError(
        QStringLiteral("Parâmetro %1 não encontrado na consulta %2.").arg(name.left(40), objectName()));
}

void TADOIBQuery::SetConnection(const QSqlDatabase& db, db::Dialect dialect) {
    m_db = db;
    m_dialect = dialect;
}

// m_dialect keeps its old value, which has no effect because dialect() ignores it while m_db is
// empty.
void TADOIBQuery::ResetConnection() {
    m_db.reset();
}

QSqlDatabase TADOIBQuery::connection() const {
    return m_db ? *m_db : db::dtmDBGeral().Database();
}

db::Dialect TADOIBQuery::dialect() const {
    return m_db ? m_dialect : db::dtmDBGeral().GetDialect();
}

// The dialect's own text wins over the default SQL, and a text made only of blank lines counts as
// absent. Dialects other than Oracle and MSSQL use SQL_IB.
QStringList TADOIBQuery::ActiveText() const {
    const db::Dialect d = dialect();
    const QStringList* own = d == db::Dialect::Oracle  ? &SQL_ORACLE
                             : d == db::Dialect::MSSQL ? &SQL_MSSQL
                                                       : &SQL_IB;
    if (!isBlank(*own)) return *own;
    if (!isBlank(SQL)) return SQL;
    throw EDatabaseError(QStringLiteral("A consulta %1 não tem texto para o dialeto %2.")
                             .arg(objectName(), db::DialectName(d)));
}

void TADOIBQuery::InternalOpen() {
    const db::PositionalSql sql = db::ToPositional(ActiveText().join(QLatin1Char('\n')));
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen())
        throw EDatabaseError(
            QStringLiteral("A consulta %1 não tem conexão com o banco de dados aberta.").arg(objectName()));

    auto query = std::make_unique<QSqlQuery>(db);
    // Forward-only lets the driver skip keeping rows already passed; it suffices because
    // InternalFetch only ever calls next().
    query->setForwardOnly(true);
    if (!query->prepare(sql.text)) throw EDatabaseError(query->lastError().text());
    // Names repeat as their markers do, so a parameter used twice is bound twice. One that was
    // never requested through ParamByName is bound as NULL.
    for (const QString& name : sql.names) {
        auto it = m_params.find(name);
        const bool null = it == m_params.end() || it->second->IsNull();
        query->addBindValue(null ? QVariant(QMetaType::fromType<QString>())
                                 : QVariant(it->second->AsString()));
    }
    if (!query->exec()) throw EDatabaseError(query->lastError().text());

    const QSqlRecord rec = query->record();
    m_columnField.assign(static_cast<std::size_t>(rec.count()), -1);
    m_columnIsString.assign(static_cast<std::size_t>(rec.count()), false);
    std::vector<bool> bound(static_cast<std::size_t>(FieldCount()), false);
    for (int c = 0; c < rec.count(); ++c) {
        const QSqlField column = rec.field(c);
        Field* f = FindField(column.name());
        if (!f) {
            FieldDef def;
            def.name = column.name();
            def.type = typeOf(column);
            def.size = def.type == FieldType::String && column.length() > 0 ? column.length() : 0;
            f = AddAutoField(def);
            // The new field's index lies past the old end of bound, so the vector grows before it
            // is marked below.
            bound.resize(static_cast<std::size_t>(FieldCount()), false);
        }
        m_columnField[static_cast<std::size_t>(c)] = f->Index();
        m_columnIsString[static_cast<std::size_t>(c)] = f->IsStringField();
        bound[static_cast<std::size_t>(f->Index())] = true;
    }
    // A field without a result column is an error unless it is calculated, since nothing would
    // ever fill it.
    for (int i = 0; i < FieldCount(); ++i) {
        Field* f = Fields(i);
        if (!bound[static_cast<std::size_t>(i)] && !f->Calculated())
            throw EDatabaseError(QStringLiteral("Campo %1 não encontrado no resultado da consulta %2.")
                                     .arg(f->FieldName(), objectName()));
    }
    // The member is replaced only after every check has passed, and before InternalFetch, which
    // reads from it.
    m_query = std::move(query);
    m_atEnd = false;
    // The first batch only: the dataset opens on its first row however many follow.
    InternalFetch(BatchSize);
}

void TADOIBQuery::InternalClose() {
    if (m_query) m_query->finish();
    m_query.reset();
    m_columnField.clear();
    m_columnIsString.clear();
    m_atEnd = true;
}

// Tells whether any row arrived. With 300 rows, opening takes 256, the next call for 256 takes 44
// and returns true, and the one after returns false.
bool TADOIBQuery::InternalFetch(int count) {
    if (!m_query || m_atEnd) return false;
    int first = -1;
    int fetched = 0;
    auto& storage = Storage();
    while (fetched < count) {
        if (!m_query->next()) {
            // Copied before finish(), which clears the query's last error.
            const QSqlError error = m_query->lastError();
            m_atEnd = true;
            // Releases the engine's cursor (and the reader's snapshot) as soon as all rows are in.
            m_query->finish();
            if (error.isValid() && error.type() != QSqlError::NoError) throw EDatabaseError(error.text());
            break;
        }
        const int id = AppendRecord();
        if (first < 0) first = id;
        for (std::size_t c = 0; c < m_columnField.size(); ++c) {
            QVariant v = m_query->value(static_cast<int>(c));
            if (v.isNull()) {
                storage[static_cast<std::size_t>(m_columnField[c])].SetNull(id);
                continue;
            }
            // The flag follows the field, not the column, so a numeric column under a string field
            // becomes text here. Trimming removes the padding of fixed-width CHAR values.
            if (m_columnIsString[c]) v = trimRight(v.toString());
            storage[static_cast<std::size_t>(m_columnField[c])].Set(id, v);
        }
        ++fetched;
    }
    if (first >= 0) RecordsAppended(first);
    return fetched > 0;
}

// Can be true with no row left: after exactly 256 rows the end is noticed only by the next fetch.
bool TADOIBQuery::InternalHasMore() const {
    return m_query && !m_atEnd;
}

} // namespace zul
