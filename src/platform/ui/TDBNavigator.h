#pragma once
// The record navigator: first, prior, next, last, insert, delete, post and cancel over a data source.

#include "platform/data/DataSource.h"

#include <QWidget>
#include <array>

class QToolButton;

namespace zul::ui {

class TDBNavigator : public QWidget, private zul::DataLink {
    Q_OBJECT
public:
    enum NavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel };
    static constexpr int ButtonCount = 8;

    explicit TDBNavigator(QWidget* parent = nullptr, const QString& name = {});
    ~TDBNavigator() override;

    void SetDataSource(zul::DataSource* source) { DataLink::SetDataSource(source); }
    zul::DataSource* DataSource() const { return GetDataSource(); }
    // Asks "Excluir registro?" before deleting (on by default).
    void SetConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool ConfirmDelete() const { return m_confirmDelete; }

    // Does what the button does, inside the handler guard, when the button is enabled.
    void BtnClick(NavigateBtn button);
    QToolButton* Button(NavigateBtn button) const { return m_buttons[button]; }

protected:
    void OnDataEvent(zul::DataEvent event, zul::Field* field) override;
    void changeEvent(QEvent* event) override;

private:
    void updateButtons();
    void act(NavigateBtn button);

    std::array<QToolButton*, ButtonCount> m_buttons{};
    bool m_confirmDelete = true;
};

} // namespace zul::ui
