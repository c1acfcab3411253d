#pragma once
// The host's cached copy of reference tables, refreshed on request (AtualizaLocalCache).
// It keeps FILIAL, which the branch chooser and the status bar read.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace zul::host {

struct CachedBranch {
    QString code;
    QString name;
    bool central = false; // IDFILCENTZUL = 'S'
    QString centralCode;  // CDFILCENTZUL
};

class LocalCache {
public:
    // Re-reads the named tables that the cache keeps (case-insensitive); names it does not
    // keep are ignored. Throws EDatabaseError with the engine's message; the previous copy
    // stays whole then.
    void Refresh(const QSqlDatabase& db, const QStringList& tables);

    // Branches in code order.
    std::vector<CachedBranch> Branches() const;
    // The branch of a code, or nullptr.
    const CachedBranch* Branch(const QString& code) const;
    int RefreshCount() const { return m_refreshCount; }

private:
    std::map<QString, CachedBranch> m_branches;
    int m_refreshCount = 0;
};

} // namespace zul::host
