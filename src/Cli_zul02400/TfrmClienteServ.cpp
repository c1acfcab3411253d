/*
 * Links clients to a menu type/service of a branch, under one central. The data moves as a
 * cascade: the central's code loads the services and the branches, the current branch filters the
 * services, and the current service fetches its clients from the server. Branches and client
 * lookups come from the form's own queries, while services, clients and associations go through
 * netClienteServ. Clients are added or removed in cdsClieServ, whose change log is sent right
 * after a post or a delete. Much of this runs inside dataset events, so opening, filtering or
 * scrolling one list can trigger calls for the next. The state-change handlers decide which
 * commands and lists are usable, mostly from the focused grid.
 */
#include "Cli_zul02400/TfrmClienteServ.h"

#include "Cli_zul02400/Cli_zul02400.h"
#include "Cli_zul02401/Cli_zul02401.h"
#include "domain/Inscricao.h"
#include "domain/LookupQueries.h"
#include "domain/Records.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/FilterExpression.h"
#include "platform/db/TADOIBQuery.h"
#include "platform/net/CheckResultServ.h"
#include "platform/net/TNetConnection.h"
#include "platform/session/Session.h"
#include "platform/text/TextRoutines.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/GridRoutines.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MensErro.h"
#include "platform/ui/Pesquisar.h"
#include "platform/ui/Procura.h"
#include "platform/ui/StandardGlyphs.h"
#include "platform/ui/TBtnPesquisa.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TDBText.h"
#include "platform/ui/TMaskEdit.h"
#include "platform/ui/TMessages.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

using zul::DataSetState;
using zul::ui::TDBGrid;

namespace {

// Names the inscription field in both cdsClieServ and qryPesqClie, and the grid column bound to
// it; handlers compare the selected column's field with this text.
const QString kInscricao = QStringLiteral("NRINSJURCLIE");

// False while the dataset is closed as well as during an insert, so commands tied to it go off in
// both cases.
bool Browsing(const zul::DataSource* source) {
    return source->State() == DataSetState::Browse;
}

// Active is tested first, so a closed dataset counts as having no rows and IsEmpty is asked of
// open ones only.
bool HasRows(const zul::DataSet* dataSet) {
    return dataSet->Active() && !dataSet->IsEmpty();
}

// Text of a field in the current row. The name must belong to the dataset, as the field is used
// without a null test.
QString Campo(const zul::DataSet* dataSet, const char* name) {
    return dataSet->FieldByName(QLatin1String(name))->AsString();
}

// The busy animation over the host's main window (the kinds of loading and connecting).
QWidget* JanelaPrincipal() {
    return zul::session::Session::Instance().MainWindow();
}

// The layout and the label are children of the panel, so the panel deletes them and the caller
// must not delete the returned label.
QLabel* TituloPainel(QFrame* panel, const QString& caption) {
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(caption, panel);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
    return label;
}

} // namespace

// ---- composition ------------------------------------------------------------------------------

TfrmClienteServ::TfrmClienteServ(QWidget* parent)
    : zul::ui::TfrmPadraoGrid(parent) {
    setObjectName(QStringLiteral("frmClienteServ"));
    setWindowTitle(QStringLiteral("Clientes por Serviço"));
    lblCodTela->setText(QStringLiteral("ZUL02400"));
    // The three steps depend on this order: the grids and the search button take the data sources
    // made first, and the handlers are attached to fields, widgets and menu items that must
    // already exist.
    buildDataSets();
    buildUi();
    bindEvents();
    // Room for the three lists side by side inside the host window.
    Frame()->resize(940, 600);
}

// Detaches the three grids while datasets and grids both still exist; the datasets are created
// with the form as parent and outlive this body.
TfrmClienteServ::~TfrmClienteServ() {
    // The datasets go before the grids' models would read them again.
    dbgClieServ->SetDataSource(nullptr);
    dbgTipoCardServ->SetDataSource(nullptr);
    dbgPadrao->SetDataSource(nullptr);
}

