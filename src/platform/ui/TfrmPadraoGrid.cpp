/*
 * Builds and runs the window of a grid form: menu, tool bar, grid, navigator, field text and
 * message tables, with one DataSource feeding the data controls. Buttons and menu items lead to
 * handler methods through the guard. The form lives either in an MDI sub-window or as a window of
 * its own, and Frame gives the rest of the code the right one to show, hide or delete. Close and
 * Qt's close event both ask RunFormClose for an action; caFree marks the form released and defers
 * its deletion.
 */
#include "platform/ui/TfrmPadraoGrid.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/session/Session.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Procura.h"
#include "platform/ui/StandardGlyphs.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TDBText.h"
#include "platform/ui/TMessages.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace zul::ui {

TfrmPadraoGrid::TfrmPadraoGrid(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmPadraoGrid"));
    buildUi();
    resize(780, 520);
    // An MDI child of the host window; without one (tests, tools) a window of its own.
    if (!parent) {
        if (QMdiArea* area = zul::session::Session::Instance().MdiArea()) {
            // The area wraps the form in a sub-window that becomes its parent, so deleting the
            // sub-window deletes the form as well.
            m_subWindow = area->addSubWindow(this);
            // The close handling decides about deletion, not the sub-window.
            m_subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
            // The form stays out of sight until Show is called.
            m_subWindow->hide();
            // Deleted on its own, the form takes the empty sub-window along. Through the signal, so
            // the sub-window is only reached as a QObject: when it is the one deleting the form, its
            // QMdiSubWindow part is already gone.
            connect(this, &QObject::destroyed, m_subWindow, &QObject::deleteLater);
            connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
                // The area also emits this signal with a null pointer when no sub-window is
                // active, and for the other children of the area, so both cases are filtered out.
                if (w && w == m_subWindow) RunFormActivate();
            });
        }
    }
}

TfrmPadraoGrid::~TfrmPadraoGrid() = default;

