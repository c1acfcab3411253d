/*
 * Registers one client for every menu type/service, or for a chosen list of them, in the
 * aggregated branch selected on the main screen. FormCreate copies that branch from the main
 * screen and loads the list of types/services over the main screen's connection. Confirming
 * validates the list and then the client, sends CadastroAuto, reloads the main screen's clients,
 * repositions its lists and closes the dialog. The steps share m_ListaTipoServ, which holds the
 * picked types/services, and the current row of qryPesqClie, which supplies the client code;
 * Vd_Cliente must therefore have run before anything is sent.
 */
#include "Cli_zul02401/TfrmCadastroAutoCli.h"

#include "Cli_zul02400/Cli_zul02400.h"
#include "Cli_zul02400/TfrmClienteServ.h"
#include "Cli_zul02401/Cli_zul02401.h"
#include "Cli_zul02402/Cli_zul02402.h"
#include "domain/Inscricao.h"
#include "domain/LookupQueries.h"
#include "domain/Records.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/db/TADOIBQuery.h"
#include "platform/net/CheckResultServ.h"
#include "platform/net/TNetConnection.h"
#include "platform/session/Session.h"
#include "platform/text/TextRoutines.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MensErro.h"
#include "platform/ui/TBtnPesquisa.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TMaskEdit.h"
#include "platform/ui/TMessages.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Serves as the group box caption and as a key into msgPadrao, so it must stay identical to the
// text before the bar in the matching SetMessages entry.
const QString KeyTipoCardServ = QStringLiteral("Tipo de Cardápio / Serviço");

// Returns the widget it was given, so that creation, naming and placement fit in one expression.
// The coordinates are relative to the widget's parent.
template <class W> W* placed(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Disables the edit instead of making it read-only, so it cannot take the focus. The Base colour
// is set for all palette groups, the disabled one included.
void readOnlyLook(QLineEdit* edit) {
    edit->setEnabled(false);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, zul::ui::clBtnFace());
    edit->setPalette(p);
}

// Works on a copy of the widget's current font, so size and stretch stay as the form set them and
// only the weight changes.
QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

} // namespace

// Gives access to the main screen's data and throws when that screen is not open, so callers need
// no null check. CriaCadastroAutoCli calls it before creating the dialog for just this reason.
TfrmClienteServ& TfrmCadastroAutoCli::Principal() {
    if (!frmClienteServ) throw zul::Exception(QStringLiteral("A tela Clientes por Serviço não está aberta."));
    return *frmClienteServ;
}

TfrmCadastroAutoCli::TfrmCadastroAutoCli(QWidget* parent)
    : zul::ui::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmCadastroAutoCli"));
    setWindowTitle(QStringLiteral("Cadastro Automático de Clientes"));
    lblCodTela->setText(QStringLiteral("ZUL02401"));
    // The bounds were laid out for a narrow 8-point system font: the same character height, and a
    // condensed face where the system has one, keep the bold captions inside them.
    QFont font = this->font();
    // Set before buildUi, since bold() copies whatever font a child has at that moment.
    font.setPixelSize(11);
    font.setStretch(QFont::Condensed);
    setFont(font);
    // Has to precede buildUi, which hands dtsPesqClie to the client lookup button.
    buildData();
    buildUi();
    // Each entry is a key, a bar and the text; Msg() finds the text by its key, so a renamed key
    // must change in its callers too.
    msgPadrao->SetMessages({
        QStringLiteral("Cliente_ni|Cliente deve ser informado."),
        QStringLiteral("Cliente_Ncad|Cliente não cadastrado."),
        QStringLiteral("Tipo de Cardápio / Serviço|Tipo de Cardápio / Serviço"),
        QStringLiteral("Lista_Inf|Tipo de Cardápio / Serviço deve ser informado."),
    });
    // The lowest controls end at 92 + 21 = 113 and the widest, Bevel1, at 3 + 461 = 464 inside
    // their box. Moving or enlarging them means revisiting these two sizes.
    SetClientSize(520, 122);
    SetMenuLeft(465);
}