void TfrmClienteServ::buildDataSets() {
    using namespace zul;
    // Takes a plain function, so the definition of each query stays in the domain code. That setup
    // must also create the fields, since bindEvents attaches to a field of qryPesqClie before the
    // query is first opened.
    auto consulta = [this](void (*setup)(TADOIBQuery&)) {
        auto* query = new TADOIBQuery(this);
        setup(*query); // names it, too
        return query;
    };
    // The fields are added up front rather than taken from the first data received, which lets
    // bindEvents hook the inscription field while the dataset is still closed.
    auto conjunto = [this](const char* name, const std::vector<FieldDef>& fields) {
        auto* cds = new ClientDataSet(this);
        cds->setObjectName(QLatin1String(name));
        cds->AddFields(fields);
        return cds;
    };
    auto fonte = [this](const char* name, DataSet* dataSet) {
        auto* source = new DataSource(this);
        source->setObjectName(QLatin1String(name));
        source->SetDataSet(dataSet);
        return source;
    };
    qryFiliaisAgre = consulta(domain::SetupQryFiliaisAgre);
    dtsPadrao->SetDataSet(qryFiliaisAgre);
    qryFilial = consulta(domain::SetupQryFilial);
    dtsFilial = fonte("dtsFilial", qryFilial);
    qryCentral = consulta(domain::SetupQryCentral);
    dtsCentral = fonte("dtsCentral", qryCentral);
    qryPesqClie = consulta(domain::SetupQryPesqClie);
    dtsPesqClie = fonte("dtsPesqClie", qryPesqClie);
    cdsTipoCardServ = conjunto("cdsTipoCardServ", domain::TipoCardServFields());
    dtsTipoCardServ = fonte("dtsTipoCardServ", cdsTipoCardServ);
    cdsClieServ = conjunto("cdsClieServ", domain::ClieServFields());
    // The log is what GravaAlteracoes counts and sends: without it there would be no delta to tell
    // the server which rows were inserted or deleted.
    cdsClieServ->SetLogChanges(true);
    dtsClieServ = fonte("dtsClieServ", cdsClieServ);
    // Has no data source because it is not shown: Vd_Cliente only asks whether the answer holds a
    // row.
    cdsValidaClie = conjunto("cdsValidaClie", domain::ValidaClieFields());

    netClienteServ = new TNetConnection(this);
    netClienteServ->setObjectName(QStringLiteral("netClienteServ"));
    netClienteServ->SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
    // A starting value only; netClienteServBeforeConnect puts the session's host and port in its
    // place before a connection is made.
    netClienteServ->SetHost(QStringLiteral("localhost"));
    // Calls made by this form hand their result to CheckResultServ, and the handlers rely on that
    // step to raise when a call failed.
    netClienteServ->SetThrowException(false);

    // Each entry is a key, a bar and the text, and handlers look the text up by key. Renaming a
    // key here means changing the Msg calls that use it.
    msgPadrao->SetMessages({
        QStringLiteral("Excl|Confirma exclusão?"),
        QStringLiteral("Cliente|Cliente"),
        QStringLiteral("Cliente_ni|Cliente deve ser informado."),
        QStringLiteral("Cliente_Ncad|Cliente não cadastrado."),
        QStringLiteral("Cliente_ja_cad|Cliente já cadastrado."),
        QStringLiteral("FILIAL_ni|Filial deve ser informada."),
        QStringLiteral("Fil_Ncad|Filial não cadastrada."),
        QStringLiteral("Fil_Cad_Mer|Filial não cadastrada como central de alimentação escolar."),
        QStringLiteral(
            "N_Filial_Centr|Filial não está ligada a uma central de alimentação escolar. O cadastro "
            "deve ser realizado na matriz."),
        QStringLiteral("NCli_cad|Não há cliente cadastrado."),
    });
}

