#pragma once
// A form's message table: "key|text" lines, asked for by key.

#include "platform/ui/Dialogs.h"

#include <QHash>
#include <QObject>
#include <QStringList>

namespace zul::ui {

class TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject* parent = nullptr, const QString& name = {});

    // Replaces the table. Each line is a key, "|" and the text (the text may hold further "|");
    // empty lines are skipped. A line without "|" or with an empty key is an EParseError and
    // leaves the table as it was. When a key repeats, its first line counts.
    void SetMessages(const QStringList& lines);
    const QStringList& Messages() const { return m_lines; }

    // The text of the key. A key the table lacks gets the framework's own text for
    // "Atual_Server", "Excl" and "Canc"; any other missing key gives the key itself, so that
    // a wrong key shows up on the screen instead of an empty message.
    QString Msg(const QString& key) const;
    bool Contains(const QString& key) const { return m_texts.contains(key); }

    // Shows the key's text through the dialogs service; gives the modal result (mrYes: 6).
    int ShowMsg(const QString& key, DlgType type, Buttons buttons, int helpCtx = 0) const;

    // The framework's own text of a key, or an empty string.
    static QString FrameworkText(const QString& key);

private:
    QStringList m_lines;
    QHash<QString, QString> m_texts;
};

} // namespace zul::ui
