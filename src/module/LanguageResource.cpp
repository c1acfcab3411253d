/*
 * Finds, installs and removes the module's optional translation. One pointer holds the state: Load
 * sets it only after a successful install, and Unload clears it, so repeated calls do nothing.
 */
#include "module/LanguageResource.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>
#include <QtDebug>
#include <dlfcn.h>
#include <memory>

namespace zul::module {

namespace {

// Owned by the module between Load and Unload; a plain pointer so that loading the module
// runs no constructor.
QTranslator* g_translator = nullptr;

// Looks up the address of a function in this module, so the result is the file holding this code,
// even when another program loaded it.
QString ModuleFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LanguageResource::FilePath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

} // namespace

QString LanguageResource::FilePath() {
    const QFileInfo module(ModuleFile());
    if (module.fileName().isEmpty()) return {};
    // completeBaseName drops only the last suffix: libPKG_ZUL02400.so gives libPKG_ZUL02400.qm.
    return module.absolutePath() + QLatin1Char('/') + module.completeBaseName() + QStringLiteral(".qm");
}

void LanguageResource::Load() {
    if (g_translator || !QCoreApplication::instance()) return;
    const QString path = FilePath();
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(path)) {
        qWarning("PKG_ZUL02400: recurso de idioma ilegível, usando os textos do módulo: %s",
                 qPrintable(path));
        return;
    }
    // Qt does not take ownership of an installed translator, so the pointer is kept for Unload to
    // free.
    QCoreApplication::installTranslator(translator.get());
    g_translator = translator.release();
}

void LanguageResource::Unload() {
    if (!g_translator) return;
    std::unique_ptr<QTranslator> translator(g_translator);
    g_translator = nullptr;
    // The translator is freed on return even when the application object is already gone.
    if (QCoreApplication::instance()) QCoreApplication::removeTranslator(translator.get());
}

bool LanguageResource::IsLoaded() {
    return g_translator != nullptr;
}

} // namespace zul::module
