// zul-host: the desktop host that opens the module screens.

#include "Host.h"
#include "MainWindow.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

using zul::host::Host;
using zul::host::HostSettings;

namespace {

void PrintError(const QString& text) { std::fprintf(stderr, "zul-host: %s\n", qPrintable(text)); }

// Saves a picture of the main window once the screens opened at start have painted, then quits.
void ScheduleScreenshot(Host& host, const QString& file)
{
    QTimer::singleShot(800, &host.Window(), [&host, file] {
        const QPixmap picture = host.Window().grab();
        if (picture.isNull() || !picture.save(file, "PNG")) {
            PrintError(QStringLiteral("não foi possível salvar a imagem em \"%1\".").arg(file));
            QCoreApplication::exit(1);
            return;
        }
        std::fprintf(stdout, "screenshot %s\n", qPrintable(file));
        QCoreApplication::exit(0);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zul-host"));
    QApplication::setOrganizationName(QStringLiteral("zul02400"));

    HostSettings settings;
    try {
        settings = HostSettings::FromArguments(QApplication::arguments().mid(1));
    } catch (const zul::Exception& e) {
        PrintError(e.Message());
        std::fputs(qPrintable(HostSettings::Usage()), stderr);
        return 2;
    }
    if (settings.help) {
        std::fputs(qPrintable(HostSettings::Usage()), stdout);
        return 0;
    }

    const bool unattended = !settings.screenshotFile.isEmpty();
    Host host(settings);
    try {
        host.Start();
    } catch (const zul::Exception& e) {
        PrintError(e.Message());
        if (!unattended)
            zul::ui::CurrentDialogs().Error(e.Message());
        return 1;
    }

    bool chosen = false;
    if (!zul::ui::Guarded([&] { chosen = host.ChooseBranch(); }))
        return 1;
    if (!chosen)
        return 0;
    host.PublishSession();
    host.Window().show();
    if (!settings.openAtStart.isEmpty())
        host.OpenModule(settings.openAtStart);
    if (unattended)
        ScheduleScreenshot(host, settings.screenshotFile);
    return QApplication::exec();
}
