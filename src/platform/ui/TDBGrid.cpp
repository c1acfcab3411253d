#include "platform/ui/TDBGrid.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/GridDelegate.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TDBGridGuard.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>

namespace zul::ui {

namespace {

bool isEditingState(zul::DataSetState s) {
    return s == zul::DataSetState::Insert || s == zul::DataSetState::Edit;
}

bool within(const QWidget* w, const QWidget* root) {
    for (; w; w = w->parentWidget()) {
        if (w == root) return true;
    }
    return false;
}

// Keeps a counter raised for a scope.
struct Raise {
    explicit Raise(int& c)
        : counter(c) {
        ++counter;
    }
    ~Raise() { --counter; }
    int& counter;
};

constexpr TDBGrid::Options kDefaultOptions =
    TDBGrid::Option::Editing | TDBGrid::Option::Titles | TDBGrid::Option::Indicator |
    TDBGrid::Option::ColumnResize | TDBGrid::Option::ColLines | TDBGrid::Option::RowLines |
    TDBGrid::Option::Tabs | TDBGrid::Option::ConfirmDelete | TDBGrid::Option::CancelOnExit;

} // namespace

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DataSetModel(this))
    , m_delegate(new GridDelegate(this))
    , m_options(kDefaultOptions) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    // Fixed row heights keep the vertical header's cost independent of the row count.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setMinimumWidth(12);

    m_model->AfterDataEvent = [this](zul::DataEvent e, zul::Field* f) { dataEvent(e, f); };
    m_model->DuringReset = [this](zul::DataEvent e) {
        if (e == zul::DataEvent::ActiveChange || e == zul::DataEvent::DataSetChange)
            refreshAutoColumns(false);
    };
    m_model->WriteCell = [this](int row, int column, const QString& text) {
        return writeCell(row, column, text);
    };
    m_delegate->HasEllipsis = [this](const QModelIndex& index) { return ShowsEllipsis(index); };
    m_delegate->EditorKey = [this](QKeyEvent* event) { return editorKey(event); };
    m_delegate->PassKey = [this](QKeyEvent* event) { gridKey(event, false); };
    m_delegate->LeaveEditor = [this](QAbstractItemDelegate::EndEditHint hint) { return leaveEditor(hint); };
    m_delegate->AfterPaint = [this](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) {
        drawCell(p, o, i);
    };
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (TColumn* c = Columns(section); c && OnTitleClick) gridsupport::Guarded([&] { OnTitleClick(*c); });
    });
    // Enter and cancel on exit belong to the focus moving between controls of the form, not to
    // a dialog opened over it (the ellipsis handler's search) or a switch of windows.
    FocusTracker::Watch(
        this,
        [this] {
            if (OnEnter) OnEnter();
        },
        [this] { focusLeft(); });
    // A reset tears the cell editor down; the focus goes back to the grid first, or hiding the
    // focused editor would have the view step to the next cell as if Tab had been pressed.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (QWidget* f = QApplication::focusWidget(); f && f != this && within(f, this))
            setFocus(Qt::OtherFocusReason);
    });
    applyOptions();
}

TDBGrid::~TDBGrid() {
    FocusTracker::Unwatch(this);
    m_model->AfterDataEvent = nullptr;
    m_model->DuringReset = nullptr;
    m_model->SetDataSource(nullptr);
}

// ---- data source and columns ----------------------------------------------------------------

void TDBGrid::SetDataSource(zul::DataSource* source) {
    if (GetDataSource() == source) return;
    m_model->SetDataSource(source); // raises ActiveChange: columns and current row follow
}

// The model's link is told when the source goes away, so the grid never holds a dangling one.
zul::DataSource* TDBGrid::GetDataSource() const {
    return m_model->GetDataSource();
}

zul::DataSet* TDBGrid::GetDataSet() const {
    zul::DataSource* source = GetDataSource();
    return source ? source->GetDataSet() : nullptr;
}

TColumn* TDBGrid::AddColumn(const QString& fieldName, const QString& title, int width) {
    auto column = std::make_unique<TColumn>(this, fieldName);
    TColumn* c = column.get();
    c->SetTitle(title); // not the grid's yet: nothing is announced
    c->SetWidth(width);
    // The field columns this replaces live until the model has let go of them.
    std::vector<std::unique_ptr<TColumn>> replaced;
    if (!m_customColumns) {
        replaced = std::exchange(m_columns, {});
        m_customColumns = true;
    }
    m_columns.push_back(std::move(column));
    columnsChanged();
    return c;
}

