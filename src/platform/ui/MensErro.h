#pragma once
// The framework's error routine.

#include <QString>

namespace zul::ui {

// raise true: throws zul::Exception(text), which stops the action and reaches the error box
// through the handler guard. raise false: shows the text in the error box and returns.
void MensErro(const QString& text, bool raise);

} // namespace zul::ui
