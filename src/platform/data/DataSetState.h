#pragma once

#include <QFlags>

namespace zul {

enum class DataSetState { Inactive, Browse, Insert, Edit };

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

enum class FilterOption { CaseInsensitive = 0x1, NoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(FilterOptions, FilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FilterOptions)

enum class DataEvent {
    ActiveChange,  // opened or closed
    DataSetChange, // rows, order or content changed as a whole
    Scroll,        // the current row moved
    RecordChange,  // a value of the current row changed (field given) or the row was refreshed
    UpdateState,   // the dataset's state changed
    LayoutChange,  // field visibility, labels or widths changed
    UpdateRecord,  // controls write back text still being edited
    FocusControl,  // put the focus on the field given
    RowsAppended,  // rows fetched on demand were added at the end of the visible rows
    // One visible row, told through DataLink::OnRowEvent with its position, before and after.
    RowInserted, // a new row at the position
    RowRemoved,  // the row at the position went (cancelled, deleted or filtered out)
    RowMoved,    // the row at the position moved to another (a posted row sorted into place)
    RowChanged,  // the values of the row at the position changed (posted or restored)
};

// A row notice comes twice: before the row changes (the controls still see the old rows) and
// after it. A changed row is told after only.
enum class RowPhase { Before, After };

// Change kind of a row in the change log and in a delta packet.
enum class RowChange : int { Original = 0, Modified = 1, Inserted = 2, Deleted = 3 };

} // namespace zul
