/*
 * Forwards the grid code's calls to the platform's handler guard and to whichever dialogs service
 * is current at the moment of the call, keeping no state.
 */
#include "platform/ui/TDBGridGuard.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"

namespace zul::ui::gridsupport {

bool Guarded(const std::function<void()>& handler) {
    return zul::ui::Guarded(handler);
}

int Confirm(const QString& text) {
    return CurrentDialogs().Confirm(text);
}

void Information(const QString& text) {
    CurrentDialogs().Information(text);
}

int ExecModal(QDialog& dialog) {
    return CurrentDialogs().ExecModal(dialog);
}

} // namespace zul::ui::gridsupport
