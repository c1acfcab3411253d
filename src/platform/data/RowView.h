#pragma once
// The rows a dataset shows: its filter, its index order and the shown sequence of record ids.
// Filters and orderings never move data; the view is rebuilt over the record store instead.

#include "platform/data/DataSetState.h"
#include "platform/data/FilterExpression.h"
#include "platform/data/RecordStore.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zul {

class RowView {
public:
    explicit RowView(const RecordStore& store);
    ~RowView();
    RowView(const RowView&) = delete;
    RowView& operator=(const RowView&) = delete;

    // Filter: text, switch and options are kept while the compiled expression comes and goes
    // with the fields it was bound to.
    const QString& FilterText() const { return m_filterText; }
    void SetFilterText(const QString& text) { m_filterText = text; }
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered) { m_filtered = filtered; }
    FilterOptions Options() const { return m_filterOptions; }
    void SetOptions(FilterOptions options) { m_filterOptions = options; }
    // Binds the filter to the fields (no expression when it is off or blank); throws
    // EParseError naming the owner and the filter text.
    void CompileFilter(const FilterExpression::FieldResolver& resolve,
                       const FilterExpression::FieldTypeOf& typeOf, const QString& owner);

    // Index order: field names kept, their positions bound to the fields there are.
    const QStringList& IndexFields() const { return m_indexFields; }
    void SetIndexFields(const QStringList& names, std::vector<int> positions);
    void SetIndexPositions(std::vector<int> positions) { m_indexPos = std::move(positions); }
    bool Ordered() const { return !m_indexPos.empty(); }

    // Drops what is bound to fields (compiled filter, index positions), keeping names and text.
    void Unbind();
    // Rebuilding needs every record when the view filters or orders.
    bool NeedsAllRecords() const { return m_filterExpr || Ordered(); }

    // Whether a record belongs in the view: it holds a row and passes the filter.
    bool Accepts(int rec) const;
    // Shows every accepted record of the natural order, in index order.
    void Rebuild();
    // The position the row at `row` takes in the index order among the others (they are in order).
    int SortedPlace(int row) const;

    // The shown sequence.
    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Empty() const { return m_rows.empty(); }
    int At(int row) const { return m_rows[row]; }
    int IndexOf(int rec) const; // -1 when not shown
    void Append(int rec) { m_rows.push_back(rec); }
    void Insert(int row, int rec);
    void Remove(int row);
    void Move(int from, int to);
    void Clear() { m_rows.clear(); }

    std::size_t BytesHeld() const { return m_rows.capacity() * sizeof(int); }

private:
    bool rowLess(int recA, int recB) const;

    const RecordStore& m_store;
    std::vector<int> m_rows; // shown records in shown order

    QString m_filterText;
    bool m_filtered = false;
    FilterOptions m_filterOptions;
    std::unique_ptr<FilterExpression> m_filterExpr;

    QStringList m_indexFields;
    std::vector<int> m_indexPos;
};

} // namespace zul
