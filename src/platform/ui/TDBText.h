#pragma once
// A label showing one field's display text of the current row of a data source.

#include "platform/data/DataSource.h"

#include <QLabel>

namespace zul::ui {

class TDBText : public QLabel, private zul::DataLink {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr, const QString& name = {});
    ~TDBText() override;

    void SetDataSource(zul::DataSource* source) { DataLink::SetDataSource(source); }
    zul::DataSource* DataSource() const { return GetDataSource(); }
    // A field the dataset lacks shows nothing.
    void SetDataField(const QString& fieldName);
    const QString& DataField() const { return m_fieldName; }

protected:
    void OnDataEvent(zul::DataEvent event, zul::Field* field) override;

private:
    void refresh();

    QString m_fieldName;
};

} // namespace zul::ui
