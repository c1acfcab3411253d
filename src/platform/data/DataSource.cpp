/*
 * Passes events from a dataset on to the controls bound to it. Events come in through notify and
 * notifyRow, are held back while the source is disabled or the dataset has its controls disabled,
 * then go to the links and after them to OnDataChange. Source and link keep plain pointers to each
 * other, as do source and dataset, so both ends must be updated on rebinding or destruction. A
 * handler may bind or unbind links while it runs, so the loops walk a copy of m_links.
 */
#include "platform/data/DataSource.h"

#include "platform/data/DataSet.h"

#include <algorithm>

namespace zul {

DataLink::~DataLink() {
    // Only unregisters: the deriving control is already destroyed here, so its OnDataEvent can no
    // longer be called.
    if (m_source) m_source->removeLink(this);
}

void DataLink::SetDataSource(DataSource* source) {
    if (m_source == source) return;
    if (m_source) m_source->removeLink(this);
    m_source = source;
    // Registered before the event goes out, so that a handler asking Active or GetDataSet sees the
    // new source.
    if (m_source) m_source->addLink(this);
    OnDataEvent(DataEvent::ActiveChange, nullptr);
}

DataSet* DataLink::GetDataSet() const {
    return m_source ? m_source->GetDataSet() : nullptr;
}

bool DataLink::Active() const {
    return m_source && m_source->Enabled() && m_source->GetDataSet() && m_source->GetDataSet()->Active();
}

DataSource::DataSource(QObject* parent)
    : QObject(parent) {}

DataSource::~DataSource() {
    if (m_dataSet) {
        auto& v = m_dataSet->m_sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    const auto links = m_links;
    for (DataLink* link : links) {
        // Cleared before the call, so the handler finds itself unlinked and the link's own
        // destructor will not call back into this source.
        link->m_source = nullptr;
        link->OnDataEvent(DataEvent::ActiveChange, nullptr);
    }
}

void DataSource::SetDataSet(DataSet* dataSet) {
    if (m_dataSet == dataSet) return;
    if (m_dataSet) {
        auto& v = m_dataSet->m_sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    m_dataSet = dataSet;
    if (m_dataSet) m_dataSet->m_sources.push_back(this);
    // OnStateChange runs before the links hear of the new dataset.
    stateMaybeChanged();
    const auto links = m_links;
    for (DataLink* link : links)
        link->OnDataEvent(DataEvent::ActiveChange, nullptr);
}

void DataSource::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    stateMaybeChanged();
    // A disabled source leaves its controls showing what they showed; re-enabling refreshes them.
    if (m_enabled && !(m_dataSet && m_dataSet->ControlsDisabled())) {
        const auto links = m_links;
        for (DataLink* link : links)
            link->OnDataEvent(DataEvent::ActiveChange, nullptr);
    }
}

DataSetState DataSource::State() const {
    if (!m_enabled || !m_dataSet) return DataSetState::Inactive;
    return m_dataSet->State();
}

void DataSource::notify(DataEvent event, Field* field) {
    if (!m_enabled) return;
    // Comes before the ControlsDisabled test, so OnStateChange still follows the dataset while its
    // controls are held back.
    if (event == DataEvent::UpdateState || event == DataEvent::ActiveChange) stateMaybeChanged();
    if (m_dataSet && m_dataSet->ControlsDisabled()) return;
    const auto links = m_links;
    for (DataLink* link : links) {
        // An earlier handler may have removed or destroyed this link; the pointer is looked up,
        // not followed, until it is found still registered.
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end()) link->OnDataEvent(event, field);
    }
    if (OnDataChange && (event == DataEvent::Scroll || event == DataEvent::DataSetChange ||
                         event == DataEvent::RecordChange || event == DataEvent::ActiveChange))
        OnDataChange(*this, event == DataEvent::RecordChange ? field : nullptr);
}

void DataLink::OnRowEvent(DataEvent, RowPhase phase, int, int) {
    if (phase == RowPhase::After) OnDataEvent(DataEvent::DataSetChange, nullptr);
}

void DataSource::notifyRow(DataEvent event, RowPhase phase, int row, int toRow) {
    if (!m_enabled || (m_dataSet && m_dataSet->ControlsDisabled())) return;
    const auto links = m_links;
    for (DataLink* link : links) {
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
            link->OnRowEvent(event, phase, row, toRow);
    }
    if (OnDataChange && phase == RowPhase::After) OnDataChange(*this, nullptr);
}

void DataSource::stateMaybeChanged() {
    const DataSetState s = State();
    if (s == m_reported) return;
    // Stored before the callback, so a nested call with the same state stops at the test above.
    m_reported = s;
    if (OnStateChange) OnStateChange(*this);
}

void DataSource::addLink(DataLink* link) {
    m_links.push_back(link);
}

void DataSource::removeLink(DataLink* link) {
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void DataSource::dataSetDestroyed() {
    m_dataSet = nullptr;
    // Set directly, so OnStateChange does not run for a destroyed dataset.
    m_reported = DataSetState::Inactive;
    const auto links = m_links;
    for (DataLink* link : links)
        link->OnDataEvent(DataEvent::ActiveChange, nullptr);
}

} // namespace zul