void TfrmClienteServ::buildUi() {
    using namespace zul::ui;

    // Toolbar and maintenance menu: the screen's own command before print, help and close.
    sbtAutomatico = new TButtonFlat(panMenu, QStringLiteral("sbtAutomatico"));
    sbtAutomatico->setFixedSize(21, 21);
    sbtAutomatico->SetGlyph(StandardGlyph(QStringLiteral("automatico"), true),
                            StandardGlyph(QStringLiteral("automatico"), false));
    sbtAutomatico->SetHint(QStringLiteral("Cadastramento Automático"));
    sbtAutomatico->SetShowHint(true);
    // Starts off; dtsClieServStateChange turns it on when the client list has the focus, is
    // browsing and there is a service to work on.
    sbtAutomatico->setEnabled(false);
    InsertToolButton(sbtAutomatico);
    sbtImprimir->setEnabled(false);
    mnuAutomatico = AppendMenuItem(QStringLiteral("mnuAutomatico"), QStringLiteral("Ca&dastro Automático"));
    mnuLinha5 = AppendMenuItem(QStringLiteral("mnuLinha5"), QStringLiteral("-"));

    // Central selector: a strip across the top.
    panFilial = new QFrame(panConteudo);
    panFilial->setObjectName(QStringLiteral("panFilial"));
    panFilial->setFrameShape(QFrame::StyledPanel);
    auto* strip = new QHBoxLayout(panFilial);
    strip->setContentsMargins(6, 4, 6, 4);
    lblFilial = new QLabel(QStringLiteral("Central de Alimentação Escolar"), panFilial);
    lblFilial->setObjectName(QStringLiteral("lblFilial"));
    QFont bold = lblFilial->font();
    bold.setBold(true);
    lblFilial->setFont(bold);
    // The selector's controls are built disabled: the central is not typed in at start-up but
    // worked out by FormCreate from the session's branch.
    lblFilial->setEnabled(false);
    medCdFilial = new TMaskEdit(panFilial, QStringLiteral("medCdFilial"));
    // Delphi mask syntax: up to four optional letters or digits, turned to upper case, with a
    // space as the blank character.
    medCdFilial->SetEditMask(QStringLiteral(">aaaa;0; "));
    medCdFilial->SetMaxLength(4);
    medCdFilial->SetColor(clBtnFace());
    medCdFilial->setFixedWidth(55);
    medCdFilial->setEnabled(false);
    lblFilial->setBuddy(medCdFilial);
    btnFilial = new TBtnPesquisa(panFilial);
    btnFilial->setObjectName(QStringLiteral("btnFilial"));
    btnFilial->SetHint(QStringLiteral("Pesquisar"));
    btnFilial->SetAssociate(medCdFilial);
    btnFilial->SetTitle(QStringLiteral("Filial"));
    btnFilial->SetDataSource(dtsCentral);
    btnFilial->SetEmptyError(QStringLiteral("Não há filial cadastrada."));
    btnFilial->setEnabled(false);
    edtNmFilial = new QLineEdit(panFilial);
    edtNmFilial->setObjectName(QStringLiteral("edtNmFilial"));
    edtNmFilial->setEnabled(false);
    QPalette face = edtNmFilial->palette();
    face.setColor(QPalette::Base, clBtnFace());
    edtNmFilial->setPalette(face);
    strip->addWidget(lblFilial);
    strip->addWidget(medCdFilial);
    strip->addWidget(btnFilial);
    strip->addWidget(edtNmFilial, 1);

    // Branch list on the left; menu types/services above clients on the right.
    Splitter1 = new QSplitter(Qt::Horizontal, panConteudo);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(2);
    // Stops the user from dragging a pane down to nothing, which would hide a list the others
    // depend on.
    Splitter1->setChildrenCollapsible(false);

    auto* esquerda = new QWidget(Splitter1);
    esquerda->setObjectName(QStringLiteral("panFilialAgre"));
    auto* esquerdaLayout = new QVBoxLayout(esquerda);
    esquerdaLayout->setContentsMargins(0, 0, 0, 0);
    esquerdaLayout->setSpacing(0);
    Panel3 = new QFrame(esquerda);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    TituloPainel(Panel3, QStringLiteral("Filial Agregada"));
    esquerdaLayout->addWidget(Panel3);
    // The base form has already placed its grid in the content layout. It is taken out before it
    // moves to the left pane, so that two layouts do not manage the same widget.
    ContentLayout()->removeWidget(dbgPadrao);
    dbgPadrao->setParent(esquerda);
    esquerdaLayout->addWidget(dbgPadrao, 1);
    dbgPadrao->SetOptions(TDBGrid::Option::Titles | TDBGrid::Option::ColumnResize |
                          TDBGrid::Option::ColLines | TDBGrid::Option::RowLines | TDBGrid::Option::Tabs |
                          TDBGrid::Option::RowSelect | TDBGrid::Option::AlwaysShowSelection |
                          TDBGrid::Option::ConfirmDelete | TDBGrid::Option::CancelOnExit);
    dbgPadrao->AddColumn(QStringLiteral("CDFILIAL"), {}, 55);
    dbgPadrao->AddColumn(QStringLiteral("NMFILIAL"), {}, 200);

    Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(2);
    Splitter2->setChildrenCollapsible(false);
    dbgTipoCardServ = new TDBGrid(Splitter2);
    dbgTipoCardServ->setObjectName(QStringLiteral("dbgTipoCardServ"));
    dbgTipoCardServ->SetDataSource(dtsTipoCardServ);
    dbgTipoCardServ->SetColor(clInfoBk());
    // Services are only chosen here. Their current row supplies the menu type and service codes
    // for the client fetch and for new associations.
    dbgTipoCardServ->SetReadOnly(true);
    dbgTipoCardServ->SetOptions(TDBGrid::Option::Titles | TDBGrid::Option::ColumnResize |
                                TDBGrid::Option::ColLines | TDBGrid::Option::RowLines |
                                TDBGrid::Option::Tabs | TDBGrid::Option::RowSelect |
                                TDBGrid::Option::AlwaysShowSelection | TDBGrid::Option::ConfirmDelete);
    dbgTipoCardServ->AddColumn(QStringLiteral("DSTIPOSERV"), {}, 362);

    auto* clientes = new QWidget(Splitter2);
    clientes->setObjectName(QStringLiteral("panClientes"));
    auto* clientesLayout = new QVBoxLayout(clientes);
    clientesLayout->setContentsMargins(0, 0, 0, 0);
    clientesLayout->setSpacing(0);
    panCli = new QFrame(clientes);
    panCli->setObjectName(QStringLiteral("panCli"));
    TituloPainel(panCli, QStringLiteral("Cliente"));
    clientesLayout->addWidget(panCli);
    dbgClieServ = new TDBGrid(clientes);
    dbgClieServ->setObjectName(QStringLiteral("dbgClieServ"));
    dbgClieServ->SetDataSource(dtsClieServ);
    dbgClieServ->SetColor(clInfoBk());
    // Unlike the other two lists, this one has Editing and lacks RowSelect, because a new client
    // is typed directly into a cell.
    dbgClieServ->SetOptions(TDBGrid::Option::Editing | TDBGrid::Option::Titles |
                            TDBGrid::Option::ColumnResize | TDBGrid::Option::ColLines |
                            TDBGrid::Option::RowLines | TDBGrid::Option::Tabs |
                            TDBGrid::Option::AlwaysShowSelection | TDBGrid::Option::ConfirmDelete);
    dbgClieServ->AddColumn(kInscricao, {}, 140);
    // Read-only because the name is copied from the client found by Vd_Cliente or picked in the
    // search window.
    dbgClieServ->AddColumn(QStringLiteral("NMRAZSOCCLIE"), {}, 220)->SetReadOnly(true);
    clientesLayout->addWidget(dbgClieServ, 1);
    Splitter2->setSizes({200, 300});
    // QSplitter treats these as proportions when the real width differs: 290 of 910 gives the
    // branches about 32 percent and leaves the rest to the right side. In the same way, 200 and
    // 300 above split the height 40 to 60.
    Splitter1->setSizes({290, 620});

    ContentLayout()->addWidget(panFilial);
    // The stretch of 1 gives the lists the height that the selector strip does not need.
    ContentLayout()->addWidget(Splitter1, 1);

    dbtNome->SetDataField(QStringLiteral("NMFILIAL"));

    // Keyboard order: selector, branches, menu types/services, clients.
    setTabOrder(medCdFilial, btnFilial);
    // Each call starts at the widget where the one before ended. Qt builds the chain from such
    // pairs, so a new control must be inserted into the sequence and not just appended.
    setTabOrder(btnFilial, dbgPadrao);
    setTabOrder(dbgPadrao, dbgTipoCardServ);
    setTabOrder(dbgTipoCardServ, dbgClieServ);
}

