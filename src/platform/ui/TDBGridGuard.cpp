#include "platform/ui/TDBGridGuard.h"

#include "platform/core/Errors.h"

#include <QDebug>
#include <QDialog>

namespace zul::ui::gridsupport {

bool Guarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const zul::EAbort&) {
    } catch (const zul::Exception& e) {
        qWarning().noquote() << e.Message();
    } catch (const std::exception& e) {
        qWarning().noquote() << e.what();
    }
    return false;
}

int Confirm(const QString& text)
{
    qWarning().noquote() << "confirm:" << text;
    return 7;
}

void Information(const QString& text) { qWarning().noquote() << text; }

int ExecModal(QDialog& dialog) { return dialog.exec(); }

} // namespace zul::ui::gridsupport
