#pragma once
// The grid family's one door to the platform's handler guard and dialogs service.

#include <QString>
#include <functional>

class QDialog;

namespace zul::ui::gridsupport {

// Runs a handler; a silent abort shows nothing, any other error goes to the error box.
// Returns false when the handler raised.
bool Guarded(const std::function<void()>& handler);
int Confirm(const QString& text); // mrYes or mrNo
void Information(const QString& text);
int ExecModal(QDialog& dialog);

} // namespace zul::ui::gridsupport