void TfrmCadastroAutoCli::buildData() {
    cdsTipoCardServAux = new zul::ClientDataSet(this);
    cdsTipoCardServAux->setObjectName(QStringLiteral("cdsTipoCardServAux"));
    cdsTipoCardServAux->AddFields(zul::domain::TipoCardServAuxFields());
    dtsTipoCardServ = new zul::DataSource(this);
    dtsTipoCardServ->setObjectName(QStringLiteral("dtsTipoCardServ"));
    dtsTipoCardServ->SetDataSet(cdsTipoCardServAux);

    qryPesqClie = new zul::TADOIBQuery(this);
    zul::domain::SetupQryPesqClie(*qryPesqClie);
    // Comes before the handler below is attached, because FieldByName needs the NRINSJURCLIE field
    // to exist.
    qryPesqClie->FieldByName(QStringLiteral("NRINSJURCLIE"))->OnGetText =
        [this](zul::Field& sender, QString& text, bool displayText) {
            qryPesqClieNRINSJURCLIEGetText(sender, text, displayText);
        };
    dtsPesqClie = new zul::DataSource(this);
    dtsPesqClie->setObjectName(QStringLiteral("dtsPesqClie"));
    dtsPesqClie->SetDataSet(qryPesqClie);
}

void TfrmCadastroAutoCli::buildUi() {
    using zul::ui::ConnectGuarded;
    using zul::ui::TBtnPesquisa;
    using zul::ui::TMaskEdit;
    QWidget* box = grbDadosRel;

    // Created in tab order: the menu-type/service choice first, then the client.
    grbTipoCardServ = placed(new QGroupBox(KeyTipoCardServ, box), "grbTipoCardServ", 8, 43, 185, 44);
    grbTipoCardServ->setFont(bold(grbTipoCardServ->font()));
    rbtTTipoCardServ =
        placed(new QRadioButton(QStringLiteral("Todos"), grbTipoCardServ), "rbtTTipoCardServ", 6, 17, 58, 17);
    // Matches the lookup button, which starts disabled. The handlers listen to clicked, which
    // setChecked does not emit, so a later change of the choice from code must also update the
    // button and the list itself.
    rbtTTipoCardServ->setChecked(true);
    rbtLTipoCardServ = placed(new QRadioButton(QStringLiteral("Lista"), grbTipoCardServ), "rbtLTipoCardServ",
                              88, 17, 51, 17);
    btnTipoCardServ = placed(new TBtnPesquisa(grbTipoCardServ), "btnTipoCardServ", 152, 16, 21, 21);
    btnTipoCardServ->SetHint(QStringLiteral("Pesquisar"));
    btnTipoCardServ->setEnabled(false);
    btnTipoCardServ->OnClick = [this] { btnTipoCardServClick(); };
    ConnectGuarded(rbtTTipoCardServ, &QRadioButton::clicked, this, [this] { rbtTTipoCardServClick(); });
    ConnectGuarded(rbtLTipoCardServ, &QRadioButton::clicked, this, [this] { rbtLTipoCardServClick(); });

    medCliente = placed(new TMaskEdit(box), "medCliente", 49, 92, 130, 21);
    medCliente->SetColor(zul::ui::clInfoBk());
    connect(medCliente, &TMaskEdit::entered, this,
            [this] { zul::ui::Guarded([this] { medClienteEnter(); }); });
    // Vd_Cliente rethrows its errors, and an exception must not travel through Qt's signal
    // dispatch, so the handler runs inside Guarded.
    connect(medCliente, &TMaskEdit::exited, this, [this] { zul::ui::Guarded([this] { medClienteExit(); }); });
    // textChanged also reports text set from code, not only typing; medClienteChange and
    // BtpClienteAfterPesq both depend on that.
    ConnectGuarded(medCliente, &QLineEdit::textChanged, this, [this] { medClienteChange(); });
    BtpCliente = placed(new TBtnPesquisa(box), "BtpCliente", 186, 92, 21, 21);
    BtpCliente->SetHint(QStringLiteral("Pesquisar"));
    BtpCliente->SetAssociate(medCliente);
    BtpCliente->SetDataSource(dtsPesqClie);
    BtpCliente->SetTitle(QStringLiteral("Cliente"));
    BtpCliente->SetEmptyError(QStringLiteral("Não há cliente cadastrado."));
    BtpCliente->OnBeforePesq = [this](bool& proceed) { BtpClienteBeforePesq(proceed); };
    BtpCliente->OnAfterPesq = [this] { BtpClienteAfterPesq(); };
    edtCliente = placed(new QLineEdit(box), "edtCliente", 213, 92, 244, 21);
    readOnlyLook(edtCliente);
    lblCliente = placed(new QLabel(QStringLiteral("Cliente"), box), "lblCliente", 5, 95, 40, 13);
    lblCliente->setFont(bold(lblCliente->font()));
    lblCliente->setBuddy(medCliente);

    // The branch: shown, never chosen here.
    lblFilial = placed(new QLabel(QStringLiteral("Filial Agregada"), box), "lblFilial", 6, 15, 85, 13);
    lblFilial->setFont(bold(lblFilial->font()));
    lblFilial->setEnabled(false);
    medCdFilial = placed(new TMaskEdit(box), "medCdFilial", 99, 12, 55, 21);
    medCdFilial->SetEditMask(QStringLiteral(">aaaa;0; "));
    medCdFilial->SetMaxLength(4);
    medCdFilial->SetColor(zul::ui::clBtnFace());
    medCdFilial->setEnabled(false);
    btnFilial = placed(new TBtnPesquisa(box), "btnFilial", 158, 12, 21, 21);
    btnFilial->SetHint(QStringLiteral("Pesquisar"));
    btnFilial->setEnabled(false);
    edtNmFilial = placed(new QLineEdit(box), "edtNmFilial", 184, 12, 272, 21);
    readOnlyLook(edtNmFilial);
    Bevel1 = placed(new QFrame(box), "Bevel1", 3, 39, 461, 2);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    setTabOrder(rbtTTipoCardServ, rbtLTipoCardServ);
    // Makes the client field directly follow Lista, although btnTipoCardServ was created between
    // them.
    setTabOrder(rbtLTipoCardServ, medCliente);
}

