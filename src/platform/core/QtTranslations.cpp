/*
 * Loads Qt's Brazilian Portuguese catalogue from Qt's own translations directory and hands it to
 * the application.
 */
#include "platform/core/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zul {

bool InstallQtTranslations(QCoreApplication& app) {
    // The application is the parent because installTranslator only keeps a pointer to the
    // translator.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace zul
