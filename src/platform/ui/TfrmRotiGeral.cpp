/*
 * Drives a dialog through its life: the constructor builds the panels and sizes them, ShowModal
 * runs the dialog, and done decides how it ends. SetModalResult, a modal Close and closeEvent lead
 * to done, which runs the form's close handling and may be refused by it. m_inModal tells done
 * whether ShowModal is still on the stack; if so, releasing the form is left to ShowModal through
 * m_freeAfterModal.
 */
#include "platform/ui/TfrmRotiGeral.h"

#include "platform/ui/FocusTracker.h"
#include "platform/ui/Guard.h"
#include "platform/ui/StandardGlyphs.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TMessages.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

namespace zul::ui {

namespace {

constexpr int TitleHeight = 16; // lblCodTela over the panel

} // namespace

TfrmRotiGeral::TfrmRotiGeral(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmRotiGeral"));
    setModal(true);
    buildUi();
    // Has to follow buildUi, because the layout it triggers dereferences the panels.
    SetClientSize(520, 150);
}

TfrmRotiGeral::~TfrmRotiGeral() = default;

void TfrmRotiGeral::buildUi() {
    // Absolute geometry: the screens place their controls at given pixel bounds.
    grbDadosRel = new QGroupBox(this);
    grbDadosRel->setObjectName(QStringLiteral("grbDadosRel"));

    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);

    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setAlignment(Qt::AlignCenter);
    QFont small = lblCodTela->font();
    small.setBold(true);
    small.setPixelSize(10);
    lblCodTela->setFont(small);

    panBotoes = new QFrame(panMenu);
    panBotoes->setObjectName(QStringLiteral("panBotoes"));

    sbtConfirma = new TButtonFlat(panBotoes, QStringLiteral("sbtConfirma"));
    sbtConfirma->SetHint(QStringLiteral("Confirmar"));
    sbtConfirma->setText(QStringLiteral("Confirmar"));
    sbtConfirma->SetGlyph(StandardGlyph(QStringLiteral("confirmar"), true),
                          StandardGlyph(QStringLiteral("confirmar"), false));
    // The lambda calls the virtual handler at click time, so an override in a derived screen runs
    // although the connection is made in this constructor.
    ConnectGuarded(sbtConfirma, &QToolButton::clicked, this, [this] { sbtConfirmaClick(); });

    msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
}

void TfrmRotiGeral::layoutPanels() {
    const int w = width();
    const int h = height();
    // A fixed left edge wins over the width. With the defaults at 520 x 150, menuLeft is 520 - 55
    // = 465, so grbDadosRel is 465 wide, panMenu 55 and panBotoes 51. In a dialog narrower than
    // the menu, qMax keeps the edge at 0.
    const int menuLeft = m_menuLeft >= 0 ? m_menuLeft : qMax(0, w - m_menuWidth);
    grbDadosRel->setGeometry(0, 0, menuLeft, h);
    panMenu->setGeometry(menuLeft, 0, qMax(0, w - menuLeft), h);
    lblCodTela->setGeometry(0, 2, panMenu->width(), TitleHeight);
    panBotoes->setGeometry(2, TitleHeight + 4, panMenu->width() - 4, 25);
    sbtConfirma->move((panBotoes->width() - sbtConfirma->width()) / 2, 2);
}

QWidget* TfrmRotiGeral::ActiveControl() const {
    return FocusTracker::ControlOf(focusWidget());
}

void TfrmRotiGeral::SetClientSize(int width, int height) {
    resize(width, height);
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is done
    // here as well.
    layoutPanels();
}

void TfrmRotiGeral::SetMenuLeft(int left) {
    m_menuLeft = left;
    layoutPanels();
}

void TfrmRotiGeral::SetMenuWidth(int width) {
    // Drops any fixed left edge, which would otherwise take precedence over the width.
    m_menuLeft = -1;
    m_menuWidth = qMax(0, width);
    layoutPanels();
}

void TfrmRotiGeral::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutPanels();
}

void TfrmRotiGeral::FormClose(QObject* sender, CloseAction& action) {
    (void)sender;
    action = CloseAction::caFree;
}

int TfrmRotiGeral::ShowModal() {
    if (IsClosed()) return mrCancel;
    m_modalResult = mrNone;
    m_inModal = true;
    m_freeAfterModal = false;
    QPointer<TfrmRotiGeral> self(this);
    CurrentDialogs().ExecModal(*this);
    // The dialog may have been destroyed while it ran; from here on, members may be touched only
    // if the guard still holds.
    if (!self) return mrCancel;
    m_inModal = false;
    // A dialog left open by whoever ran it counts as closed without a result.
    if (isVisible()) {
        done(mrCancel);
        if (isVisible() && !IsClosed())
            hide(); // its close handling refused, but nothing runs the dialog any more
    }
    if (m_modalResult == mrNone) m_modalResult = mrCancel;
    // release only queues the deletion, so the result can still be read for the return below.
    if (m_freeAfterModal) release();
    return m_modalResult;
}

void TfrmRotiGeral::SetModalResult(int modalResult) {
    m_modalResult = modalResult;
    // The result is stored first; if the close handling refuses, done puts it back to mrNone and
    // the dialog stays open.
    if (modalResult != mrNone && (m_inModal || isVisible())) done(modalResult);
}

void TfrmRotiGeral::done(int result) {
    // Keeps the close handling from being entered again while it runs, or after the form has
    // closed.
    if (IsClosed() || IsClosing()) return;
    // Rejected (Esc, the window's close button) is the class library's cancel.
    if (result == QDialog::Rejected) result = mrCancel;
    const CloseAction action = RunFormClose(this);
    if (action == CloseAction::caNone) {
        m_modalResult = mrNone;
        return;
    }
    m_modalResult = result;
    if (action == CloseAction::caFree) {
        if (m_inModal)
            m_freeAfterModal = true; // deleted once ShowModal has returned
        else
            MarkReleased();
    }
    // Hides the dialog and ends its modal loop; any action other than caNone gets here, so
    // caMinimize hides a dialog closed this way too.
    QDialog::done(result);
    if (action == CloseAction::caFree && !m_inModal) release();
}

void TfrmRotiGeral::release() {
    MarkReleased();
    hide();
    deleteLater();
}

void TfrmRotiGeral::Close() {
    // A modal dialog on screen must end through done to get a result; otherwise the close action
    // is carried out directly.
    if (m_inModal || (isModal() && isVisible())) {
        done(mrCancel);
        return;
    }
    switch (RunFormClose(this)) {
    case CloseAction::caNone:
        break;
    case CloseAction::caHide:
        hide();
        break;
    case CloseAction::caMinimize:
        showMinimized();
        break;
    case CloseAction::caFree:
        release();
        break;
    }
}

void TfrmRotiGeral::closeEvent(QCloseEvent* event) {
    if (IsClosed()) {
        event->accept();
        return;
    }
    if (m_inModal || isVisible()) {
        done(mrCancel);
        // Still visible after done means the close was refused, so the event is ignored to keep
        // the window open.
        if (!IsClosed() && isVisible())
            event->ignore();
        else
            event->accept();
        return;
    }
    event->accept();
}

void TfrmRotiGeral::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) RunFormActivate();
}

void TfrmRotiGeral::Show() {
    if (IsClosed()) return;
    show();
    raise();
    activateWindow();
}

void TfrmRotiGeral::SetWindowState(WindowState state) {
    ApplyWindowState(*this, state);
}

WindowState TfrmRotiGeral::GetWindowState() const {
    return WindowStateOf(*this);
}

} // namespace zul::ui