// The order matters: the maintenance menu and the tool layout must exist before the first
// addCommand, and the data source before the controls that attach to it.
void TfrmPadraoGrid::buildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    mnuPrincipal = new QMenuBar(this);
    mnuPrincipal->setObjectName(QStringLiteral("mnuPrincipal"));
    root->setMenuBar(mnuPrincipal);
    mnuManutencao = mnuPrincipal->addMenu(QStringLiteral("&Manutenção"));
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));

    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    m_toolLayout = new QHBoxLayout(panMenu);
    m_toolLayout->setContentsMargins(2, 2, 2, 2);
    m_toolLayout->setSpacing(1);
    // Each such call creates the tool button and, through the pointer argument, fills in the
    // matching menu item, so the two can later be enabled together by EnableCommand.
    sbtIncluir = addCommand(QStringLiteral("sbtIncluir"), QStringLiteral("Incluir"),
                            QStringLiteral("incluir"), &TfrmPadraoGrid::sbtIncluirClick, &mnuIncluir,
                            QStringLiteral("mnuIncluir"), QStringLiteral("&Incluir"));
    sbtAlterar = addCommand(QStringLiteral("sbtAlterar"), QStringLiteral("Alterar"),
                            QStringLiteral("alterar"), &TfrmPadraoGrid::sbtAlterarClick, &mnuAlterar,
                            QStringLiteral("mnuAlterar"), QStringLiteral("&Alterar"));
    sbtExcluir = addCommand(QStringLiteral("sbtExcluir"), QStringLiteral("Excluir"),
                            QStringLiteral("excluir"), &TfrmPadraoGrid::sbtExcluirClick, &mnuExcluir,
                            QStringLiteral("mnuExcluir"), QStringLiteral("&Excluir"));
    sbtConfirmar = addCommand(QStringLiteral("sbtConfirmar"), QStringLiteral("Confirmar"),
                              QStringLiteral("confirmar"), &TfrmPadraoGrid::sbtConfirmarClick, &mnuConfirmar,
                              QStringLiteral("mnuConfirmar"), QStringLiteral("C&onfirmar"));
    sbtCancelar = addCommand(QStringLiteral("sbtCancelar"), QStringLiteral("Cancelar"),
                             QStringLiteral("cancelar"), &TfrmPadraoGrid::sbtCancelarClick, &mnuCancelar,
                             QStringLiteral("mnuCancelar"), QStringLiteral("&Cancelar"));
    sbtProcurar = addCommand(QStringLiteral("sbtProcurar"), QStringLiteral("Procurar"),
                             QStringLiteral("procurar"), &TfrmPadraoGrid::sbtProcurarClick, &mnuProcurar,
                             QStringLiteral("mnuProcurar"), QStringLiteral("&Procurar"));
    sbtVerificar = addCommand(QStringLiteral("sbtVerificar"), QStringLiteral("Verificar"),
                              QStringLiteral("verificar"), &TfrmPadraoGrid::sbtVerificarClick, &mnuVerificar,
                              QStringLiteral("mnuVerificar"), QStringLiteral("&Verificar"));
    m_toolLayout->addSpacing(8);
    // Printing, help and closing pass a null menu pointer and so get a button without an entry in
    // the maintenance menu.
    sbtImprimir = addCommand(QStringLiteral("sbtImprimir"), QStringLiteral("Imprimir"),
                             QStringLiteral("imprimir"), &TfrmPadraoGrid::sbtImprimirClick, nullptr, {}, {});
    sbtAjuda = addCommand(QStringLiteral("sbtAjuda"), QStringLiteral("Ajuda"), QStringLiteral("ajuda"),
                          &TfrmPadraoGrid::sbtAjudaClick, nullptr, {}, {});
    sbtFechar = addCommand(QStringLiteral("sbtFechar"), QStringLiteral("Fechar"), QStringLiteral("fechar"),
                           &TfrmPadraoGrid::sbtFecharClick, nullptr, {}, {});
    // The stretch takes up the free width and pushes the label that follows to the right edge.
    m_toolLayout->addStretch(1);
    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    QFont bold = lblCodTela->font();
    bold.setBold(true);
    lblCodTela->setFont(bold);
    m_toolLayout->addWidget(lblCodTela);
    root->addWidget(panMenu);

    // The grid, the navigator and the field text attach to this one source, so a move made in the
    // navigator shows in all of them.
    dtsPadrao = new zul::DataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));

    panConteudo = new QWidget(this);
    panConteudo->setObjectName(QStringLiteral("panConteudo"));
    m_contentLayout = new QVBoxLayout(panConteudo);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    dbgPadrao = new TDBGrid(panConteudo);
    dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
    dbgPadrao->SetDataSource(dtsPadrao);
    m_contentLayout->addWidget(dbgPadrao);
    // The stretch factor of 1 gives the content panel the spare height, while the bars above and
    // below keep their own.
    root->addWidget(panConteudo, 1);

    panNavigator = new QFrame(this);
    panNavigator->setObjectName(QStringLiteral("panNavigator"));
    panNavigator->setFrameShape(QFrame::StyledPanel);
    auto* nav = new QHBoxLayout(panNavigator);
    nav->setContentsMargins(2, 2, 2, 2);
    dbnPadrao = new TDBNavigator(panNavigator, QStringLiteral("dbnPadrao"));
    dbnPadrao->SetDataSource(dtsPadrao);
    nav->addWidget(dbnPadrao);
    dbtNome = new TDBText(panNavigator, QStringLiteral("dbtNome"));
    dbtNome->SetDataSource(dtsPadrao);
    nav->addWidget(dbtNome, 1);
    root->addWidget(panNavigator);

    msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
    msgManutencao = new TMessages(this, QStringLiteral("msgManutencao"));
    // Filling the table explicitly, with lines such as "Excl|Excluir registro?", makes Contains
    // and Messages report these keys; msgPadrao stays empty and would find them just through the
    // fallback in Msg.
    msgManutencao->SetMessages({
        QStringLiteral("Excl|") + TMessages::FrameworkText(QStringLiteral("Excl")),
        QStringLiteral("Canc|") + TMessages::FrameworkText(QStringLiteral("Canc")),
        QStringLiteral("Atual_Server|") + TMessages::FrameworkText(QStringLiteral("Atual_Server")),
    });
}

