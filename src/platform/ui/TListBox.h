#pragma once
// The class library's list box: a list of texts kept in its sorted order when Sorted is on
// (compared as the user's language sorts, ignoring letter case), an item index, and double-click
// and key-press handlers that run inside the guard. The texts live in a plain list model, so an
// entry costs a string and one row signal.

#include <QListView>
#include <QStringList>
#include <functional>

namespace zul::ui {

class TListBox : public QListView {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr, const QString& name = {});
    ~TListBox() override;

    bool Sorted() const { return m_sorted; }
    // Switching it on sorts the items already there.
    void SetSorted(bool sorted);

    int Count() const;
    QString Item(int index) const;
    const QStringList& Items() const;
    // Adds the text at the end, or where the sort puts it (after equal texts); gives its index.
    int AddItem(const QString& text);
    void DeleteItem(int index);
    void ClearItems();
    // Between BeginUpdate and EndUpdate (nested) the items change without telling the view row by
    // row; EndUpdate shows them all at once.
    void BeginUpdate();
    void EndUpdate();
    // First item equal to the text, ignoring case; -1 when none is.
    int IndexOf(const QString& text) const;

    // The current item; -1 when there is none.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // Order of two texts in a sorted list box (<0, 0, >0).
    static int CompareText(const QString& a, const QString& b);

    std::function<void()> OnDblClick;
    std::function<void(QChar& key)> OnKeyPress; // key set to null: discarded

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Model;
    Model* m_model;
    bool m_sorted = false;
    int m_updating = 0;
};

} // namespace zul::ui
