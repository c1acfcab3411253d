/*
 * Presents a list of strings through a Qt item view and keeps it in collation order when sorting
 * is on. Additions, deletions and resets go through Model, which either signals the view row by
 * row or, while quiet, just notes that something changed. BeginUpdate and EndUpdate drive that
 * quiet mode through a nesting counter, and the outermost EndUpdate resets the model so the view
 * catches up.
 */
#include "platform/ui/TListBox.h"

#include "platform/text/Collation.h"
#include "platform/ui/Guard.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QKeyEvent>
#include <algorithm>

namespace zul::ui {

namespace {

// Built once on first use, as the same collator serves each comparison of a sort or an insertion.
const QCollator& listCollator() {
    static const QCollator collator = [] {
        QCollator c{zul::text::CollationLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

class TListBox::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    QStringList texts;

    int rowCount(const QModelIndex& parent = {}) const override {
        // A list has no child rows, so a valid parent reports zero.
        return parent.isValid() ? 0 : static_cast<int>(texts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= texts.size() ||
            (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return texts.at(index.row());
    }
    bool quiet = false;   // between BeginUpdate and EndUpdate: no row signals; no event runs meanwhile
    bool changed = false; // a quiet change the view has not been told of

    void insert(int pos, const QString& text) {
        if (quiet) {
            texts.insert(pos, text);
            changed = true;
            return;
        }
        beginInsertRows({}, pos, pos);
        texts.insert(pos, text);
        endInsertRows();
    }
    void remove(int pos) {
        if (quiet) {
            texts.removeAt(pos);
            changed = true;
            return;
        }
        beginRemoveRows({}, pos, pos);
        texts.removeAt(pos);
        endRemoveRows();
    }
    void reset(QStringList list) {
        // A reset shows the view the whole list, so no earlier quiet change remains to be
        // announced.
        quiet = changed = false;
        beginResetModel();
        texts = std::move(list);
        endResetModel();
    }
};

TListBox::TListBox(QWidget* parent, const QString& name)
    : QListView(parent)
    , m_model(new Model(this)) {
    setObjectName(name);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

TListBox::~TListBox() = default;

int TListBox::CompareText(const QString& a, const QString& b) {
    return listCollator().compare(a, b);
}

void TListBox::SetSorted(bool sorted) {
    if (sorted == m_sorted) return;
    m_sorted = sorted;
    if (!sorted || Count() < 2) return;
    QStringList texts = m_model->texts;
    // A stable sort leaves texts that differ just in letter case in the order they already had.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return CompareText(a, b) < 0; });
    m_model->reset(std::move(texts));
}

int TListBox::Count() const {
    return static_cast<int>(m_model->texts.size());
}

QString TListBox::Item(int index) const {
    // An index out of range gives an empty string instead of failing.
    return m_model->texts.value(index);
}

const QStringList& TListBox::Items() const {
    return m_model->texts;
}

int TListBox::AddItem(const QString& text) {
    const QStringList& texts = m_model->texts;
    int pos = Count();
    if (m_sorted) {
        // The binary search relies on the list already being in CompareText order. Adding "BIA" to
        // "ana", "bia", "caio" gives position 2, after its equal.
        const auto at =
            std::upper_bound(texts.begin(), texts.end(), text,
                             [](const QString& a, const QString& b) { return CompareText(a, b) < 0; });
        pos = static_cast<int>(at - texts.begin());
    }
    m_model->insert(pos, text);
    return pos;
}

void TListBox::DeleteItem(int index) {
    if (index >= 0 && index < Count()) m_model->remove(index);
}

void TListBox::ClearItems() {
    m_model->reset({});
    // The reset switched quiet off, so an enclosing BeginUpdate needs it switched on again.
    m_model->quiet = m_updating > 0;
}

void TListBox::BeginUpdate() {
    ++m_updating;
    m_model->quiet = true;
}

void TListBox::EndUpdate() {
    // An EndUpdate without a BeginUpdate does nothing, and with two levels open the first call
    // merely lowers the counter from 2 to 1.
    if (m_updating == 0 || --m_updating > 0) return;
    m_model->quiet = false;
    if (m_model->changed) m_model->reset(m_model->texts); // the view takes in every change at once
}

int TListBox::IndexOf(const QString& text) const {
    for (int i = 0; i < Count(); ++i) {
        // Compares with QString's case folding, not the collator, and scans from the start, so it
        // works on unsorted lists too.
        if (m_model->texts.at(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

int TListBox::ItemIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TListBox::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) {
        // An invalid index clears the current item, after which ItemIndex gives -1.
        setCurrentIndex({});
        return;
    }
    setCurrentIndex(m_model->index(index));
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (OnDblClick) Guarded(OnDblClick);
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Enter, arrows and other keys without a printable character bypass the handler and go
    // straight to the view.
    if (OnKeyPress && !text.isEmpty() && text.at(0).isPrint()) {
        QChar ch = text.at(0);
        Guarded([&] { OnKeyPress(ch); });
        // The handler receives ch by reference; nulling it stops the key before the view's
        // type-ahead search sees it.
        if (ch.isNull()) {
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

} // namespace zul::ui
