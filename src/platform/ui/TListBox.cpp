#include "platform/ui/TListBox.h"

#include "platform/ui/Guard.h"

#include <QCollator>
#include <QKeyEvent>
#include <QLocale>
#include <algorithm>

namespace zul::ui {

namespace {

const QCollator& listCollator() {
    static const QCollator collator = [] {
        // The C locale would put accented letters after 'z'; the users write Portuguese.
        QLocale locale;
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
        QCollator c{locale};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

TListBox::TListBox(QWidget* parent, const QString& name)
    : QListWidget(parent) {
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

int TListBox::CompareText(const QString& a, const QString& b) {
    return listCollator().compare(a, b);
}

void TListBox::SetSorted(bool sorted) {
    if (sorted == m_sorted) return;
    m_sorted = sorted;
    if (!sorted || count() < 2) return;
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts << item(i)->text();
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return CompareText(a, b) < 0; });
    clear();
    addItems(texts);
}

QString TListBox::Item(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

int TListBox::AddItem(const QString& text) {
    int pos = count();
    if (m_sorted) {
        int lo = 0, hi = count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (CompareText(item(mid)->text(), text) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        pos = lo;
    }
    insertItem(pos, text);
    return pos;
}

void TListBox::DeleteItem(int index) {
    if (index >= 0 && index < count()) delete takeItem(index);
}

int TListBox::IndexOf(const QString& text) const {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().compare(text, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void TListBox::SetItemIndex(int index) {
    setCurrentRow(index);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (OnDblClick) Guarded(OnDblClick);
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (OnKeyPress && !text.isEmpty() && text.at(0).isPrint()) {
        QChar ch = text.at(0);
        Guarded([&] { OnKeyPress(ch); });
        if (ch.isNull()) {
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

} // namespace zul::ui
