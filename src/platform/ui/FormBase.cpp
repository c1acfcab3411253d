/*
 * Translates window states to and from Qt's and runs a form's handlers inside the guard. The
 * create, close and activate runners share the flags for closing and released, which decide
 * whether a handler may run. Closing only yields an action here; the caller has to apply it.
 */
#include "platform/ui/FormBase.h"

#include "platform/ui/Guard.h"

#include <QWidget>

namespace zul::ui {

Qt::WindowStates ToQtWindowState(WindowState state) {
    switch (state) {
    case WindowState::wsMinimized:
        return Qt::WindowMinimized;
    case WindowState::wsMaximized:
        return Qt::WindowMaximized;
    case WindowState::wsNormal:
        break;
    }
    return Qt::WindowNoState;
}

WindowState FromQtWindowState(Qt::WindowStates states) {
    // Qt's states are flags that can be set together: minimised plus maximised gives wsMinimized,
    // because this test comes first.
    if (states & Qt::WindowMinimized) return WindowState::wsMinimized;
    if (states & Qt::WindowMaximized) return WindowState::wsMaximized;
    return WindowState::wsNormal;
}

void ApplyWindowState(QWidget& window, WindowState state) {
    // The show calls below would make a hidden window appear, so it only gets the state recorded.
    if (!window.isVisible()) {
        window.setWindowState(ToQtWindowState(state));
        return;
    }
    switch (state) {
    case WindowState::wsNormal:
        window.showNormal();
        break;
    case WindowState::wsMinimized:
        window.showMinimized();
        break;
    case WindowState::wsMaximized:
        window.showMaximized();
        break;
    }
}

WindowState WindowStateOf(const QWidget& window) {
    return FromQtWindowState(window.windowState());
}

FormBase::~FormBase() = default;

void FormBase::FormClose(QObject* sender, CloseAction& action) {
    (void)sender;
    (void)action;
}

void FormBase::RunFormCreate() {
    m_creating = true;
    Guarded([this] { FormCreate(); });
    // Reached even when FormCreate throws, since the guard catches the exception.
    m_creating = false;
}

CloseAction FormBase::RunFormClose(QObject* sender) {
    // A close requested from within FormClose gets caNone, which stops the handler from recursing.
    if (m_closing || m_released) return CloseAction::caNone;
    m_closing = true;
    CloseAction action = CloseAction::caHide;
    // The handler may have changed the action before it threw, so the failure overrides it.
    if (!Guarded([&] { FormClose(sender, action); })) action = CloseAction::caNone;
    m_closing = false;
    return action;
}

void FormBase::RunFormActivate() {
    if (!m_released) Guarded([this] { FormActivate(); });
}

} // namespace zul::ui
