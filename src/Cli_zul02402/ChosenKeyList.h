#pragma once
// The keys of the picker's chosen rows, by position (the position of the row's entry in the
// chosen list box). Membership ignores letter case and costs the same however many keys there
// are, and the length the keys take in a selection list is kept as they come and go.

#include <QHash>
#include <QString>
#include <QStringList>

class ChosenKeyList {
public:
    int Count() const { return static_cast<int>(m_keys.size()); }
    const QString& At(int index) const { return m_keys.at(index); }
    const QStringList& Keys() const { return m_keys; }

    // No test for duplicates: a key given twice is held twice.
    void Insert(int index, const QString& key);
    void Delete(int index);
    bool Contains(const QString& key) const { return m_count.contains(key.toCaseFolded()); }
    // First position of the key, ignoring case; -1 when it is not held.
    int IndexOf(const QString& key) const;

    // Characters the keys take in a selection list, each with the "_" that follows it.
    int ListLength() const { return m_length; }

private:
    QStringList m_keys;
    QHash<QString, int> m_count; // case-folded key -> how many times it is held
    int m_length = 0;
};
