#pragma once
// Simple drawn glyphs for the framework's command buttons, in an enabled and a disabled state.

#include <QPixmap>
#include <QString>

namespace zul::ui {

// Known names: "incluir", "alterar", "excluir", "confirmar", "cancelar", "procurar",
// "verificar", "imprimir", "ajuda", "fechar", "automatico", "pesquisar". Others: a dot.
QPixmap StandardGlyph(const QString& name, bool enabled);

} // namespace zul::ui
