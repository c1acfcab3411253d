#pragma once
// The dual-engine read-only lookup query: one text per dialect, string parameters by name,
// rows fetched on demand in batches into the dataset's storage.

#include "platform/data/DataSet.h"
#include "platform/db/Connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

class QSqlQuery;

namespace zul {

// A string parameter of a query; empty text counts as absent and is bound as NULL.
class Param {
public:
    explicit Param(QString name)
        : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }
    void SetAsString(const QString& value) { m_value = value; }
    QString AsString() const { return m_value; }
    void Clear() { m_value.clear(); }
    bool IsNull() const { return m_value.isEmpty(); }

private:
    QString m_name;
    QString m_value;
};

class TADOIBQuery : public DataSet {
    Q_OBJECT
public:
    static constexpr int BatchSize = 256;

    explicit TADOIBQuery(QObject* parent = nullptr);
    ~TADOIBQuery() override;

    // Texts, one line per element: the default and one per dialect.
    QStringList SQL, SQL_ORACLE, SQL_MSSQL, SQL_IB;

    // A parameter named in any of the texts (":P_X", without the colon); throws EDatabaseError
    // for a name no text holds.
    Param& ParamByName(const QString& name);

    // Runs on this connection instead of the shared one.
    void SetConnection(const QSqlDatabase& db, db::Dialect dialect);
    void ResetConnection(); // back to the shared connection

    // The text the current dialect runs; throws EDatabaseError when there is none.
    QStringList ActiveText() const;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFetch(int count) override;
    bool InternalHasMore() const override;

private:
    QSqlDatabase connection() const;
    db::Dialect dialect() const;

    std::map<QString, std::unique_ptr<Param>> m_params; // by upper-case name
    std::optional<QSqlDatabase> m_db;
    db::Dialect m_dialect = db::Dialect::InterBase;
    std::unique_ptr<QSqlQuery> m_query;
    std::vector<int> m_columnField; // result column -> field index
    std::vector<bool> m_columnIsString;
    bool m_atEnd = true;
};

} // namespace zul
