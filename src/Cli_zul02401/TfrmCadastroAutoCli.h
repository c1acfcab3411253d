#pragma once
// "Cadastro Automático de Clientes" (ZUL02401): the modal dialog that has the application server
// register one client under every menu type/service of the main screen's current branch, or under
// a list of them picked in the multi-select picker.

#include "platform/ui/TfrmRotiGeral.h"

#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TfrmClienteServ;

namespace zul {
class ClientDataSet;
class DataSource;
class Field;
class TADOIBQuery;
namespace ui {
class TBtnPesquisa;
class TMaskEdit;
} // namespace ui
} // namespace zul

class TfrmCadastroAutoCli : public zul::ui::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmCadastroAutoCli(QWidget* parent = nullptr);

    // Loads the branch's menu types/services through the main screen's connection.
    void FormCreate() override;
    void FormActivate() override;
    // Empties the list after the base close handling.
    void FormClose(QObject* sender, zul::ui::CloseAction& action) override;
    // Validates, has the server register the client, reloads and re-positions the main screen.
    void sbtConfirmaClick() override;

    void rbtTTipoCardServClick();
    void rbtLTipoCardServClick();
    void btnTipoCardServClick();
    void medClienteEnter();
    void medClienteChange();
    void medClienteExit();
    void BtpClienteBeforePesq(bool& proceed);
    void BtpClienteAfterPesq();
    void qryPesqClieNRINSJURCLIEGetText(zul::Field& sender, QString& text, bool displayText);

    // The main screen the dialog reads and writes; raises when it is not open.
    static TfrmClienteServ& Principal();

    // The chosen menu types/services ("_KEY_KEY_"), for callers that look on.
    const QString& ListaTipoServ() const { return m_ListaTipoServ; }

    // Components, under their own names.
    QLabel* lblFilial = nullptr;
    zul::ui::TMaskEdit* medCdFilial = nullptr;
    zul::ui::TBtnPesquisa* btnFilial = nullptr;
    QLineEdit* edtNmFilial = nullptr;
    QFrame* Bevel1 = nullptr;
    QGroupBox* grbTipoCardServ = nullptr;
    QRadioButton* rbtTTipoCardServ = nullptr;
    QRadioButton* rbtLTipoCardServ = nullptr;
    zul::ui::TBtnPesquisa* btnTipoCardServ = nullptr;
    QLabel* lblCliente = nullptr;
    zul::ui::TMaskEdit* medCliente = nullptr;
    zul::ui::TBtnPesquisa* BtpCliente = nullptr;
    QLineEdit* edtCliente = nullptr;

    zul::ClientDataSet* cdsTipoCardServAux = nullptr;
    zul::DataSource* dtsTipoCardServ = nullptr;
    zul::TADOIBQuery* qryPesqClie = nullptr;
    zul::DataSource* dtsPesqClie = nullptr;

protected:
    // The buttons take no focus: Enter (or Ctrl+Enter, as in the picker) confirms, F3 opens the
    // lookup beside the focused entry.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUi();
    void buildData();
    void Vd_Cliente(bool raiseWhenBlank);
    void Vd_Lista();

    QString m_ListaTipoServ;
    // The client text the name in edtCliente belongs to; a new mask alone does not change it.
    QString m_clienteText;
};
