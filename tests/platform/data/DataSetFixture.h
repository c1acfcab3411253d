#pragma once
// Small fixtures for the dataset tests: a two-field client dataset and an event recorder.

#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QStringList>
#include <memory>

namespace fixture {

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

    explicit Recorder(zul::DataSet& ds) {
        auto rec = [this](const char* name) {
            return [this, name](zul::DataSet&) { log << QLatin1String(name); };
        };
        ds.BeforeOpen = rec("BeforeOpen");
        ds.AfterOpen = rec("AfterOpen");
        ds.BeforeClose = rec("BeforeClose");
        ds.AfterClose = rec("AfterClose");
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
        source.SetDataSet(&ds);
        source.OnStateChange = [this](zul::DataSource& s) {
            static const char* names[] = {"Inactive", "Browse", "Insert", "Edit"};
            log << QStringLiteral("state:%1").arg(QLatin1String(names[static_cast<int>(s.State())]));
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
