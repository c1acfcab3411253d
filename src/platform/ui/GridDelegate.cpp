#include "platform/ui/GridDelegate.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/text/EditMask.h"
#include "platform/ui/DataSetModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace zul::ui {

GridDelegate::GridDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("InplaceEditor"));
    editor->setFrame(false);
    const auto* model = qobject_cast<const DataSetModel*>(index.model());
    if (const zul::Field* f = model ? model->FieldAt(index.column()) : nullptr) {
        if (!f->EditMask().isEmpty()) editor->setInputMask(text::EditMask(f->EditMask()).ToQtInputMask());
        if (f->IsStringField() && f->Size() > 0 && f->EditMask().isEmpty()) editor->setMaxLength(f->Size());
    }
    m_editor = editor;
    m_editIndex = index;
    return editor;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    line->setText(index.data(Qt::EditRole).toString());
    line->setModified(false);
}

QString GridDelegate::EditorText(const QLineEdit& editor) {
    // With a mask the positional text lets the field strip the literals it does not store.
    return editor.inputMask().isEmpty() ? editor.text() : editor.displayText();
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || !model) return;
    // An editor nobody typed in leaves the field alone (no edit state, no modified flag).
    if (!line->isModified()) return;
    if (model->setData(index, EditorText(*line), Qt::EditRole)) line->setModified(false);
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QRect r = option.rect;
    if (HasEllipsis && HasEllipsis(index)) r.setRight(r.right() - r.height());
    editor->setGeometry(r);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (HasEllipsis && HasEllipsis(index)) {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(option.rect.width() - option.rect.height(), 0, 0, 0);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, w);
    }
    if (AfterPaint) AfterPaint(painter, option, index);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    // Enter writes the text back at once (the base class defers it to the event loop).
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        if (EditorKey && EditorKey(static_cast<QKeyEvent*>(event))) return true;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit commitData(editor);
            emit closeEditor(editor, NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void GridDelegate::RevertEditor() const {
    if (m_editor && m_editIndex.isValid()) {
        setEditorData(m_editor, m_editIndex);
        m_editor->selectAll();
    }
}

} // namespace zul::ui