void TfrmClienteServ::bindEvents() {
    using zul::DataSet;
    using zul::DataSource;
    using zul::ui::ConnectGuarded;

    ConnectGuarded(sbtAutomatico, &QToolButton::clicked, this, [this] { sbtAutomaticoClick(); });
    ConnectGuarded(mnuAutomatico, &QAction::triggered, this, [this] { sbtAutomaticoClick(); });
    // Works for the strip as a whole: entering it empties the cascade and leaving it loads the
    // cascade again. FormCreate calls the same exit handler for the first load.
    zul::ui::FocusTracker::Watch(
        panFilial, [this] { panFilialEnter(); }, [this] { panFilialExit(); });
    netClienteServ->BeforeConnect = [this](zul::TNetConnection& c) { netClienteServBeforeConnect(c); };

    qryFiliaisAgre->AfterScroll = [this](DataSet& ds) { qryFiliaisAgreAfterScroll(ds); };
    cdsTipoCardServ->AfterScroll = [this](DataSet& ds) { cdsTipoCardServAfterScroll(ds); };
    cdsClieServ->AfterInsert = [this](DataSet& ds) { cdsClieServAfterInsert(ds); };
    cdsClieServ->BeforeEdit = [this](DataSet& ds) { cdsClieServBeforeEdit(ds); };
    cdsClieServ->BeforePost = [this](DataSet& ds) { cdsClieServBeforePost(ds); };
    cdsClieServ->AfterPost = [this](DataSet& ds) { cdsClieServAfterPost(ds); };
    cdsClieServ->AfterCancel = [this](DataSet& ds) { cdsClieServAfterCancel(ds); };
    cdsClieServ->AfterDelete = [this](DataSet& ds) { cdsClieServAfterDelete(ds); };
    // Changes only the text shown. The stored inscription stays as it is, and AsString still gives
    // Vd_Cliente the raw value.
    cdsClieServ->FieldByName(kInscricao)->OnGetText = [this](zul::Field& f, QString& text, bool display) {
        cdsClieServNRINSJURCLIEGetText(f, text, display);
    };
    qryPesqClie->FieldByName(kInscricao)->OnGetText = [this](zul::Field& f, QString& text, bool display) {
        qryPesqClieNRINSJURCLIEGetText(f, text, display);
    };

    dtsPadrao->OnStateChange = [this](DataSource& s) { dtsPadraoStateChange(s); };
    dtsTipoCardServ->OnStateChange = [this](DataSource& s) { dtsTipoCardServStateChange(s); };
    dtsClieServ->OnStateChange = [this](DataSource& s) { dtsClieServStateChange(s); };
    dbgPadrao->OnEnter = [this] { dbgPadraoEnter(); };
    dbgTipoCardServ->OnEnter = [this] { dbgTipoCardServEnter(); };
    dbgClieServ->OnEnter = [this] { dbgClieServEnter(); };
    dbgClieServ->OnColExit = [this] { dbgClieServColExit(); };
    dbgClieServ->OnEditButtonClick = [this] { dbgClieServEditButtonClick(); };
}

// Read from the control at each call, so the server calls, the branch query and the new rows use
// whatever the selector holds at that moment.
QString TfrmClienteServ::CodigoCentral() const {
    return medCdFilial->Text();
}

// ---- start-up and shut-down -------------------------------------------------------------------

void TfrmClienteServ::FormCreate() {
    TfrmPadraoGrid::FormCreate();
    zul::session::AtualizaLocalCache({QStringLiteral("FILIAL")});

    // A server that cannot be reached is not reported here: the first call says so.
    zul::ui::ActiveShowAvi(JanelaPrincipal(), zul::ui::AviConectando);
    try {
        netClienteServ->SetConnected(true);
    } catch (const zul::Exception&) {
    }
    // Reached after a connection and after a swallowed zul::Exception alike, so the animation does
    // not stay up when the server is away.
    zul::ui::DeactiveShowAvi();

    qryFilial->Close();
    qryFilial->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(zul::session::FiliProc());
    qryFilial->Open();
    // Three cases decide the central. A branch marked S is its own central. One without the mark
    // and without a central code is refused. Otherwise its central is used: for branch 0012 with
    // CDFILCENTZUL 0001, the selector gets 0001 and the query is opened again to read the name of
    // 0001.
    if (Campo(qryFilial, "IDFILCENTZUL") == QLatin1String("S")) {
        medCdFilial->SetText(Campo(qryFilial, "CDFILIAL"));
        edtNmFilial->setText(Campo(qryFilial, "NMFILIAL"));
    } else if (zul::text::EmptyString(Campo(qryFilial, "CDFILCENTZUL"))) {
        // Passing false lets execution go on to the Close below; Vd_Cliente passes true where it
        // must not continue.
        zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("N_Filial_Centr")), false);
        // Closing runs FormClose, which resets the module state, and CriaClienteServ then finds
        // the form closed and does not publish it. The return keeps panFilialExit from loading
        // data into a closed screen.
        Close();
        return;
    } else {
        // The code is saved in the selector before the query is closed, because the row it comes
        // from is gone afterwards; the parameter below is then read back from the selector.
        medCdFilial->SetText(Campo(qryFilial, "CDFILCENTZUL"));
        qryFilial->Close();
        qryFilial->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(medCdFilial->Text());
        qryFilial->Open();
        edtNmFilial->setText(Campo(qryFilial, "NMFILIAL"));
    }
    // Starts the cascade by hand, as no focus has left the strip yet.
    panFilialExit();
}

