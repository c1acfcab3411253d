/*
 * Parses "key|text" lines into a hash and answers lookups from it, falling back to the built-in
 * texts and then to the key itself. The form's own lines are searched first, so they can override
 * a built-in text.
 */
#include "platform/ui/TMessages.h"

#include "platform/core/Errors.h"

namespace zul::ui {

TMessages::TMessages(QObject* parent, const QString& name)
    : QObject(parent) {
    setObjectName(name);
}

void TMessages::SetMessages(const QStringList& lines) {
    QHash<QString, QString> texts;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        const qsizetype bar = line.indexOf(u'|');
        // The position is -1 when the bar is missing and 0 when the key is empty, as in "|text";
        // both are rejected.
        if (bar <= 0) {
            throw zul::EParseError(QStringLiteral("Linha inválida na tabela de mensagens %1: \"%2\" "
                                                  "(esperado chave|texto).")
                                       .arg(objectName(), line));
        }
        const QString key = line.left(bar);
        if (!texts.contains(key)) texts.insert(key, line.mid(bar + 1));
    }
    // Both members are replaced only after the whole input has parsed, so an exception above
    // leaves them matching each other.
    m_lines = lines;
    m_texts = std::move(texts);
}

QString TMessages::FrameworkText(const QString& key) {
    if (key == QLatin1String("Atual_Server")) return QStringLiteral("Atualizando servidor...");
    if (key == QLatin1String("Excl")) return QStringLiteral("Excluir registro?");
    if (key == QLatin1String("Canc")) return QStringLiteral("Cancelar alterações?");
    return QString();
}

QString TMessages::Msg(const QString& key) const {
    const auto it = m_texts.constFind(key);
    if (it != m_texts.constEnd()) return *it;
    const QString framework = FrameworkText(key);
    return framework.isEmpty() ? key : framework;
}

int TMessages::ShowMsg(const QString& key, DlgType type, Buttons buttons, int helpCtx) const {
    return CurrentDialogs().MessageDlg(Msg(key), type, buttons, helpCtx);
}

} // namespace zul::ui
