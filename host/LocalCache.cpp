/*
 * Keeps FILIAL in memory, keyed by trimmed code, so that lookups need no query. Refresh builds a
 * complete new map before replacing the old one; until the first success the list is empty and
 * lookups give null.
 */
#include "LocalCache.h"

#include "platform/core/Errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace zul::host {

namespace {

std::map<QString, CachedBranch> ReadBranches(const QSqlDatabase& db) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT CDFILIAL, NMFILIAL, IDFILCENTZUL, CDFILCENTZUL FROM FILIAL ORDER BY CDFILIAL"))) {
        throw EDatabaseError(
            QStringLiteral("Não foi possível ler a tabela FILIAL: %1").arg(query.lastError().text()));
    }
    std::map<QString, CachedBranch> branches;
    while (query.next()) {
        CachedBranch b;
        // Engines pad CHAR columns; the cache holds the values as the user types them.
        b.code = query.value(0).toString().trimmed();
        b.name = query.value(1).toString().trimmed();
        // A NULL column reads as empty text and so counts as not central.
        b.central = query.value(2).toString().trimmed() == QLatin1String("S");
        b.centralCode = query.value(3).toString().trimmed();
        // If two codes become equal once trimmed, the first row stays.
        branches.emplace(b.code, b);
    }
    return branches;
}

} // namespace

void LocalCache::Refresh(const QSqlDatabase& db, const QStringList& tables) {
    for (const QString& table : tables) {
        if (table.trimmed().compare(QLatin1String("FILIAL"), Qt::CaseInsensitive) == 0) {
            m_branches = ReadBranches(db);
            ++m_refreshCount;
        }
    }
}

std::vector<CachedBranch> LocalCache::Branches() const {
    std::vector<CachedBranch> list;
    list.reserve(m_branches.size());
    for (const auto& [code, branch] : m_branches)
        list.push_back(branch);
    return list;
}

// The pointer leads into the map, so do not keep it across a Refresh. The code is trimmed but its
// case must match.
const CachedBranch* LocalCache::Branch(const QString& code) const {
    const auto it = m_branches.find(code.trimmed());
    return it == m_branches.end() ? nullptr : &it->second;
}

} // namespace zul::host