void TfrmClienteServ::FormActivate() {
    update();
}

void TfrmClienteServ::netClienteServBeforeConnect(zul::TNetConnection& sender) {
    sender.SetHost(zul::session::WebURL());
    // The cast keeps 16 bits, so the session's port must lie between 0 and 65535.
    sender.SetPort(quint16(zul::session::WebPort()));
}

// Resets the launcher's state so that the next CriaClienteServ builds a new screen. The pointer is
// cleared here too, which is why Finalization works on its own copy of it after calling Close.
void TfrmClienteServ::FormClose(QObject* sender, zul::ui::CloseAction& action) {
    boIdCriado = false;
    netClienteServ->SetConnected(false);
    TfrmPadraoGrid::FormClose(sender, action);
    frmClienteServ = nullptr;
}

// ---- cascade ----------------------------------------------------------------------------------

void TfrmClienteServ::panFilialEnter() {
    // Closed from the innermost list outwards, so that no clients remain listed under a service or
    // branch that is already gone. The service grid is switched off by DesabilitaBotao until
    // panFilialExit turns it on.
    cdsClieServ->Close();
    cdsTipoCardServ->Close();
    qryFiliaisAgre->Close();
    DesabilitaBotao();
}

void TfrmClienteServ::panFilialExit() {
    // One call brings the services of the central's branches, and the branch filter later picks
    // from them. It must come before the branch query opens, because that opening runs
    // qryFiliaisAgreAfterScroll, which filters this data and needs it in place.
    cdsTipoCardServ->SetData(zul::CheckResultServ(
        netClienteServ->Call(QStringLiteral("GetTipoCardServ"), {CodigoCentral()}), true, 0));
    qryFiliaisAgre->Close();
    qryFiliaisAgre->ParamByName(QStringLiteral("P_CDFILCENTZUL")).SetAsString(CodigoCentral());
    qryFiliaisAgre->Open();
    dbgTipoCardServ->setEnabled(true);
}

// Narrows the services to the current branch. They are not fetched again here; only the filter
// changes, while the clients are dropped first because they belong to the previous branch.
void TfrmClienteServ::qryFiliaisAgreAfterScroll(zul::DataSet&) {
    cdsClieServ->Close();
    const QString filtro = QStringLiteral("CDFILIAL = ") +
                           zul::FilterExpression::QuotedLiteral(Campo(qryFiliaisAgre, "CDFILIAL"));
    // Switching the filter off runs the after-scroll for the first row of every branch; when
    // that load fails, the new branch's filter still goes on before the error does, so the list
    // never shows other branches' rows under this branch.
    try {
        cdsTipoCardServ->SetFiltered(false);
    } catch (...) {
        // Kept aside because the nested catch below may handle a second exception, after which a
        // plain rethrow could not be relied on to carry this one.
        const std::exception_ptr erro = std::current_exception();
        try {
            cdsTipoCardServ->SetFilter(filtro);
            cdsTipoCardServ->SetFiltered(true);
        } catch (...) {
            // The first error is the one the user sees.
        }
        std::rethrow_exception(erro);
    }
    cdsTipoCardServ->SetFilter(filtro);
    cdsTipoCardServ->SetFiltered(true);
    // A new association takes its menu type and service from the current service row, so without
    // such a row the client list has nothing to attach to.
    dbgClieServ->setEnabled(HasRows(cdsTipoCardServ));
}

// Fetches the clients for the four codes that identify the selection: central, branch, menu type
// and service. It runs on each move in the service list, so every step there costs a server call.
void TfrmClienteServ::cdsTipoCardServAfterScroll(zul::DataSet&) {
    zul::ui::ActiveShowAvi(JanelaPrincipal(), zul::ui::AviCarregando);
    try {
        cdsClieServ->SetData(
            zul::CheckResultServ(netClienteServ->Call(QStringLiteral("GetCliente"),
                                                      {CodigoCentral(), Campo(qryFiliaisAgre, "CDFILIAL"),
                                                       Campo(cdsTipoCardServ, "CDTIPOCARD"),
                                                       Campo(cdsTipoCardServ, "CDSERVFILI")}),
                                 true, 0));
    } catch (...) {
        // The animation is taken down before the error travels on, since the normal path below is
        // skipped. The rethrow reaches qryFiliaisAgreAfterScroll, which still applies the new
        // branch's filter before passing it on.
        zul::ui::DeactiveShowAvi();
        // The clients of the previous selection must not stay on screen under this one.
        cdsClieServ->Close();
        throw;
    }
    zul::ui::DeactiveShowAvi();
}

// ---- commands ---------------------------------------------------------------------------------

