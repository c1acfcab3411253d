#pragma once
// The data-aware grid: a table view over a dataset's rows that follows its current row,
// moves it, and edits it through a masked cell editor.

#include <QColor>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

namespace zul {
class DataSet;
class DataSource;
class Field;
enum class DataEvent;
} // namespace zul

namespace zul::ui {

class DataSetModel;
class GridDelegate;
class TColumn;

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    enum class Option {
        Editing = 0x1,
        Titles = 0x2,
        Indicator = 0x4,
        ColumnResize = 0x8,
        ColLines = 0x10,
        RowLines = 0x20,
        Tabs = 0x40,
        RowSelect = 0x80,
        AlwaysShowSelection = 0x100,
        ConfirmDelete = 0x200,
        CancelOnExit = 0x400,
    };
    Q_DECLARE_FLAGS(Options, Option)
    enum class DrawStateFlag { Selected = 0x1, Focused = 0x2 };
    Q_DECLARE_FLAGS(DrawState, DrawStateFlag)

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    void SetDataSource(zul::DataSource* source);
    zul::DataSource* GetDataSource() const; // nullptr once the source is gone
    zul::DataSet* GetDataSet() const;
    DataSetModel* DataModel() const { return m_model; }

    Options GetOptions() const { return m_options; }
    void SetOptions(Options options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);

    // Columns: the ones added, or one per visible field while none were added.
    TColumn* AddColumn(const QString& fieldName, const QString& title = {}, int width = 0);
    void ClearColumns();
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    TColumn* Columns(int index) const;
    bool CustomColumns() const { return m_customColumns; }

    // The selected column (runs column exit and column enter when it changes).
    int SelectedIndex() const { return m_selectedColumn; }
    void SetSelectedIndex(int index);
    zul::Field* SelectedField() const;
    void SetSelectedField(zul::Field* field);

    bool EditorOpen() const;
    // Opens the cell editor on the current cell when the cell can be edited.
    bool ShowEditor();

    // Handlers; each runs inside the platform's guard.
    std::function<void()> OnEnter;
    std::function<void()> OnColEnter;
    std::function<void()> OnColExit;
    std::function<void()> OnEditButtonClick;
    std::function<void()> OnDblClick;
    std::function<void(TColumn& column)> OnTitleClick;
    std::function<void(int& key, Qt::KeyboardModifiers modifiers)> OnKeyDown; // key 0: consumed
    std::function<void(QChar& key)> OnKeyPress;                               // key 0: discarded
    // Runs after the grid has drawn the cell, with the drawn row active on the dataset.
    std::function<void(QPainter* painter, const QRect& rect, int column, TColumn& col, DrawState state)>
        OnDrawColumnCell;

    // Called by the columns when a property changes.
    void ColumnChanged(TColumn* column, bool layout);
    // Area of the ellipsis button inside a cell rectangle.
    static QRect EllipsisRect(const QRect& cell);
    bool ShowsEllipsis(const QModelIndex& index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void dataEvent(zul::DataEvent event, zul::Field* field);
    std::vector<TColumn*> rawColumns() const;
    // One column per visible field while none were added; true when the columns changed.
    bool refreshAutoColumns(bool force);
    void columnsChanged();
    void columnsSettled();
    void applyColumnLayout();
    void applyOptions();
    void followDataSet();
    void setCurrentCell(int row, int column);
    void gridKey(QKeyEvent* event, bool runKeyDown);
    void handleKey(int key, Qt::KeyboardModifiers mods, QKeyEvent* event);
    void typeCharacter(QChar ch, QKeyEvent* event);
    void deleteCurrent();
    void moveToCell(const QModelIndex& current);
    bool writeCell(int row, int column, const QString& text);
    bool commitEditor(); // false: the text was refused (the user was told) and the editor stays
    void stayInEditor();
    void closeOpenEditor();
    bool leaveEditor(QAbstractItemDelegate::EndEditHint hint);
    bool startEdit(); // false: the row could not be put into edit
    void focusLeft();
    bool canEditCell(const QModelIndex& index) const;
    bool canModify() const;
    bool editorKey(QKeyEvent* event);
    void drawCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);

    DataSetModel* m_model;
    GridDelegate* m_delegate;
    std::vector<std::unique_ptr<TColumn>> m_columns;
    bool m_customColumns = false;
    Options m_options;
    bool m_readOnly = false;
    int m_tag = 0;
    QColor m_color;
    int m_selectedColumn = 0;
    int m_syncing = 0; // >0 while the grid follows the dataset (no moves back)
    bool m_inColExit = false;
    bool m_forwardingKey = false; // a key the grid hands to its editor has been through the handlers
    bool m_moving = false;        // moving the dataset to a clicked cell: the cell is set at the end
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGrid::Options)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGrid::DrawState)

} // namespace zul::ui
