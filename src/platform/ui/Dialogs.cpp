/*
 * Keeps one process-wide pointer to the installed dialogs service and hands it out, falling back
 * to real message boxes while it is null. The pointer owns nothing, so the base destructor clears
 * it when the installed object dies. Two plain lookups turn buttons into modal results and dialog
 * types into names.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/MessageBoxDialogs.h"

namespace zul::ui {

namespace {

Dialogs* g_installed = nullptr;

} // namespace

Dialogs::~Dialogs() {
    // A service that goes away while installed must not be called afterwards.
    if (g_installed == this) g_installed = nullptr;
}

Dialogs& CurrentDialogs() {
    if (g_installed) return *g_installed;
    // Built on the first call that finds nothing installed, then kept, so the returned reference
    // outlives later installs.
    static MessageBoxDialogs real;
    return real;
}

Dialogs* SetDialogs(Dialogs* dialogs) {
    Dialogs* previous = g_installed;
    // Null is a valid value here and in the result, so handing back the previous pointer restores
    // either state.
    g_installed = dialogs;
    return previous;
}

int ResultOf(Button button) {
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        break;
    }
    return mrNone;
}

QString DlgTypeName(DlgType type) {
    switch (type) {
    case mtWarning:
        return QStringLiteral("warning");
    case mtError:
        return QStringLiteral("error");
    case mtInformation:
        return QStringLiteral("information");
    case mtConfirmation:
        return QStringLiteral("confirmation");
    case mtCustom:
        break;
    }
    return QStringLiteral("custom");
}

} // namespace zul::ui