void TfrmClienteServ::sbtIncluirClick() {
    if (ActiveControl() != dbgClieServ) return;
    // The focus goes to the inscription column first, so typing starts there. Insert then runs
    // cdsClieServAfterInsert, which fills in the other keys.
    cdsClieServ->FieldByName(kInscricao)->FocusControl();
    cdsClieServ->Insert();
}

// Left empty on purpose of the data rules: an association is replaced by deleting it and adding
// another, HabilitaComandos keeps the command off and cdsClieServBeforeEdit blocks edits made in
// the grid.
void TfrmClienteServ::sbtAlterarClick() {}

void TfrmClienteServ::sbtExcluirClick() {
    // The destructor refreshes the commands on every way out: a No, a finished delete or an
    // exception. The refresh goes through Guarded because destructors are noexcept by default, and
    // an exception leaving one would end the program.
    struct Reavalia {
        TfrmClienteServ* form;
        ~Reavalia() {
            zul::ui::Guarded([this] { form->dtsClieServStateChange(*form->dtsClieServ); });
        }
    } reavalia{this};
    // A Yes is final: the delete runs cdsClieServAfterDelete, which sends the removal to the
    // server at once, with no later confirm step.
    if (msgManutencao->ShowMsg(QStringLiteral("Excl"), zul::ui::mtConfirmation,
                               zul::ui::mbYes | zul::ui::mbNo, 0) == zul::ui::mrYes)
        cdsClieServ->Delete();
}

void TfrmClienteServ::sbtConfirmarClick() {
    // Posting carries the whole save: Vd_Cliente checks the row before the post and
    // GravaAlteracoes sends it afterwards.
    if (ActiveControl() == dbgClieServ) cdsClieServ->Post();
}

void TfrmClienteServ::sbtCancelarClick() {
    TfrmPadraoGrid::sbtCancelarClick();
    if (ActiveControl() != dbgClieServ) return;
    if (zul::ui::CurrentDialogs().MessageDlg(msgManutencao->Msg(QStringLiteral("Canc")),
                                             zul::ui::mtConfirmation, zul::ui::mbYes | zul::ui::mbNo,
                                             0) == zul::ui::mrYes) {
        // Discards the row being inserted; the after-cancel event then empties the change log as
        // well. The refresh that follows unlocks the lists which the insert had disabled.
        cdsClieServ->Cancel();
        dtsClieServStateChange(*dtsClieServ);
    }
}

void TfrmClienteServ::sbtProcurarClick() {
    // Searches whichever list has the focus; the branch list uses the base form's search. With the
    // focus elsewhere the command does nothing.
    QWidget* ativo = ActiveControl();
    if (ativo == dbgPadrao)
        TfrmPadraoGrid::sbtProcurarClick();
    else if (ativo == dbgTipoCardServ)
        zul::ui::Procura(*cdsTipoCardServ);
    else if (ativo == dbgClieServ)
        zul::ui::Procura(*cdsClieServ);
}

void TfrmClienteServ::sbtVerificarClick() {
    // Moves the focus to the branches before they are read again. Reopening the query runs the
    // cascade, so the filter and the clients are renewed, but GetTipoCardServ is not called and
    // the services stay as last fetched.
    qryFiliaisAgre->FieldByName(QStringLiteral("CDFILIAL"))->FocusControl();
    dbgPadrao->setFocus(Qt::OtherFocusReason);
    qryFiliaisAgre->Close();
    qryFiliaisAgre->ParamByName(QStringLiteral("P_CDFILCENTZUL")).SetAsString(CodigoCentral());
    qryFiliaisAgre->Open();
}

void TfrmClienteServ::sbtAutomaticoClick() {
    CriaCadastroAutoCli();
}

// ---- client associations ----------------------------------------------------------------------

void TfrmClienteServ::cdsClieServAfterInsert(zul::DataSet&) {
    // Copies four of the five keys that setClieServ checks from the current selection; the fifth,
    // CDCLIENTE, comes from the client lookup. The selection cannot move meanwhile, as the other
    // two lists are disabled during an insert.
    cdsClieServ->FieldByName(QStringLiteral("CDFILCENTZUL"))->SetAsString(CodigoCentral());
    cdsClieServ->FieldByName(QStringLiteral("CDFILIAL"))->SetAsString(Campo(qryFiliaisAgre, "CDFILIAL"));
    cdsClieServ->FieldByName(QStringLiteral("CDTIPOCARD"))->SetAsString(Campo(cdsTipoCardServ, "CDTIPOCARD"));
    cdsClieServ->FieldByName(QStringLiteral("CDSERVFILI"))->SetAsString(Campo(cdsTipoCardServ, "CDSERVFILI"));
    // A provisional kind: the real one is known only once the client has been found, and
    // Vd_Cliente or the search window then overwrites it. The mask set below is likewise the one
    // for typing, not that of a particular kind.
    cdsClieServ->FieldByName(QStringLiteral("IDTPIJURCLIE"))
        ->SetAsString(QString::fromLatin1(zul::text::kind::Outra));
    cdsClieServ->FieldByName(kInscricao)
        ->SetEditMask(zul::text::PictPess(QString::fromLatin1(zul::text::kind::Digitacao)));
}

void TfrmClienteServ::cdsClieServBeforeEdit(zul::DataSet&) {
    // Stops a stored row from entering edit mode. The delta therefore holds insertions and
    // deletions, the two kinds of change that the server's row check accepts.
    zul::Abort();
}

