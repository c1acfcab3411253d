/*
 * Walks an INI file line by line, tracking the current group, and throws at the first group or key
 * that the known list does not have. Values are not checked; a trailing backslash matters only
 * because it makes the next line part of the value. Blank, comment and continuation lines are
 * counted too, so the number in an error is the line's real place in the file.
 */
#include "platform/core/IniKeys.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <algorithm>

namespace zul {

void CheckIniKeys(const QString& path, const QStringList& known) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Arquivo de configuração ilegível: \"%1\".").arg(path));
    auto where = [&](int line) { return QStringLiteral("(arquivo \"%1\", linha %2)").arg(path).arg(line); };

    QString group;
    bool continued = false; // a value ending in "\" goes on on the next line
    int number = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++number;
        if (number == 1 && line.startsWith(QChar(0xFEFF))) // saved with a byte-order mark
            line = line.mid(1).trimmed();
        if (continued) {
            // Tested before comments and groups, so a continuation that begins with ";" or "[" is
            // still taken as part of the value.
            continued = line.endsWith(QLatin1Char('\\'));
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            group = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed();
            // QSettings keeps the keys of no group under [General], so those keys are looked up
            // without a prefix.
            if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) group.clear();
            // The slash keeps [Ban] from passing because "Banco/host" is known.
            const QString prefix = group + QLatin1Char('/');
            const bool used =
                group.isEmpty() || std::any_of(known.begin(), known.end(),
                                               [&](const QString& k) { return k.startsWith(prefix); });
            if (!used)
                throw Exception(
                    QStringLiteral("Grupo desconhecido [%1] %2.").arg(group.left(40), where(number)));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) throw Exception(QStringLiteral("Linha sem \"chave=valor\" %1.").arg(where(number)));
        const QString key = line.left(eq).trimmed();
        // Under [Banco], "host = x" is looked up as "Banco/host"; the comparison is
        // case-sensitive, so "Host" is refused.
        if (!known.contains(group.isEmpty() ? key : group + QLatin1Char('/') + key)) {
            const QString in = group.isEmpty() ? QString() : QStringLiteral(" no grupo [%1]").arg(group);
            throw Exception(
                QStringLiteral("Chave desconhecida \"%1\"%2 %3.").arg(key.left(40), in, where(number)));
        }
        continued = line.endsWith(QLatin1Char('\\'));
    }
}

} // namespace zul
