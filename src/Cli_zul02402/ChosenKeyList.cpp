/*
 * Holds keys by position next to a case-folded count and a running length, so every insertion or
 * removal has to update all three.
 */
#include "Cli_zul02402/ChosenKeyList.h"

void ChosenKeyList::Insert(int index, const QString& key) {
    m_keys.insert(qBound(0, index, Count()), key);
    ++m_count[key.toCaseFolded()];
    m_length += static_cast<int>(key.size()) + 1;
}

void ChosenKeyList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    const QString folded = m_keys.at(index).toCaseFolded();
    m_length -= static_cast<int>(m_keys.at(index).size()) + 1;
    m_keys.removeAt(index);
    // Holding "AB" and "ab" gives one folded entry with count 2; deleting either leaves 1, so
    // Contains still finds the key.
    auto it = m_count.find(folded);
    if (it != m_count.end() && --it.value() <= 0) m_count.erase(it);
}

int ChosenKeyList::IndexOf(const QString& key) const {
    if (!Contains(key)) return -1;
    for (int i = 0; i < Count(); ++i) {
        if (m_keys.at(i).compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}