void TfrmClienteServ::cdsClieServBeforePost(zul::DataSet&) {
    // An exception raised by the check stops the post, so a row with a blank, unknown or duplicate
    // client does not reach the server.
    Vd_Cliente(true);
}

void TfrmClienteServ::cdsClieServAfterPost(zul::DataSet&) {
    GravaAlteracoes();
}

void TfrmClienteServ::cdsClieServAfterCancel(zul::DataSet&) {
    // Also drops changes that an earlier failed save left in the log, which would otherwise go out
    // with the next delta.
    cdsClieServ->CancelUpdates();
}

void TfrmClienteServ::cdsClieServAfterDelete(zul::DataSet&) {
    GravaAlteracoes();
}

// Sends the logged changes and clears the log only after the server has accepted them. When the
// call fails, the log keeps them and the error goes back to whoever posted or deleted.
void TfrmClienteServ::GravaAlteracoes() {
    if (cdsClieServ->ChangeCount() == 0) return;
    zul::ui::ActiveShowAvi(this, zul::ui::AviGravando, msgPadrao->Msg(QStringLiteral("Atual_Server")));
    try {
        zul::CheckResultServ(
            netClienteServ->Call(QStringLiteral("setClieServ"), {zul::CallArg(cdsClieServ->Delta())}), true,
            0);
    } catch (...) {
        zul::ui::DeactiveShowAvi();
        throw;
    }
    zul::ui::DeactiveShowAvi();
    // Makes the current rows the new baseline. After client A is saved the count returns to 0, so
    // adding client B sends one row; without the merge the delta would hold A again as well as B.
    if (cdsClieServ->LogChanges()) cdsClieServ->MergeChangeLog();
}

// Finds the client by the typed inscription and completes the row. It runs when the inscription
// column is left, where a blank is let through, and again before the post, where a blank is an
// error.
void TfrmClienteServ::Vd_Cliente(bool raiseWhenBlank) {
    // A reference to the module's text and not a local copy, so the assignment below leaves the
    // last inscription there after this method returns.
    QString& inscricao = Cli_zul02400::InscricaoValidacao();
    inscricao = cdsClieServ->FieldByName(kInscricao)->AsString();
    if (zul::text::EmptyString(inscricao)) {
        if (raiseWhenBlank) zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("Cliente_ni")), true);
        return;
    }
    qryPesqClie->Close();
    qryPesqClie->ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(inscricao);
    qryPesqClie->Open();
    // Must raise here, since the lines below read the client from the first row of the result.
    if (qryPesqClie->IsEmpty()) zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("Cliente_Ncad")), true);
    cdsClieServ->FieldByName(QStringLiteral("CDCLIENTE"))->SetAsString(Campo(qryPesqClie, "CDCLIENTE"));
    cdsClieServ->FieldByName(QStringLiteral("NMRAZSOCCLIE"))->SetAsString(Campo(qryPesqClie, "NMRAZSOCCLIE"));
    cdsClieServ->FieldByName(QStringLiteral("IDTPIJURCLIE"))->SetAsString(Campo(qryPesqClie, "IDTPIJURCLIE"));
    // Comes after CDCLIENTE is set, because that code is the last of the five keys sent. Any row
    // in the answer means the client is already tied to this service, and the error then keeps the
    // row from being posted.
    if (cdsClieServ->State() == DataSetState::Insert) {
        cdsValidaClie->SetData(zul::CheckResultServ(
            netClienteServ->Call(QStringLiteral("GetValidaClie"),
                                 {Campo(cdsClieServ, "CDFILCENTZUL"), Campo(cdsClieServ, "CDFILIAL"),
                                  Campo(cdsClieServ, "CDTIPOCARD"), Campo(cdsClieServ, "CDSERVFILI"),
                                  Campo(cdsClieServ, "CDCLIENTE")}),
            true, 0));
        if (!cdsValidaClie->IsEmpty())
            zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("Cliente_ja_cad")), true);
    }
}

void TfrmClienteServ::dbgClieServColExit() {
    const zul::Field* campo = dbgClieServ->SelectedField();
    // The null test comes first because the grid may have no selected field. Checking at this
    // point shows the client's name before the row is confirmed.
    if (campo && campo->FieldName() == kInscricao && cdsClieServ->State() == DataSetState::Insert)
        Vd_Cliente(false);
}

void TfrmClienteServ::dbgClieServEditButtonClick() {
    const zul::Field* campo = dbgClieServ->SelectedField();
    if (!campo || campo->FieldName() != kInscricao) return;
    qryPesqClie->Close();
    qryPesqClie->ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(QString());
    qryPesqClie->Open();
    // Joins two messages with a bar, giving "Cliente|Não há cliente cadastrado." as the single
    // text passed to the search window.
    const QString titulo = msgPadrao->Msg(QStringLiteral("Cliente")) + QLatin1Char('|') +
                           msgPadrao->Msg(QStringLiteral("NCli_cad"));
    if (zul::ui::Pesquisar(dtsPesqClie, titulo, false, true)) {
        cdsClieServ->FieldByName(QStringLiteral("CDCLIENTE"))->SetAsString(Campo(qryPesqClie, "CDCLIENTE"));
        cdsClieServ->FieldByName(QStringLiteral("NMRAZSOCCLIE"))
            ->SetAsString(Campo(qryPesqClie, "NMRAZSOCCLIE"));
        cdsClieServ->FieldByName(QStringLiteral("IDTPIJURCLIE"))
            ->SetAsString(Campo(qryPesqClie, "IDTPIJURCLIE"));
        // Set after the kind, because the field's text handler formats the inscription by the
        // IDTPIJURCLIE of the row. The duplicate check is not made here; it follows when the
        // column is left or the row is posted.
        cdsClieServ->FieldByName(kInscricao)->SetAsString(Campo(qryPesqClie, "NRINSJURCLIE"));
    }
}

