#pragma once
// Cell editor of the data-aware grid: a line edit with the field's edit mask and editing text.

#include <QAbstractItemDelegate>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QKeyEvent;

#include <QLineEdit>

namespace zul::ui {

class DataSetModel;

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Cells that show an ellipsis button (drawn at the right, left free by the editor).
    std::function<bool(const QModelIndex& index)> HasEllipsis;
    // Sees every key typed in the editor first; true: the key is consumed.
    std::function<bool(QKeyEvent* event)> EditorKey;
    // Takes a key the editor left unused (Up, Down...), its key-down handler already run.
    std::function<void(QKeyEvent* event)> PassKey;
    // Enter, Tab and Backtab leave the editor through the grid: the text is written and the
    // editor closed, or the text is refused (false) and the editor stays.
    std::function<bool(QAbstractItemDelegate::EndEditHint hint)> LeaveEditor;
    // Runs after a cell has been drawn.
    std::function<void(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)>
        AfterPaint;

    // The open editor, if any.
    QLineEdit* CurrentEditor() const { return m_editor; }
    // The text the editor holds, as the field takes it (positions kept when masked).
    static QString EditorText(const QLineEdit& editor);
    // Puts the field's editing text back into the open editor.
    void RevertEditor() const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable QPointer<QLineEdit> m_editor;
    mutable QPersistentModelIndex m_editIndex;
};

} // namespace zul::ui