void TDBGrid::ClearColumns() {
    m_customColumns = false;
    refreshAutoColumns(true);
    columnsChanged();
}

TColumn* TDBGrid::Columns(int index) const {
    return index >= 0 && index < ColumnCount() ? m_columns[index].get() : nullptr;
}

std::vector<TColumn*> TDBGrid::rawColumns() const {
    std::vector<TColumn*> raw;
    raw.reserve(m_columns.size());
    for (const auto& c : m_columns)
        raw.push_back(c.get());
    return raw;
}

bool TDBGrid::refreshAutoColumns(bool force) {
    if (m_customColumns) return false;
    QStringList wanted;
    if (zul::DataSet* ds = GetDataSet()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            if (ds->Fields(i)->Visible()) wanted << ds->Fields(i)->FieldName();
        }
    }
    QStringList shown;
    for (const auto& c : m_columns)
        shown << c->FieldName();
    if (!force && wanted == shown) return false;
    // The old columns live until the model holds the new ones.
    const auto old = std::exchange(m_columns, {});
    for (const QString& name : wanted)
        m_columns.push_back(std::make_unique<TColumn>(this, name));
    const Raise r(m_syncing);
    m_model->SetColumns(rawColumns());
    return true;
}

void TDBGrid::columnsChanged() {
    {
        const Raise r(m_syncing);
        m_model->SetColumns(rawColumns());
    }
    columnsSettled();
}

void TDBGrid::columnsSettled() {
    if (m_selectedColumn >= ColumnCount()) m_selectedColumn = std::max(0, ColumnCount() - 1);
    applyColumnLayout();
    followDataSet();
}

void TDBGrid::ColumnChanged(TColumn* column, bool layout) {
    if (layout) {
        applyColumnLayout();
        return;
    }
    const auto it =
        std::find_if(m_columns.begin(), m_columns.end(), [&](const auto& c) { return c.get() == column; });
    if (it == m_columns.end()) return;
    const int i = static_cast<int>(it - m_columns.begin());
    m_model->headerDataChanged(Qt::Horizontal, i, i);
    viewport()->update();
}

void TDBGrid::applyColumnLayout() {
    const int charWidth = fontMetrics().averageCharWidth();
    for (int i = 0; i < ColumnCount(); ++i) {
        const TColumn* c = m_columns[i].get();
        int w = c->Width();
        if (w <= 0) {
            const zul::Field* f = c->GetField();
            const int chars = std::max({f ? f->DisplayWidth() : 0, static_cast<int>(c->Title().size()), 4});
            w = std::min(chars, 64) * charWidth + 8;
        }
        setColumnWidth(i, w);
        // A hidden field stays hidden, also in a column given for it.
        const zul::Field* f = c->GetField();
        setColumnHidden(i, !c->Visible() || (f && !f->Visible()));
    }
}

// ---- options --------------------------------------------------------------------------------

void TDBGrid::SetOptions(Options options) {
    m_options = options;
    applyOptions();
}

