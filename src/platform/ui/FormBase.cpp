#include "platform/ui/FormBase.h"

#include "platform/ui/Guard.h"

namespace zul::ui {

FormBase::~FormBase() = default;

void FormBase::FormClose(QObject* sender, CloseAction& action)
{
    (void)sender;
    (void)action;
}

void FormBase::RunFormCreate()
{
    m_creating = true;
    Guarded([this] { FormCreate(); });
    m_creating = false;
}

CloseAction FormBase::RunFormClose(QObject* sender)
{
    if (m_closing || m_released)
        return CloseAction::caNone;
    m_closing = true;
    CloseAction action = CloseAction::caHide;
    if (!Guarded([&] { FormClose(sender, action); }))
        action = CloseAction::caNone;
    m_closing = false;
    return action;
}

void FormBase::RunFormActivate()
{
    if (!m_released)
        Guarded([this] { FormActivate(); });
}

} // namespace zul::ui
