/*
 * A small button that runs a modal lookup and writes the first field of the chosen row into an
 * associated edit. Its callbacks are tried in a fixed order: OnClick replaces everything,
 * OnBeforePesq can stop the lookup, and OnAfterPesq takes over from filling the edit.
 */
#include "platform/ui/TBtnPesquisa.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Pesquisar.h"
#include "platform/ui/TDBGridGuard.h"
#include "platform/ui/TMaskEdit.h"

#include <QLineEdit>

namespace zul::ui {

TBtnPesquisa::TBtnPesquisa(QWidget* parent)
    : QToolButton(parent) {
    setAutoRaise(true);
    setFixedSize(21, 21);
    setFocusPolicy(Qt::NoFocus);
    setText(QStringLiteral("..."));
    SetHint(QStringLiteral("Pesquisar"));
    connect(this, &QToolButton::clicked, this, [this] { gridsupport::Guarded([this] { Pesquisa(); }); });
}

void TBtnPesquisa::SetHint(const QString& hint) {
    setToolTip(hint);
    setStatusTip(hint);
}

void TBtnPesquisa::Pesquisa() {
    if (OnClick) {
        OnClick();
        return;
    }
    bool proceed = true;
    if (OnBeforePesq) OnBeforePesq(proceed);
    if (!proceed) return;
    // m_source is a QPointer, so it also reads as null once the source has been destroyed.
    if (!m_source || !m_source->GetDataSet())
        throw zul::EDataSetError(
            QStringLiteral("Pesquisa '%1': nenhuma fonte de dados informada.").arg(objectName()));
    // Without a search box and with the row restored on cancel, so giving up leaves both dataset
    // and edit unchanged.
    if (!Pesquisar(m_source, m_title + u'|' + m_emptyError, false, true)) return;
    if (OnAfterPesq) {
        OnAfterPesq();
        return;
    }
    zul::DataSet* ds = m_source->GetDataSet();
    if (m_associate && ds->FieldCount() > 0) {
        const QString code = ds->Fields(0)->AsString();
        if (auto* masked = qobject_cast<TMaskEdit*>(m_associate.data()))
            masked->SetText(code); // through its mask, as typed
        else
            m_associate->setText(code);
        // QLineEdit::setText clears the modified flag; it is set again so the code counts as user
        // input.
        m_associate->setModified(true);
        if (m_associate->isEnabled()) m_associate->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace zul::ui