void TDBGrid::applyOptions() {
    horizontalHeader()->setVisible(m_options.testFlag(Option::Titles));
    verticalHeader()->setVisible(m_options.testFlag(Option::Indicator));
    horizontalHeader()->setSectionResizeMode(
        m_options.testFlag(Option::ColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // The view draws column and row lines together.
    setShowGrid(m_options.testFlag(Option::ColLines) || m_options.testFlag(Option::RowLines));
    setTabKeyNavigation(m_options.testFlag(Option::Tabs));
    setSelectionBehavior(m_options.testFlag(Option::RowSelect) ? QAbstractItemView::SelectRows
                                                               : QAbstractItemView::SelectItems);
    QPalette pal = palette();
    const QPalette base = QApplication::palette(this);
    if (m_options.testFlag(Option::AlwaysShowSelection)) {
        pal.setColor(QPalette::Inactive, QPalette::Highlight,
                     base.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     base.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Inactive, QPalette::Text));
    }
    setPalette(pal);
    if (EditorOpen() && (!m_options.testFlag(Option::Editing) || m_options.testFlag(Option::RowSelect)))
        commitEditor();
    followDataSet();
}

void TDBGrid::SetColor(const QColor& color) {
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
    applyOptions();
}

// ---- following the dataset ------------------------------------------------------------------

void TDBGrid::dataEvent(zul::DataEvent event, zul::Field* field) {
    using zul::DataEvent;
    switch (event) {
    case DataEvent::ActiveChange:
    case DataEvent::DataSetChange: // the columns were renewed inside the model's reset
        columnsSettled();
        break;
    case DataEvent::LayoutChange:
        if (!refreshAutoColumns(false) && ColumnCount() > 0)
            m_model->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
        columnsSettled();
        break;
    case DataEvent::Scroll:
    case DataEvent::RowsAppended:
    case DataEvent::RowInserted:
    case DataEvent::RowRemoved:
    case DataEvent::RowMoved:
    case DataEvent::RowChanged:
        followDataSet();
        break;
    case DataEvent::UpdateState:
        verticalHeader()->viewport()->update();
        viewport()->update();
        break;
    case DataEvent::UpdateRecord:
        // What was typed and could not be written stops the post or the move (the user was told).
        if (!commitEditor()) {
            stayInEditor();
            zul::Abort();
        }
        break;
    case DataEvent::FocusControl:
        if (field) {
            for (int i = 0; i < ColumnCount(); ++i) {
                if (m_columns[i]->GetField() == field) {
                    SetSelectedIndex(i);
                    break;
                }
            }
            if (isEnabled()) setFocus(Qt::OtherFocusReason);
        }
        break;
    case DataEvent::RecordChange:
        break;
    }
}

void TDBGrid::followDataSet() {
    if (m_moving || !m_model->Following()) return;
    const int row = GetDataSet()->CurrentRow();
    setCurrentCell(row, m_selectedColumn);
}

void TDBGrid::setCurrentCell(int row, int column) {
    const Raise r(m_syncing);
    const QModelIndex index = m_model->index(row, column);
    if (!selectionModel()) return;
    if (!index.isValid()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
        return;
    }
    const auto flags =
        QItemSelectionModel::ClearAndSelect |
        (m_options.testFlag(Option::RowSelect) ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    if (selectionModel()->currentIndex() != index)
        selectionModel()->setCurrentIndex(index, flags);
    else
        selectionModel()->select(index, flags);
    scrollTo(index);
    verticalHeader()->viewport()->update();
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    const bool user = !m_syncing && !m_model->Changing() && current.isValid() && m_model->Following();
    if (user && EditorOpen() && !commitEditor()) {
        // What was typed could not be written: the user was told, and stays in the cell.
        setCurrentCell(previous.row(), previous.column());
        stayInEditor();
        return;
    }
    // The base class closes an editor left on the previous cell (its text is written by now).
    QTableView::currentChanged(current, previous);
    if (user) moveToCell(current);
}

void TDBGrid::moveToCell(const QModelIndex& current) {
    zul::DataSet* ds = GetDataSet();
    const int oldColumn = m_selectedColumn;
    const int newColumn = current.column();
    bool ok = true;
    if (newColumn != oldColumn && !m_inColExit) {
        m_inColExit = true;
        ok = gridsupport::Guarded([&] {
            if (OnColExit) OnColExit();
        });
        m_inColExit = false;
    }
    if (ok && current.row() != ds->CurrentRow()) {
        // The target follows its record while a post sorts the row left into place or a
        // cancelled insertion above it goes; the cell is set once, at the end.
        const QPersistentModelIndex target(current);
        const QScopedValueRollback moving(m_moving, true);
        ok = gridsupport::Guarded([&] {
            ds->CheckBrowseMode(); // a refused post stops the move here
            if (target.isValid()) ds->MoveBy(target.row() - ds->CurrentRow());
        });
    }
    if (ok) m_selectedColumn = newColumn;
    setCurrentCell(ds->CurrentRow(), m_selectedColumn);
    if (ok && newColumn != oldColumn && OnColEnter) gridsupport::Guarded([&] { OnColEnter(); });
}

void TDBGrid::SetSelectedIndex(int index) {
    if (index < 0 || index >= ColumnCount() || index == m_selectedColumn) return;
    zul::DataSet* ds = GetDataSet();
    if (!m_model->Following() || ds->CurrentRow() < 0) {
        m_selectedColumn = index;
        return;
    }
    // Through the view, so that column exit and column enter run as for the user.
    selectionModel()->setCurrentIndex(m_model->index(ds->CurrentRow(), index),
                                      QItemSelectionModel::ClearAndSelect);
}

zul::Field* TDBGrid::SelectedField() const {
    const TColumn* c = Columns(m_selectedColumn);
    return c ? c->GetField() : nullptr;
}

void TDBGrid::SetSelectedField(zul::Field* field) {
    for (int i = 0; i < ColumnCount(); ++i) {
        if (field && m_columns[i]->GetField() == field) {
            SetSelectedIndex(i);
            return;
        }
    }
}

// ---- editing --------------------------------------------------------------------------------

bool TDBGrid::canModify() const {
    const zul::DataSet* ds = GetDataSet();
    // Row selection leaves the editing option without effect, as in the class library.
    return m_model->Following() && !m_readOnly && !ds->ReadOnly() && m_options.testFlag(Option::Editing) &&
           !m_options.testFlag(Option::RowSelect);
}

bool TDBGrid::canEditCell(const QModelIndex& index) const {
    if (!index.isValid() || !canModify()) return false;
    const TColumn* c = Columns(index.column());
    return c && c->CanEdit() && index.row() == GetDataSet()->CurrentRow();
}

bool TDBGrid::EditorOpen() const {
    return m_delegate->CurrentEditor() != nullptr && state() == EditingState;
}

bool TDBGrid::ShowEditor() {
    const QModelIndex index = currentIndex();
    if (!canEditCell(index)) return false;
    if (!EditorOpen()) {
        edit(index);
        if (QLineEdit* editor = m_delegate->CurrentEditor()) editor->selectAll();
    }
    return EditorOpen();
}

bool TDBGrid::writeCell(int row, int column, const QString& text) {
    return gridsupport::Guarded([&] {
        zul::DataSet* ds = GetDataSet();
        zul::Field* f = m_model->FieldAt(column);
        if (!ds || !f || !ds->Active() || row != ds->CurrentRow()) return;
        const QString before = [&] {
            const zul::DataSet::ActiveRowScope scope(*ds, row);
            return f->EditText();
        }();
        if (text == before && !isEditingState(ds->State())) return;
        ds->Edit(); // in browse state; a refusal leaves the row alone
        f->SetText(text);
    });
}

bool TDBGrid::commitEditor() {
    QLineEdit* editor = m_delegate->CurrentEditor();
    if (!editor || state() != EditingState) return true;
    commitData(editor);
    return !editor->isModified(); // still modified: the text was refused, and the user told why
}

void TDBGrid::stayInEditor() {
    if (QLineEdit* editor = m_delegate->CurrentEditor(); editor && EditorOpen() && !editor->hasFocus())
        editor->setFocus(Qt::OtherFocusReason);
}

void TDBGrid::closeOpenEditor() {
    if (QLineEdit* editor = m_delegate->CurrentEditor(); editor && EditorOpen())
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TDBGrid::leaveEditor(QAbstractItemDelegate::EndEditHint hint) {
    QLineEdit* editor = m_delegate->CurrentEditor();
    if (!editor) return true;
    if (!commitEditor()) return false;
    closeEditor(editor, hint);
    return true;
}

bool TDBGrid::startEdit() {
    zul::DataSet* ds = GetDataSet();
    if (!m_model->Following() || isEditingState(ds->State())) return true;
    gridsupport::Guarded([&] { ds->Edit(); });
    return isEditingState(ds->State());
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab in the editor moves to the next column without opening a new editor there.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
        const QModelIndex next =
            moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier);
        if (next.isValid()) selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    }
}

// ---- keys and mouse -------------------------------------------------------------------------

bool TDBGrid::editorKey(QKeyEvent* event) {
    // The grid's key handlers see the editor's keys too, before the editor acts on them.
    if (m_forwardingKey) return false;
    int key = event->key();
    if (OnKeyDown) {
        gridsupport::Guarded([&] { OnKeyDown(key, event->modifiers()); });
        if (key == 0) return true;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    QChar ch = printable ? text.at(0) : QChar();
    if (OnKeyPress && printable) {
        gridsupport::Guarded([&] { OnKeyPress(ch); });
        if (ch.isNull()) return true;
    }
    // A key that changes the text puts the row into edit first; a refused edit swallows it.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool changesText =
        (printable && !mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier)) ||
        ((key == Qt::Key_Backspace || key == Qt::Key_Delete) &&
         (mods & ~Qt::KeypadModifier) == Qt::NoModifier) ||
        event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (changesText && !startEdit()) return true;
    if (OnKeyPress && printable) {
        if (ch != text.at(0)) {
            QKeyEvent changed(QEvent::KeyPress, event->key(), event->modifiers(), QString(ch));
            if (QLineEdit* editor = m_delegate->CurrentEditor()) {
                const QScopedValueRollback forwarding(m_forwardingKey, true);
                QCoreApplication::sendEvent(editor, &changed);
            }
            return true;
        }
    }
    return false;
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    gridKey(event, true);
}

void TDBGrid::gridKey(QKeyEvent* event, bool runKeyDown) {
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (OnKeyDown && runKeyDown) {
        gridsupport::Guarded([&] { OnKeyDown(key, mods); });
        if (key == 0) {
            event->accept();
            return;
        }
    }
    if (!m_model->Following()) {
        QTableView::keyPressEvent(event);
        return;
    }
    gridsupport::Guarded([&] { handleKey(key, mods, event); });
}

void TDBGrid::handleKey(int key, Qt::KeyboardModifiers mods, QKeyEvent* event) {
    // What a key does with the modifiers it is held with (Plain: none but the keypad's; Ctrl:
    // Control among them). An action giving false leaves the key to the default handling.
    enum class Held { Plain, Ctrl };
    struct KeyAction {
        int key;
        Held held;
        bool (*run)(TDBGrid& grid);
    };
    static constexpr auto showEditor = [](TDBGrid& g) {
        g.ShowEditor();
        return true;
    };
    static constexpr auto editButton = [](TDBGrid& g) {
        if (g.ShowsEllipsis(g.currentIndex()) && g.OnEditButtonClick) g.OnEditButtonClick();
        return true;
    };
    static constexpr KeyAction keyActions[] = {
        {Qt::Key_Delete, Held::Ctrl,
         [](TDBGrid& g) {
             g.deleteCurrent();
             return true;
         }},
        {Qt::Key_Insert, Held::Plain,
         [](TDBGrid& g) {
             if (g.canModify()) g.GetDataSet()->Insert();
             return true;
         }},
        {Qt::Key_Escape, Held::Plain,
         [](TDBGrid& g) {
             zul::DataSet* ds = g.GetDataSet();
             if (isEditingState(ds->State())) ds->Cancel();
             return true;
         }},
        // On the last row (or none) Down appends; elsewhere it moves as the view moves.
        {Qt::Key_Down, Held::Plain,
         [](TDBGrid& g) {
             zul::DataSet* ds = g.GetDataSet();
             const int cur = ds->CurrentRow();
             const bool last = cur >= 0 && cur == ds->FetchedRowCount() - 1 && !ds->CanFetchMore();
             if (!last && !ds->IsEmpty()) return false;
             // A new row that nothing was typed into is not followed by another.
             if (g.canModify() && !(ds->IsInsertedRow(cur) && !ds->Modified())) ds->Append();
             return true;
         }},
        {Qt::Key_Home, Held::Ctrl,
         [](TDBGrid& g) {
             g.GetDataSet()->First();
             return true;
         }},
        {Qt::Key_End, Held::Ctrl,
         [](TDBGrid& g) {
             g.GetDataSet()->Last();
             return true;
         }},
        {Qt::Key_F2, Held::Plain, showEditor},
        {Qt::Key_Return, Held::Plain, showEditor},
        {Qt::Key_Enter, Held::Plain, showEditor},
        {Qt::Key_Return, Held::Ctrl, editButton},
        {Qt::Key_Enter, Held::Ctrl, editButton},
    };

    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool plain = (mods & ~Qt::KeypadModifier) == Qt::NoModifier;
    event->accept();
    // A key the open editor passed on (Up, Down...) acts on what was typed; text that
    // cannot be written keeps the user in the cell.
    if (EditorOpen() && !commitEditor()) {
        stayInEditor();
        return;
    }
    for (const KeyAction& k : keyActions) {
        const bool held = k.held == Held::Ctrl ? ctrl : plain;
        if (k.key == key && held && k.run(*this)) return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !ctrl && !mods.testFlag(Qt::AltModifier)) {
        QChar ch = text.at(0);
        if (OnKeyPress) {
            OnKeyPress(ch);
            if (ch.isNull()) return;
        }
        typeCharacter(ch, event);
        return;
    }
    event->ignore();
    QTableView::keyPressEvent(event);
}

void TDBGrid::typeCharacter(QChar ch, QKeyEvent* event) {
    zul::DataSet* ds = GetDataSet();
    if (!canEditCell(currentIndex())) return;
    if (!isEditingState(ds->State())) ds->Edit(); // a silent refusal swallows the key
    if (!isEditingState(ds->State())) return;
    if (!EditorOpen() && !ShowEditor()) return;
    QLineEdit* editor = m_delegate->CurrentEditor();
    QKeyEvent typed(QEvent::KeyPress, event->key(), event->modifiers(), QString(ch));
    const QScopedValueRollback forwarding(m_forwardingKey, true);
    QCoreApplication::sendEvent(editor, &typed);
}

void TDBGrid::deleteCurrent() {
    zul::DataSet* ds = GetDataSet();
    if (!canModify() || ds->IsEmpty()) return;
    if (m_options.testFlag(Option::ConfirmDelete) &&
        gridsupport::Confirm(QStringLiteral("Excluir registro?")) != mrYes)
        return;
    ds->Delete();
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index == currentIndex() &&
        ShowsEllipsis(index) && EllipsisRect(visualRect(index)).contains(event->position().toPoint())) {
        event->accept();
        // The handler sees what was typed in the cell.
        if (!commitEditor()) {
            stayInEditor();
            return;
        }
        closeOpenEditor();
        if (OnEditButtonClick) gridsupport::Guarded([&] { OnEditButtonClick(); });
        return;
    }
    QTableView::mousePressEvent(event);
    // The view selects the cell under the pointer after the move; the highlight shows the
    // dataset's row, also when the move was refused or the rows shifted under the pointer.
    if (m_model->Following()) setCurrentCell(GetDataSet()->CurrentRow(), m_selectedColumn);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick) gridsupport::Guarded([&] { OnDblClick(); });
}