void TfrmClienteServ::cdsClieServNRINSJURCLIEGetText(zul::Field& sender, QString& text, bool) {
    // FindField may find nothing, in which case an empty kind is passed on. The display flag is
    // ignored, so the text is the same for showing and for editing.
    const zul::Field* tipo = sender.Dataset()->FindField(QStringLiteral("IDTPIJURCLIE"));
    text = zul::domain::TextoInscricao(tipo ? tipo->AsString() : QString(), sender.AsString(),
                                       zul::domain::InscricaoBlank::AsStored);
}

// Differs from the handler for the client list only in the blank mode, which is Formatted here and
// AsStored there.
void TfrmClienteServ::qryPesqClieNRINSJURCLIEGetText(zul::Field& sender, QString& text, bool) {
    const zul::Field* tipo = sender.Dataset()->FindField(QStringLiteral("IDTPIJURCLIE"));
    text = zul::domain::TextoInscricao(tipo ? tipo->AsString() : QString(), sender.AsString(),
                                       zul::domain::InscricaoBlank::Formatted);
}

// ---- command enabling -------------------------------------------------------------------------

void TfrmClienteServ::HabilitaComandos(bool incluir, bool excluir, bool procurar, bool confirmar,
                                       bool automatico) {
    // Five flags drive eight commands: change is fixed at off, verify follows search, and confirm
    // and cancel go together because both make sense only during an insert.
    EnableCommand(mnuIncluir, sbtIncluir, incluir);
    EnableCommand(mnuAlterar, sbtAlterar, false);
    EnableCommand(mnuExcluir, sbtExcluir, excluir);
    EnableCommand(mnuProcurar, sbtProcurar, procurar);
    EnableCommand(mnuVerificar, sbtVerificar, procurar);
    EnableCommand(mnuConfirmar, sbtConfirmar, confirmar);
    EnableCommand(mnuCancelar, sbtCancelar, confirmar);
    EnableCommand(mnuAutomatico, sbtAutomatico, automatico);
}

void TfrmClienteServ::DesabilitaBotao() {
    HabilitaComandos(false, false, false, false, false);
    dbgTipoCardServ->setEnabled(false);
}

// The commands depend on which list has the focus, and a focus change alone does not alter a
// dataset's state, so the three enter handlers run the state handlers themselves.
void TfrmClienteServ::dbgPadraoEnter() {
    dtsPadraoStateChange(*dtsPadrao);
}

void TfrmClienteServ::dbgTipoCardServEnter() {
    dtsTipoCardServStateChange(*dtsTipoCardServ);
}

void TfrmClienteServ::dbgClieServEnter() {
    dtsClieServStateChange(*dtsClieServ);
}

void TfrmClienteServ::dtsPadraoStateChange(zul::DataSource&) {
    // The focus test keeps an event of one list from overwriting the commands set for another, as
    // the cascade changes several datasets at once. The client list below is updated whatever has
    // the focus.
    if (ActiveControl() == dbgPadrao)
        HabilitaComandos(false, false, Browsing(dtsPadrao) && HasRows(qryFiliaisAgre), false, false);
    dbgClieServ->setEnabled(HasRows(cdsTipoCardServ));
}

void TfrmClienteServ::dtsTipoCardServStateChange(zul::DataSource&) {
    if (ActiveControl() == dbgTipoCardServ)
        HabilitaComandos(false, false, Browsing(dtsTipoCardServ) && HasRows(cdsTipoCardServ), false, false);
    dbgClieServ->setEnabled(HasRows(cdsTipoCardServ));
}

void TfrmClienteServ::dtsClieServStateChange(zul::DataSource&) {
    const bool inserindo = cdsClieServ->State() == DataSetState::Insert;
    // The column may be missing, hence the null test. The search button shows only during an
    // insert, the one state in which the inscription can be changed.
    if (zul::ui::TColumn* coluna = dbgClieServ->Columns(zul::ui::IndiceCol(dbgClieServ, kInscricao)))
        coluna->SetButtonStyle(inserindo ? zul::ui::TColumn::ButtonStyle::Ellipsis
                                         : zul::ui::TColumn::ButtonStyle::Auto);
    if (ActiveControl() == dbgClieServ) {
        const bool navegando = Browsing(dtsClieServ);
        // With services but no clients, browsing allows include and automatic registration, while
        // delete and search stay off. During an insert navegando is false, which leaves only
        // confirm and cancel on.
        HabilitaComandos(navegando && HasRows(cdsTipoCardServ), navegando && HasRows(cdsClieServ),
                         navegando && HasRows(cdsClieServ), inserindo, navegando && HasRows(cdsTipoCardServ));
    }
    // Moving to another branch or service would reload cdsClieServ and lose the row being typed,
    // so both lists and the navigator are locked until the insert is posted or cancelled.
    dbgPadrao->setEnabled(!inserindo);
    dbgTipoCardServ->setEnabled(!inserindo);
    dbnPadrao->setEnabled(!inserindo);
}
