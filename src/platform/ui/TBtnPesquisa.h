#pragma once
// Lookup button beside an edit: lists a data source and puts the chosen row's code into the edit.

#include "platform/data/DataSource.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <functional>

namespace zul::ui {

class TBtnPesquisa : public QToolButton {
    Q_OBJECT
public:
    explicit TBtnPesquisa(QWidget* parent = nullptr);

    // The edit the code goes into (a line edit or a masked edit).
    QLineEdit* Associate() const { return m_associate; }
    void SetAssociate(QLineEdit* edit) { m_associate = edit; }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    zul::DataSource* GetDataSource() const { return m_source; }
    void SetDataSource(zul::DataSource* source) { m_source = source; }
    const QString& EmptyError() const { return m_emptyError; }
    void SetEmptyError(const QString& text) { m_emptyError = text; }
    void SetHint(const QString& hint);

    // Runs before the list; setting the flag false stops it.
    std::function<void(bool& proceed)> OnBeforePesq;
    // Runs after a choice, with the dataset on the chosen row, instead of filling the edit.
    std::function<void()> OnAfterPesq;
    // Replaces the list entirely.
    std::function<void()> OnClick;

    // What a click does.
    void Pesquisa();

private:
    QPointer<QLineEdit> m_associate;
    QPointer<zul::DataSource> m_source;
    QString m_title;
    QString m_emptyError;
};

} // namespace zul::ui
