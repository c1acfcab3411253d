/*
 * Runs one picker call from the caller's list to the confirmed one, passing its state to the form
 * through module variables. PesquisaTipoServ fills those variables, binds the form to the caller's
 * dataset, replaces the dataset's after-open handler and shows the form modally. The form rewrites
 * ResultList only on confirmation, so a cancelled call hands the incoming list back. CallScope
 * undoes the hook and drops the state on every way out, exceptions included.
 */
#include "Cli_zul02402/Cli_zul02402.h"

#include "Cli_zul02402/ChosenKeyList.h"
#include "Cli_zul02402/TfrmPesqServico.h"
#include "platform/core/Errors.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormBase.h"

#include <QPointer>

TfrmPesqServico* frmPesqServico = nullptr;

namespace Cli_zul02402 {

QString KeyFieldName;
QString ResultList;
QString PickerCaption;
QString EmptyMessage;
zul::DataSet::NotifyEvent SavedAfterOpen;
std::vector<int> OrderMap;
std::unique_ptr<ChosenKeyList> ChosenKeys;
int SearchTicks = 0;

void Initialization() {
    frmPesqServico = nullptr;
}

void Finalization() {
    frmPesqServico = nullptr;
    ChosenKeys.reset();
    SavedAfterOpen = nullptr;
}

namespace {

// Puts the caller's dataset and the module state back however the call ends: its own after-open
// handler, no picker form left unreleased, no chosen keys kept.
class CallScope {
public:
    explicit CallScope(zul::DataSet& dataSet)
        : m_dataSet(dataSet) {}
    ~CallScope() {
        if (m_hooked) m_dataSet.AfterOpen = SavedAfterOpen;
        SavedAfterOpen = nullptr;
        // The grid lets go of the caller's data source first, because a closed form may still
        // exist here while it waits for its own release.
        if (m_form) {
            // A form that was shown has released itself; one that never was is released here.
            m_form->dbgArquivo->SetDataSource(nullptr);
            if (!m_form->IsClosed()) delete m_form.data();
        }
        frmPesqServico = nullptr;
        ChosenKeys.reset();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    void Hook(TfrmPesqServico* form) {
        SavedAfterOpen = m_dataSet.AfterOpen;
        // The handler holds a guarded pointer, so an open that comes after the form is gone does
        // nothing.
        QPointer<TfrmPesqServico> target(form);
        m_dataSet.AfterOpen = [target](zul::DataSet& ds) {
            if (target) target->AfterOpenPesqServ(ds);
        };
        m_hooked = true;
    }
    QPointer<TfrmPesqServico> m_form;

private:
    zul::DataSet& m_dataSet;
    bool m_hooked = false;
};

} // namespace

} // namespace Cli_zul02402

bool PesquisaTipoServ(zul::DataSource* DataSource, const QString& KeyField, const QString& Title,
                      bool AllMarked, QString& List) {
    using namespace Cli_zul02402;
    (void)AllMarked; // the picker behaves the same either way
    zul::DataSet* ds = DataSource ? DataSource->GetDataSet() : nullptr;
    if (!ds) throw zul::Exception(QStringLiteral("A pesquisa não tem conjunto de dados."));

    bool result = true;
    KeyFieldName = KeyField;
    ChosenKeys = std::make_unique<ChosenKeyList>();
    ResultList = List;
    // Made once ChosenKeys exists and before the form does, so a failure from here on still clears
    // both.
    CallScope scope(*ds);
    frmPesqServico = zul::ui::CreateForm<TfrmPesqServico>();
    scope.m_form = frmPesqServico;

    const qsizetype bar = Title.indexOf(u'|');
    // "Serviços|Nada a listar" gives the caption "Serviços" and the empty message "Nada a listar";
    // without a bar the whole title is the caption.
    PickerCaption = bar < 0 ? Title : Title.left(bar);
    EmptyMessage = bar < 0 ? QString() : Title.mid(bar + 1);

    TfrmPesqServico* form = frmPesqServico;
    form->setWindowTitle(PickerCaption);
    form->dbgArquivo->SetDataSource(DataSource);
    scope.Hook(form);
    ds->SetFilterOptions(zul::FilterOption::CaseInsensitive);
    ds->SetFilter(QString());
    ds->SetFiltered(false);
    // Reads the fields through the grid, so the data source must already be set.
    form->MontaOrdem();
    SearchTicks = 0;

    if (form->AbreLista()) result = form->ShowModal() == zul::ui::mrOk;

    ds->AfterOpen = SavedAfterOpen;
    List = ResultList;
    return result;
}