// Expects the main screen to stand on the branch to work with. medCdFilial is filled first because
// its text is read back as the second argument of the call.
void TfrmCadastroAutoCli::FormCreate() {
    TfrmRotiGeral::FormCreate();
    TfrmClienteServ& main = Principal();
    medCdFilial->SetText(main.qryFiliaisAgre->FieldByName(QStringLiteral("CDFILIAL"))->AsString());
    edtNmFilial->setText(main.qryFiliaisAgre->FieldByName(QStringLiteral("NMFILIAL"))->AsString());
    const zul::Reply reply = main.netClienteServ->Call(QStringLiteral("GetTipoCardServAux"),
                                                       {main.medCdFilial->Text(), medCdFilial->Text()});
    cdsTipoCardServAux->SetData(zul::CheckResultServ(reply, true, 0));
}

void TfrmCadastroAutoCli::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The numeric pad's Enter arrives with KeypadModifier set; dropping that bit lets it count as
    // a plain Enter. Enter with Shift or Alt still goes to the base form.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
        sbtConfirma->click();
        return;
    }
    if (event->key() == Qt::Key_F3 && mods == Qt::NoModifier) {
        QWidget* focused = focusWidget();
        zul::ui::TBtnPesquisa* lookup = nullptr;
        if (focused == medCliente)
            lookup = BtpCliente;
        else if (focused && grbTipoCardServ->isAncestorOf(focused))
            lookup = btnTipoCardServ;
        if (lookup && lookup->isEnabled()) lookup->click();
        return;
    }
    TfrmRotiGeral::keyPressEvent(event);
}

