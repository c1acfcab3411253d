#pragma once
// A dataset's records, column by column, with their natural order and the flags of the
// records that hold no row to show.

#include "platform/data/Column.h"

#include <cstdint>
#include <vector>

namespace zul {

struct RecordStore {
    std::vector<Column> columns;       // one per field index, each holding every record
    std::vector<std::uint8_t> dead;    // 1: record holds no row (cancelled insertion, deleted, merged away)
    std::vector<std::uint8_t> deleted; // 1: deleted row kept for the change log
    std::vector<int> natural;          // live records in natural order (deleted ones kept, flagged)

    int Count() const { return columns.empty() ? 0 : columns.front().Size(); }
    bool Shows(int rec) const { return !dead[rec] && !deleted[rec]; }
};

} // namespace zul
