/*
 * Keeps the sequence of record ids a dataset shows, while the records themselves stay in the
 * store. CompileFilter and SetIndexFields only prepare the filter and the sort positions; the
 * shown rows follow when Rebuild next runs. Single-row edits bypass Rebuild: the caller can ask
 * Accepts whether a record belongs and SortedPlace where it goes, since Insert, Remove and Move
 * check neither filter nor order.
 */
#include "platform/data/RowView.h"

#include "platform/core/Errors.h"
#include "platform/text/Collation.h"

#include <algorithm>

namespace zul {

RowView::RowView(const RecordStore& store)
    : m_store(store) {}

RowView::~RowView() = default;

void RowView::CompileFilter(const FilterExpression::FieldResolver& resolve,
                            const FilterExpression::FieldTypeOf& typeOf, const QString& owner) {
    if (!m_filtered || m_filterText.trimmed().isEmpty()) {
        m_filterExpr.reset();
        return;
    }
    try {
        m_filterExpr = std::make_unique<FilterExpression>(
            m_filterText, resolve, m_filterOptions.testFlag(FilterOption::CaseInsensitive), typeOf);
    } catch (const EParseError& e) {
        // The throw came before the assignment, so without this the previous expression would go
        // on filtering.
        m_filterExpr.reset();
        throw EParseError(QStringLiteral("%1: filtro \"%2\": %3").arg(owner, m_filterText, e.Message()));
    }
}

// The positions index the store's columns directly, so each must name an existing column.
void RowView::SetIndexFields(const QStringList& names, std::vector<int> positions) {
    m_indexFields = names;
    m_indexPos = std::move(positions);
}

void RowView::Unbind() {
    m_filterExpr.reset();
    m_indexPos.clear();
}

bool RowView::Accepts(int rec) const {
    if (!m_store.Shows(rec)) return false;
    return !m_filterExpr || m_filterExpr->Matches(m_store.columns, rec);
}

// Nulls sort before values, and two nulls tie so that the next field decides. Records equal in
// every field give false, which leaves them in natural order under the stable sort.
bool RowView::rowLess(int a, int b) const {
    for (int pos : m_indexPos) {
        const Column& c = m_store.columns[pos];
        const bool na = c.IsNull(a), nb = c.IsNull(b);
        if (na || nb) {
            if (na != nb) return na;
            continue;
        }
        int cmp = 0;
        if (IsStringType(c.Type())) {
            cmp = text::Collate(c.StringAt(a), c.StringAt(b));
        } else if (c.Type() == FieldType::Float) {
            cmp = c.FloatAt(a) < c.FloatAt(b) ? -1 : c.FloatAt(a) > c.FloatAt(b) ? 1 : 0;
        } else {
            cmp = c.IntAt(a) < c.IntAt(b) ? -1 : c.IntAt(a) > c.IntAt(b) ? 1 : 0;
        }
        if (cmp != 0) return cmp < 0;
    }
    return false;
}

// The evaluation loop: the filter over the natural order, then the index order.
void RowView::Rebuild() {
    m_rows.clear();
    m_rows.reserve(m_store.natural.size());
    for (int rec : m_store.natural) {
        if (m_store.Shows(rec)) m_rows.push_back(rec);
    }
    // The whole column at once: a simple filter runs as one loop over its storage.
    if (m_filterExpr) m_filterExpr->Keep(m_store.columns, m_rows);
    if (m_indexPos.empty()) return;
    if (m_indexPos.size() == 1 && IsStringType(m_store.columns[m_indexPos[0]].Type())) {
        // Keys once per row rather than collating at every comparison.
        const Column& c = m_store.columns[m_indexPos[0]];
        // Indexed by record id, not by row, hence sized for the whole store.
        std::vector<QString> keys(m_store.dead.size());
        for (int rec : m_rows)
            keys[rec] = text::PrimaryKey(c.StringAt(rec));
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) {
            const bool na = c.IsNull(a), nb = c.IsNull(b);
            // The same null rule as in rowLess, which SortedPlace uses on the order made here.
            if (na || nb) return na && !nb;
            return text::Collate(c.StringAt(a), c.StringAt(b), keys[a], keys[b]) < 0;
        });
    } else {
        std::stable_sort(m_rows.begin(), m_rows.end(), [this](int a, int b) { return rowLess(a, b); });
    }
}

// Gives the index the row has once taken out and put back, as Move expects. With sort values 20,
// 20, 20, 30 and row 0 just edited, nothing lies before it, the search after it stops at 3, and
// the result is 2.
int RowView::SortedPlace(int row) const {
    // After every row not greater than it.
    const int rec = m_rows[row];
    const auto less = [this](int a, int b) { return rowLess(a, b); };
    const auto before = m_rows.begin() + row;
    const auto below = std::upper_bound(m_rows.begin(), before, rec, less);
    if (below != before) return static_cast<int>(below - m_rows.begin());
    const auto above = std::upper_bound(before + 1, m_rows.end(), rec, less);
    return static_cast<int>(above - m_rows.begin()) - 1;
}

int RowView::IndexOf(int rec) const {
    const auto it = std::find(m_rows.begin(), m_rows.end(), rec);
    return it != m_rows.end() ? static_cast<int>(it - m_rows.begin()) : -1;
}

void RowView::Insert(int row, int rec) {
    m_rows.insert(m_rows.begin() + row, rec);
}

void RowView::Remove(int row) {
    m_rows.erase(m_rows.begin() + row);
}

// The target counts positions after the removal: moving 0 to 2 in A, B, C gives B, C, A.
void RowView::Move(int from, int to) {
    const int rec = m_rows[from];
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, rec);
}

} // namespace zul
