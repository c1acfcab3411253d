#pragma once
// "Clientes por Serviço" (ZUL02400): the module's main screen, a grid form in the host's MDI area.
// For the central of the session's branch it shows the aggregated branches, the menu
// types/services of the selected branch and the clients associated with the selected one, and
// sends every added or removed association to the application server at once.
//
// Components are public under their own names: the registration dialog reads the central code
// (medCdFilial), the current branch (qryFiliaisAgre), the current menu type/service
// (cdsTipoCardServ), the connection (netClienteServ) and reloads cdsClieServ.

#include "platform/ui/TfrmPadraoGrid.h"

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QSplitter;

namespace zul {
class ClientDataSet;
class DataSet;
class DataSource;
class Field;
class TADOIBQuery;
class TNetConnection;
} // namespace zul

namespace zul::ui {
class TBtnPesquisa;
class TButtonFlat;
class TDBGrid;
class TMaskEdit;
} // namespace zul::ui

class TfrmClienteServ : public zul::ui::TfrmPadraoGrid {
    Q_OBJECT
public:
    explicit TfrmClienteServ(QWidget* parent = nullptr);
    ~TfrmClienteServ() override;

    // Form.
    void FormCreate() override;
    void FormActivate() override;
    // Clears the module state around the base close handling, which releases the form.
    void FormClose(QObject* sender, zul::ui::CloseAction& action) override;
    void netClienteServBeforeConnect(zul::TNetConnection& sender);

    // Cascade of the three lists.
    void panFilialEnter();
    void panFilialExit();
    void qryFiliaisAgreAfterScroll(zul::DataSet& dataSet);
    void cdsTipoCardServAfterScroll(zul::DataSet& dataSet);

    // Commands.
    void sbtIncluirClick() override;
    void sbtAlterarClick() override;
    void sbtExcluirClick() override;
    void sbtConfirmarClick() override;
    void sbtCancelarClick() override;
    void sbtProcurarClick() override;
    void sbtVerificarClick() override;
    void sbtAutomaticoClick();

    // Client associations.
    void cdsClieServAfterInsert(zul::DataSet& dataSet);
    void cdsClieServBeforeEdit(zul::DataSet& dataSet);
    void cdsClieServBeforePost(zul::DataSet& dataSet);
    void cdsClieServAfterPost(zul::DataSet& dataSet);
    void cdsClieServAfterCancel(zul::DataSet& dataSet);
    void cdsClieServAfterDelete(zul::DataSet& dataSet);
    void dbgClieServColExit();
    void dbgClieServEditButtonClick();
    void cdsClieServNRINSJURCLIEGetText(zul::Field& sender, QString& text, bool displayText);
    void qryPesqClieNRINSJURCLIEGetText(zul::Field& sender, QString& text, bool displayText);

    // Command enabling.
    void dbgPadraoEnter();
    void dbgTipoCardServEnter();
    void dbgClieServEnter();
    void dtsPadraoStateChange(zul::DataSource& sender);
    void dtsTipoCardServStateChange(zul::DataSource& sender);
    void dtsClieServStateChange(zul::DataSource& sender);

    // Components, under their own names (base-form ones are inherited).
    zul::ui::TButtonFlat* sbtAutomatico = nullptr;
    QAction* mnuAutomatico = nullptr;
    QAction* mnuLinha5 = nullptr;
    QFrame* panFilial = nullptr; // enter and exit: panFilialEnter, panFilialExit
    QLabel* lblFilial = nullptr;
    zul::ui::TMaskEdit* medCdFilial = nullptr;
    zul::ui::TBtnPesquisa* btnFilial = nullptr;
    QLineEdit* edtNmFilial = nullptr;
    QFrame* Panel3 = nullptr;
    QSplitter* Splitter1 = nullptr;
    zul::ui::TDBGrid* dbgTipoCardServ = nullptr;
    QSplitter* Splitter2 = nullptr;
    QFrame* panCli = nullptr;
    zul::ui::TDBGrid* dbgClieServ = nullptr;

    zul::TADOIBQuery* qryFiliaisAgre = nullptr; // on dtsPadrao
    zul::TADOIBQuery* qryFilial = nullptr;
    zul::DataSource* dtsFilial = nullptr;
    zul::TADOIBQuery* qryCentral = nullptr;
    zul::DataSource* dtsCentral = nullptr;
    zul::TADOIBQuery* qryPesqClie = nullptr;
    zul::DataSource* dtsPesqClie = nullptr;
    zul::ClientDataSet* cdsTipoCardServ = nullptr;
    zul::DataSource* dtsTipoCardServ = nullptr;
    zul::ClientDataSet* cdsClieServ = nullptr;
    zul::DataSource* dtsClieServ = nullptr;
    zul::ClientDataSet* cdsValidaClie = nullptr;
    zul::TNetConnection* netClienteServ = nullptr;

private:
    void buildUi();
    void buildDataSets();
    void bindEvents();
    // Validates the current row's client; a blank inscription is an error only when asked.
    void Vd_Cliente(bool raiseWhenBlank);
    // Switches every command off and disables the menu-type/service list.
    void DesabilitaBotao();
    // Sends the change log of cdsClieServ and merges it when the server accepted it.
    void GravaAlteracoes();
    // Sets the eight commands, each menu item first and then its button.
    void HabilitaComandos(bool incluir, bool excluir, bool procurar, bool confirmar, bool automatico);
    QString CodigoCentral() const;
};
