#pragma once
// One way for the dataset and grid tests to record a dataset's events: each event's name in the
// order the events run, and the data-source states under the same names.

#include "platform/data/DataSet.h"
#include "platform/data/DataSetState.h"

#include <QString>
#include <functional>

namespace zul::testsupport {

enum class Events { All, RowEvents }; // RowEvents: without the open and close events

// Installs a handler on each event that hands its name to note.
inline void RecordEvents(zul::DataSet& ds, const std::function<void(const char*)>& note,
                         Events which = Events::All) {
    auto rec = [note](const char* name) { return [note, name](zul::DataSet&) { note(name); }; };
    if (which == Events::All) {
        ds.BeforeOpen = rec("BeforeOpen");
        ds.AfterOpen = rec("AfterOpen");
        ds.BeforeClose = rec("BeforeClose");
        ds.AfterClose = rec("AfterClose");
    }
    ds.BeforeInsert = rec("BeforeInsert");
    ds.AfterInsert = rec("AfterInsert");
    ds.BeforeEdit = rec("BeforeEdit");
    ds.AfterEdit = rec("AfterEdit");
    ds.BeforePost = rec("BeforePost");
    ds.AfterPost = rec("AfterPost");
    ds.BeforeCancel = rec("BeforeCancel");
    ds.AfterCancel = rec("AfterCancel");
    ds.BeforeDelete = rec("BeforeDelete");
    ds.AfterDelete = rec("AfterDelete");
    ds.BeforeScroll = rec("BeforeScroll");
    ds.AfterScroll = rec("AfterScroll");
}

// "Inactive", "Browse", "Insert", "Edit".
inline QString StateName(zul::DataSetState s) {
    static const char* names[] = {"Inactive", "Browse", "Insert", "Edit"};
    return QLatin1String(names[static_cast<int>(s)]);
}

} // namespace zul::testsupport
