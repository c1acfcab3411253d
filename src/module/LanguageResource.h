#pragma once
// The module's language resource: a Qt translation named after the module file and placed next
// to it (libPKG_ZUL02400.qm), installed while the module is loaded when the file exists.

#include <QString>

namespace zul::module {

class LanguageResource {
public:
    // Installs the translation if its file exists and loads; otherwise the module's own texts stay.
    static void Load();
    // Removes and frees the translation that Load installed, if any.
    static void Unload();
    static bool IsLoaded();
    // Where the translation is looked for: the module file's folder and base name, ".qm".
    static QString FilePath();
};

} // namespace zul::module