void TfrmCadastroAutoCli::FormActivate() {
    repaint();
}

void TfrmCadastroAutoCli::FormClose(QObject* sender, zul::ui::CloseAction& action) {
    TfrmRotiGeral::FormClose(sender, action);
    m_ListaTipoServ.clear();
}

void TfrmCadastroAutoCli::rbtTTipoCardServClick() {
    btnTipoCardServ->setEnabled(rbtLTipoCardServ->isChecked());
    m_ListaTipoServ.clear();
}

// Leaves the list untouched, so clicking Lista again keeps what was already picked.
void TfrmCadastroAutoCli::rbtLTipoCardServClick() {
    btnTipoCardServ->setEnabled(rbtLTipoCardServ->isChecked());
}

// m_ListaTipoServ goes in as the last argument and holds the choice that Vd_Lista checks and
// sbtConfirmaClick sends.
void TfrmCadastroAutoCli::btnTipoCardServClick() {
    PesquisaTipoServ(dtsTipoCardServ, QStringLiteral("CDTIPOSERV"), msgPadrao->Msg(KeyTipoCardServ), false,
                     m_ListaTipoServ);
}

// Puts the typing mask back each time the field is entered, because Vd_Cliente leaves the mask of
// the last inscription on it.
void TfrmCadastroAutoCli::medClienteEnter() {
    medCliente->SetEditMask(zul::text::PictPess(QLatin1String(zul::text::kind::Digitacao)));
}

void TfrmCadastroAutoCli::medClienteChange() {
    // A mask laid over the same characters is no change of the client.
    const QString text = medCliente->Text();
    // Without this comparison, the mask changes made on entering and leaving the field would blank
    // the name of a client that is still the same.
    if (text == m_clienteText) return;
    m_clienteText = text;
    edtCliente->clear();
}

// A blank client is accepted here, so the user can leave the field empty and move on; only
// confirming insists on one.
void TfrmCadastroAutoCli::medClienteExit() {
    Vd_Cliente(false);
}

// Vd_Cliente shares this query and leaves its own inscription in the parameter. The parameter is
// replaced while the query is closed, and reopening makes the new value count.
void TfrmCadastroAutoCli::BtpClienteBeforePesq(bool& proceed) {
    (void)proceed;
    qryPesqClie->Close();
    qryPesqClie->ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(QString());
    qryPesqClie->Open();
}

void TfrmCadastroAutoCli::BtpClienteAfterPesq() {
    // The inscription goes in before the name: setting it runs medClienteChange, which clears
    // edtCliente and would wipe a name written earlier.
    medCliente->SetText(qryPesqClie->FieldByName(QStringLiteral("NRINSJURCLIE"))->AsString());
    edtCliente->setText(qryPesqClie->FieldByName(QStringLiteral("NMRAZSOCCLIE"))->AsString());
}

void TfrmCadastroAutoCli::qryPesqClieNRINSJURCLIEGetText(zul::Field& sender, QString& text,
                                                         bool displayText) {
    (void)displayText;
    // The inscription is formatted according to the kind held in the same row. If the dataset has
    // no such field, an empty kind is passed on.
    const zul::Field* kind = sender.Dataset()->FindField(QStringLiteral("IDTPIJURCLIE"));
    text = zul::domain::TextoInscricao(kind ? kind->AsString() : QString(), sender.AsString(),
                                       zul::domain::InscricaoBlank::Formatted);
}