// Creates one command and ties its button and optional menu item to the same handler, each inside
// the guard. The handler is called through a member pointer, so a virtual one still reaches the
// override of a derived form. The menu must already exist when a menu pointer is passed.
TButtonFlat* TfrmPadraoGrid::addCommand(const QString& name, const QString& hint, const QString& glyph,
                                        void (TfrmPadraoGrid::*handler)(), QAction** menuItem,
                                        const QString& menuName, const QString& menuCaption) {
    auto* button = new TButtonFlat(panMenu, name);
    button->SetHint(hint);
    button->setText(hint);
    button->SetGlyph(StandardGlyph(glyph, true), StandardGlyph(glyph, false));
    m_toolLayout->addWidget(button);
    ConnectGuarded(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    if (menuItem) {
        QAction* action = mnuManutencao->addAction(menuCaption);
        action->setObjectName(menuName);
        ConnectGuarded(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        *menuItem = action;
    }
    return button;
}

void TfrmPadraoGrid::EnableCommand(QAction* menuItem, QAbstractButton* button, bool enabled) {
    if (menuItem) menuItem->setEnabled(enabled);
    // The button copies the state the action really took, not the one requested: Qt keeps a hidden
    // action disabled even after setEnabled(true), and the button then stays disabled with it.
    if (button) button->setEnabled(menuItem ? menuItem->isEnabled() : enabled);
}

void TfrmPadraoGrid::InsertToolButton(QWidget* button) {
    button->setParent(panMenu);
    // The position is looked up on each call, so buttons land just before sbtImprimir in the order
    // they are added: first A, then B gives A, B, sbtImprimir.
    m_toolLayout->insertWidget(m_toolLayout->indexOf(sbtImprimir), button);
}

QAction* TfrmPadraoGrid::AppendMenuItem(const QString& name, const QString& caption) {
    QAction* action =
        caption == QLatin1String("-") ? mnuManutencao->addSeparator() : mnuManutencao->addAction(caption);
    action->setObjectName(name);
    return action;
}

void TfrmPadraoGrid::FormClose(QObject* sender, CloseAction& action) {
    (void)sender;
    // The action is an output parameter; caFree is the value on which applyClose and closeEvent
    // release and delete the form.
    action = CloseAction::caFree;
}

void TfrmPadraoGrid::sbtProcurarClick() {
    // The source is taken from the grid rather than from dtsPadrao, so the search follows a grid
    // that was given another source. A missing source, a missing dataset or a closed one makes the
    // command do nothing.
    zul::DataSource* source = dbgPadrao->GetDataSource();
    zul::DataSet* ds = source ? source->GetDataSet() : nullptr;
    if (ds && ds->Active()) Procura(*ds);
}

void TfrmPadraoGrid::sbtFecharClick() {
    Close();
}

QWidget* TfrmPadraoGrid::ActiveControl() const {
    // Qt remembers the focus widget of a window while it is inactive, so this does not depend on
    // the form being in front.
    return FocusTracker::ControlOf(focusWidget());
}

QWidget* TfrmPadraoGrid::Frame() const {
    if (m_subWindow) return m_subWindow;
    // The method is const but callers need to change the window, hence the cast.
    return const_cast<TfrmPadraoGrid*>(this);
}

void TfrmPadraoGrid::Close() {
    // Goes around QWidget::close, so the close handler runs here and not again through closeEvent.
    applyClose(RunFormClose(this));
}

void TfrmPadraoGrid::applyClose(CloseAction action) {
    switch (action) {
    case CloseAction::caNone:
        break;
    case CloseAction::caHide:
        Frame()->hide();
        break;
    case CloseAction::caMinimize:
        Frame()->showMinimized();
        break;
    case CloseAction::caFree:
        MarkReleased();
        Frame()->hide();
        // The deletion waits for the event loop because Close can be running inside the click of
        // sbtFechar, a child of this form that must outlive its own signal. Deleting the frame
        // takes the form with it when there is a sub-window.
        Frame()->deleteLater();
        break;
    }
}

// Handles closes that come from Qt, such as the window's close button. The actions match those of
// applyClose, but the result must also be reported on the event: accepting lets Qt hide the
// window, ignoring keeps it open.
void TfrmPadraoGrid::closeEvent(QCloseEvent* event) {
    // A form already closed accepts at once, so its close handler does not run a second time.
    if (IsClosed()) {
        event->accept();
        return;
    }
    const CloseAction action = RunFormClose(this);
    switch (action) {
    case CloseAction::caNone:
        event->ignore();
        break;
    case CloseAction::caHide:
        event->accept();
        break;
    case CloseAction::caMinimize:
        // The event is refused because an accepted close would hide the window instead of leaving
        // it minimized.
        event->ignore();
        Frame()->showMinimized();
        break;
    case CloseAction::caFree:
        MarkReleased();
        event->accept();
        Frame()->deleteLater();
        break;
    }
}

void TfrmPadraoGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // An MDI child activates through its sub-window, not with the host window.
    if (event->type() == QEvent::ActivationChange && !m_subWindow && isActiveWindow()) RunFormActivate();
}

void TfrmPadraoGrid::Show() {
    // A closed form may be waiting for its deferred deletion and must not come back on screen.
    if (IsClosed()) return;
    QWidget::show(); // a close of the sub-window hid the form itself
    if (m_subWindow) {
        m_subWindow->show();
        m_subWindow->raise();
        // Activating the sub-window makes the area emit subWindowActivated, which runs the form's
        // activation through the connection made in the constructor. The area is null once the
        // sub-window has been taken out of it.
        if (QMdiArea* area = m_subWindow->mdiArea()) area->setActiveSubWindow(m_subWindow);
    } else {
        raise();
        activateWindow();
    }
}

void TfrmPadraoGrid::SetWindowState(WindowState state) {
    // The state is applied to the frame, since for an MDI child it is the sub-window that gets
    // minimized or maximized, and GetWindowState reads it back from the same widget.
    ApplyWindowState(*Frame(), state);
}

WindowState TfrmPadraoGrid::GetWindowState() const {
    return WindowStateOf(*Frame());
}

} // namespace zul::ui
