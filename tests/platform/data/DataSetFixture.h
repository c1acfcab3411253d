/*
 * Hands tests a CODE and NAME dataset without data and packets to load into it with SetData, then
 * reads the rows back as one short string in their current order. Packet and dataset declare the
 * same names, types and widths, so a change to one must be made in the other. Recorder attaches to
 * a dataset and collects what happens to it in one log, which take returns and empties.
 */
#pragma once
// Small fixtures for the dataset tests: a two-field client dataset and an event recorder.

#include "EventRecorder.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QStringList>
#include <memory>

namespace fixture {

// Names may be shorter than codes: a row without one gets "name " and its code, so code C alone
// gives "name C".
inline zul::DataPacket codesPacket(const QStringList& codes, const QStringList& names = {}) {
    zul::DataPacket p({{QStringLiteral("CODE"), zul::FieldType::String, 4},
                       {QStringLiteral("NAME"), zul::FieldType::String, 30}});
    for (int i = 0; i < codes.size(); ++i)
        p.AppendRow(
            {codes[i], i < names.size() ? QVariant(names[i]) : QVariant(QStringLiteral("name ") + codes[i])});
    return p;
}

inline std::unique_ptr<zul::ClientDataSet> codesDataSet() {
    auto ds = std::make_unique<zul::ClientDataSet>();
    ds->setObjectName(QStringLiteral("cdsTest"));
    ds->AddField({QStringLiteral("CODE"), zul::FieldType::String, 4});
    ds->AddField({QStringLiteral("NAME"), zul::FieldType::String, 30});
    return ds;
}

// Records the dataset's events and its data source's state changes, in order.
struct Recorder {
    QStringList log;
    zul::DataSource source;

    // Both callbacks capture this, so a Recorder must stay at its address and outlive the events
    // it listens to.
    explicit Recorder(zul::DataSet& ds) {
        zul::testsupport::RecordEvents(ds, [this](const char* name) { log << QLatin1String(name); });
        // Attached before OnStateChange is set, so a state change caused by the attaching itself
        // is not logged.
        source.SetDataSet(&ds);
        source.OnStateChange = [this](zul::DataSource& s) {
            log << QStringLiteral("state:%1").arg(zul::testsupport::StateName(s.State()));
        };
    }
    QString take() {
        const QString s = log.join(u',');
        log.clear();
        return s;
    }
};

inline QString codes(zul::DataSet& ds) {
    QStringList out;
    for (int r = 0; r < ds.FetchedRowCount(); ++r)
        out << ds.ValueAt(r, ds.FieldByName(QStringLiteral("CODE"))->Index()).toString();
    return out.join(u' ');
}

} // namespace fixture
