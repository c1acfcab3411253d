#include "platform/ui/Guard.h"

#include "platform/core/Errors.h"
#include "platform/session/Session.h"
#include "platform/ui/Dialogs.h"

#include <QDebug>
#include <exception>

namespace zul::ui {

QString CurrentExceptionText() {
    try {
        throw;
    } catch (const zul::EAbort&) {
        return QString();
    } catch (const zul::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro inesperado.");
    }
}

void ShowCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const zul::EServerError&) {
            // The host's status bar checks again whether the server answers.
            session::Session::Instance().ReportServerFailure();
        } catch (...) {
        }
        const QString text = CurrentExceptionText();
        if (!text.isEmpty()) CurrentDialogs().Error(text);
    } catch (...) {
        // The error box itself failed: nothing more can be shown, but Qt must not see it.
        qWarning("zul: an error could not be shown");
    }
}

bool Guarded(const std::function<void()>& handler) noexcept {
    try {
        if (handler) handler();
        return true;
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

} // namespace zul::ui
