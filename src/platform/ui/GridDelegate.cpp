#include "platform/ui/GridDelegate.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/text/EditMask.h"
#include "platform/ui/DataSetModel.h"

#include <QApplication>
#include <QCommonStyle>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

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

namespace {
constexpr const char* kShownValue = "zulShownValue"; // the field's editing text the editor was given
} // namespace

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    // A row change told while the editor is open (the row put into edit as the user types)
    // leaves the editor alone unless the field's text itself changed.
    const QString text = index.data(Qt::EditRole).toString();
    const QVariant shown = line->property(kShownValue);
    if (shown.isValid() && (shown.toString() == text || line->isModified())) return;
    line->setProperty(kShownValue, text);
    line->setText(text);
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

namespace {

// A cell of text only, under a style whose item drawing is the common one: drawn here with one
// text layout, where the style lays the text out four or five times over to find rectangles a
// cell without icon or check box does not need. Anything else is left to the style.
bool drawPlainText(QPainter* painter, const QStyleOptionViewItem& opt, QStyle* style) {
    const QWidget* w = opt.widget;
    constexpr auto extras = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                            QStyleOptionViewItem::WrapText;
    if ((opt.features & extras) || opt.state.testFlag(QStyle::State_Editing) ||
        !qobject_cast<QCommonStyle*>(style) || style->inherits("QStyleSheetStyle") ||
        opt.text.contains(QChar::LineSeparator))
        return false;

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    if (textRect.width() <= 0) return false;
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    auto layOut = [&] {
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(textRect.width());
        layout.endLayout();
        return line;
    };
    QTextLine line = layOut();
    // Text taller than the cell would need the style's clipping.
    if (line.height() > textRect.height()) return false;
    if (line.naturalTextWidth() > textRect.width()) {
        layout.setText(opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width()));
        line = layOut();
    }
    const QSize used(textRect.width(), int(line.height()));
    const QRect placed =
        QStyle::alignedRect(opt.direction, opt.displayAlignment & Qt::AlignVertical_Mask, used, textRect);

    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
    QPalette::ColorGroup cg =
        opt.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (cg == QPalette::Normal && !opt.state.testFlag(QStyle::State_Active)) cg = QPalette::Inactive;
    const QPen pen = painter->pen();
    painter->setPen(opt.palette.color(
        cg, opt.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    layout.draw(painter, QPointF(textRect.x(), placed.top()));
    painter->setPen(pen);
    if (opt.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, w);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(
            opt.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled,
            opt.state.testFlag(QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
    }
    return true;
}

} // namespace

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    if (!drawPlainText(painter, opt, style)) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    if (HasEllipsis && HasEllipsis(index)) {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(option.rect.width() - option.rect.height(), 0, 0, 0);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButton, &button, painter, w);
    }
    if (AfterPaint) AfterPaint(painter, option, index);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor) return QStyledItemDelegate::eventFilter(object, event);
    // The base class drops a masked text whose required positions are not all filled when
    // the focus goes or Tab is pressed; here what was typed is always written, through the
    // grid, which also decides what the focus leaving the grid means. The editor stays open
    // when the focus only moves to the grid, another window or a popup.
    if (event->type() == QEvent::FocusOut) return false;
    if (event->type() != QEvent::KeyPress) return QStyledItemDelegate::eventFilter(object, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (EditorKey && EditorKey(key)) return true;
    const bool plain = (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (LeaveEditor) LeaveEditor(NoHint);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!plain) break;
        if (LeaveEditor)
            LeaveEditor(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier)
                            ? EditNextItem
                            : EditPreviousItem);
        return true;
    case Qt::Key_Escape:
        return QStyledItemDelegate::eventFilter(object, event); // closes the editor, text reverted
    default:
        break;
    }
    // The editor acts on the key; a key it leaves goes to the grid (the base would let it
    // travel up to the grid as an event the grid could not tell from a new one).
    key->accept();
    editor->event(key);
    if (!key->isAccepted() && PassKey) {
        key->accept();
        PassKey(key);
    }
    return true;
}

void GridDelegate::RevertEditor() const {
    if (m_editor && m_editIndex.isValid()) {
        m_editor->setProperty(kShownValue, QVariant());
        setEditorData(m_editor, m_editIndex);
        m_editor->selectAll();
    }
}

} // namespace zul::ui
