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

// Change kind of a row in the change log and in a delta packet.
enum class RowChange : int { Original = 0, Modified = 1, Inserted = 2, Deleted = 3 };

} // namespace zul
