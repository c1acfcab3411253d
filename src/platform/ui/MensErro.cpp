/*
 * Reports an error text either by throwing it or by showing it at once.
 */
#include "platform/ui/MensErro.h"

#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"

namespace zul::ui {

void MensErro(const QString& text, bool raise) {
    if (raise) throw zul::Exception(text);
    CurrentDialogs().Error(text);
}

} // namespace zul::ui
