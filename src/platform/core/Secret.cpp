/*
 * Resolves one of two sources, trims what it finds and throws through Fail, prefixed with the
 * caller's label, when a named source yields nothing; an empty result therefore means that neither
 * source was named.
 */
#include "platform/core/Secret.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <QRegularExpression>

namespace zul {

namespace {

[[noreturn]] void Fail(const QString& label, const QString& what) {
    throw Exception(QStringLiteral("%1: %2").arg(label, what));
}

} // namespace

QString ReadSecret(const QString& variable, const QString& file, const QString& label) {
    const QString name = variable.trimmed();
    if (!name.isEmpty() && !file.isEmpty())
        Fail(label, QStringLiteral("informe a variável ou o arquivo, não os dois."));
    QString secret;
    if (!name.isEmpty()) {
        // The pattern admits ASCII only and at most 128 characters, so the toLatin1 below loses
        // nothing.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
        if (!plain.match(name).hasMatch())
            Fail(label, QStringLiteral("nome de variável inválido: \"%1\".").arg(name.left(60)));
        const QByteArray key = name.toLatin1();
        if (!qEnvironmentVariableIsSet(key.constData()))
            Fail(label, QStringLiteral("a variável de ambiente %1 não está definida.").arg(name));
        secret = qEnvironmentVariable(key.constData()).trimmed();
        if (secret.isEmpty()) Fail(label, QStringLiteral("a variável de ambiente %1 está vazia.").arg(name));
    } else if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            Fail(label, QStringLiteral("não foi possível ler o arquivo \"%1\".").arg(file));
        // No more than the first 4096 bytes of the first line are read, so a file that begins with
        // a blank line counts as empty whatever follows.
        secret = QString::fromUtf8(f.readLine(4096)).trimmed();
        if (secret.isEmpty()) Fail(label, QStringLiteral("o arquivo \"%1\" está vazio.").arg(file));
    }
    return secret;
}

} // namespace zul