// Looks the typed client up and, on success, leaves qryPesqClie on its row with the name
// displayed; sbtConfirmaClick takes CDCLIENTE from that row. A blank field returns early without
// touching the query, unless raiseWhenBlank turns it into an error.
void TfrmCadastroAutoCli::Vd_Cliente(bool raiseWhenBlank) {
    try {
        QString inscricao = medCliente->Text();
        if (zul::text::EmptyString(inscricao)) {
            if (raiseWhenBlank) zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("Cliente_ni")), true);
            return;
        }
        // The mask is chosen from the inscription itself, and the query parameter below takes the
        // text read back from the control after the mask is on.
        medCliente->SetEditMask(zul::text::PictPess(zul::text::Ajusta_Inscricao(inscricao)));
        qryPesqClie->Close();
        qryPesqClie->ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(medCliente->Text());
        qryPesqClie->Open();
        // MensErro with true throws, so the name is read only when a row was found.
        if (qryPesqClie->IsEmpty()) zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("Cliente_Ncad")), true);
        edtCliente->setText(qryPesqClie->FieldByName(QStringLiteral("NMRAZSOCCLIE"))->AsString());
    } catch (...) {
        // Returns the user to the faulty field and passes the error on, which also stops
        // sbtConfirmaClick before it sends anything.
        medCliente->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

void TfrmCadastroAutoCli::Vd_Lista() {
    if (rbtLTipoCardServ->isChecked() && m_ListaTipoServ.isEmpty()) {
        rbtLTipoCardServ->setFocus(Qt::OtherFocusReason);
        zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("Lista_Inf")), true);
    }
}

void TfrmCadastroAutoCli::sbtConfirmaClick() {
    // Both checks throw on failure, so nothing reaches the server unless the list and the client
    // are valid. The second also reopens qryPesqClie on the client to be sent.
    Vd_Lista();
    Vd_Cliente(true);

    TfrmClienteServ& main = Principal();
    zul::TNetConnection& net = *main.netClienteServ;
    const QString central = main.medCdFilial->Text();
    const bool todos = rbtTTipoCardServ->isChecked();
    {
        // The busy display lasts for this block only and ends with it, also when the call fails;
        // the reload below runs without it.
        zul::ui::BusyScope busy(zul::session::Session::Instance().MainWindow(), zul::ui::AviCarregando);
        const QString filial = main.qryFiliaisAgre->FieldByName(QStringLiteral("CDFILIAL"))->AsString();
        const QString cliente = qryPesqClie->FieldByName(QStringLiteral("CDCLIENTE"))->AsString();
        zul::CheckResultServ(net.Call(QStringLiteral("CadastroAuto"),
                                      {central, filial, todos, zul::ByRef(m_ListaTipoServ), cliente}),
                             true, 0);
    }

    const QString filial = main.qryFiliaisAgre->FieldByName(QStringLiteral("CDFILIAL"))->AsString();
    // Keys are copied to locals before the searches, since moving qryFiliaisAgre can reload
    // cdsTipoCardServ and change its current row.
    const QString tipoCard = main.cdsTipoCardServ->FieldByName(QStringLiteral("CDTIPOCARD"))->AsString();
    const QString tipoServ = todos ? QString() : m_ListaTipoServ;

    // Asks for the clients of the menu type/service now current on the main screen, so that its
    // grid reflects what the server has just registered.
    const zul::Reply reply =
        net.Call(QStringLiteral("GetCliente"),
                 {central, filial, tipoCard,
                  main.cdsTipoCardServ->FieldByName(QStringLiteral("CDSERVFILI"))->AsString()});
    main.cdsClieServ->SetData(zul::CheckResultServ(reply, true, 0));

    // Where the searches land, the main screen's own handling of a move reloads what follows.
    main.qryFiliaisAgre->Locate(QStringLiteral("CDFILIAL"), filial, zul::LocateOption::CaseInsensitive);
    main.cdsTipoCardServ->Locate(QStringLiteral("CDTIPOCARD;CDTIPOSERV"), QVariantList{tipoCard, tipoServ},
                                 zul::LocateOption::CaseInsensitive);
    (frmCadastroAutoCli ? frmCadastroAutoCli : this)->Close();
}
