#pragma once
// Qt's own Brazilian Portuguese texts (command-line parser, standard dialogs and buttons), as
// Debian's qt6-translations-l10n installs them: every user-facing text of the system is Portuguese.

class QCoreApplication;

namespace zul {

// Installs Qt's translation for the application's lifetime; false (and Qt's English texts) when
// it is not installed.
bool InstallQtTranslations(QCoreApplication& app);

} // namespace zul