QRect TDBGrid::EllipsisRect(const QRect& cell) {
    return QRect(cell.right() - cell.height() + 1, cell.top(), cell.height(), cell.height());
}

bool TDBGrid::ShowsEllipsis(const QModelIndex& index) const {
    const TColumn* c = Columns(index.column());
    return c && c->GetButtonStyle() == TColumn::ButtonStyle::Ellipsis && index.isValid() &&
           index == currentIndex() && isEnabled();
}

// ---- focus ----------------------------------------------------------------------------------

void TDBGrid::focusLeft() {
    gridsupport::Guarded([&] {
        if (!commitEditor()) {
            stayInEditor();
            return;
        }
        closeOpenEditor();
        zul::DataSet* ds = GetDataSet();
        if (m_options.testFlag(Option::CancelOnExit) && m_model->Following() &&
            ds->State() == zul::DataSetState::Insert && !ds->Modified())
            ds->Cancel();
    });
}

// ---- drawing --------------------------------------------------------------------------------

void TDBGrid::drawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    TColumn* c = Columns(index.column());
    zul::DataSet* ds = GetDataSet();
    if (!OnDrawColumnCell || !c || !ds || !ds->Active() || index.row() >= ds->FetchedRowCount()) return;
    DrawState st;
    if (option.state.testFlag(QStyle::State_Selected)) st |= DrawStateFlag::Selected;
    if (index == currentIndex() && hasFocus()) st |= DrawStateFlag::Focused;
    const zul::DataSet::ActiveRowScope scope(*ds, index.row());
    painter->save();
    gridsupport::Guarded([&] { OnDrawColumnCell(painter, option.rect, index.column(), *c, st); });
    painter->restore();
}

} // namespace zul::ui
