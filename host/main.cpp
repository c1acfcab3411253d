// zul-host: the desktop host that opens the module screens.

#include "Host.h"
#include "MainWindow.h"
#include "UnattendedDialogs.h"
#include "platform/core/Errors.h"
#include "platform/core/QtTranslations.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

using zul::host::Host;
using zul::host::HostSettings;

namespace {

void PrintError(const QString& text) {
    std::fprintf(stderr, "zul-host: %s\n", qPrintable(text));
}

constexpr int kBadStart = 2; // bad options, no display

// Why Qt would find no display for the platform it is asked for; empty when it should find one.
QString MissingDisplay() {
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString requested = qEnvironmentVariable("QT_QPA_PLATFORM").trimmed();
    if (requested.isEmpty()) {
        if (x11 || wayland) return {};
        return QStringLiteral("não há tela disponível (DISPLAY e WAYLAND_DISPLAY estão vazias). Rode o "
                              "programa numa sessão gráfica; para só salvar uma imagem, use "
                              "QT_QPA_PLATFORM=offscreen com --screenshot.");
    }
    for (const QString& platform : requested.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
        if ((name != QLatin1String("xcb") || x11) && (!name.startsWith(QLatin1String("wayland")) || wayland))
            return {};
    }
    return QStringLiteral("não há tela disponível para a plataforma \"%1\" (DISPLAY ou WAYLAND_DISPLAY "
                          "vazias). Rode o programa numa sessão gráfica.")
        .arg(requested.left(60));
}

// Qt ends the process when the display cannot be opened after all (a DISPLAY that does not
// answer): say so in Portuguese, with the usual exit code, instead of aborting.
void FatalWhileStarting(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    Q_UNUSED(text); // Qt's own words are on the lines before
    PrintError(QStringLiteral("não foi possível abrir a tela (plataforma \"%1\", DISPLAY \"%2\").")
                   .arg(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY")));
    std::fflush(stderr);
    std::_Exit(kBadStart);
}

// Saves a picture of the main window once the screens opened at start have painted, then quits.
void ScheduleScreenshot(Host& host, const QString& file, const zul::host::UnattendedDialogs& dialogs) {
    QTimer::singleShot(800, &host.Window(), [&host, &dialogs, file] {
        const QPixmap picture = host.Window().grab();
        if (picture.isNull() || !picture.save(file, "PNG")) {
            PrintError(QStringLiteral("não foi possível salvar a imagem em \"%1\".").arg(file));
            QCoreApplication::exit(1);
            return;
        }
        std::fprintf(stdout, "screenshot %s\n", qPrintable(file));
        if (dialogs.SawError())
            PrintError(QStringLiteral("a imagem foi salva, mas a execução mostrou um erro."));
        QCoreApplication::exit(dialogs.SawError() ? 1 : 0);
    });
}

} // namespace

int main(int argc, char** argv) {
    // Whatever the command line alone can answer is answered before any GUI object exists, so
    // that --help, --version and a bad option work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    HostSettings settings;
    try {
        settings = HostSettings::FromArguments(arguments);
    } catch (const zul::Exception& e) {
        PrintError(e.Message());
        std::fputs(qPrintable(HostSettings::Usage()), stderr);
        return kBadStart;
    }
    if (settings.help || settings.version) {
        std::fputs(qPrintable(settings.help ? HostSettings::Usage() : HostSettings::Version()), stdout);
        return 0;
    }
    if (const QString missing = MissingDisplay(); !missing.isEmpty()) {
        PrintError(missing);
        return kBadStart;
    }

    const QtMessageHandler previous = qInstallMessageHandler(FatalWhileStarting);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("zul-host"));
    QApplication::setOrganizationName(QStringLiteral("zul02400"));
    zul::InstallQtTranslations(app);

    const bool unattended = !settings.screenshotFile.isEmpty();
    std::unique_ptr<zul::host::UnattendedDialogs> unattendedDialogs;
    if (unattended) unattendedDialogs = std::make_unique<zul::host::UnattendedDialogs>();
    Host host(settings);
    try {
        host.Start();
    } catch (const zul::Exception& e) {
        PrintError(e.Message());
        if (!unattended) zul::ui::CurrentDialogs().Error(e.Message());
        return 1;
    }

    bool chosen = false;
    if (!zul::ui::Guarded([&] { chosen = host.ChooseBranch(); })) return 1;
    if (!chosen) return 0;
    host.PublishSession();
    host.Window().show();
    if (!settings.openAtStart.isEmpty()) host.OpenModule(settings.openAtStart);
    if (unattended) ScheduleScreenshot(host, settings.screenshotFile, *unattendedDialogs);
    return QApplication::exec();
}
