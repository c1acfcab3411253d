/*
 * Shows the cached branches in a three-column table and hands back the code of the row the user
 * settles on. The constructor fills the table once from the cache, sizes it through FitRows and
 * preselects the first row. Choose wraps the whole exchange: it refuses an empty cache, runs the
 * dialog and turns the outcome into an optional code. The table itself is the only state, and its
 * first column is what the selection methods read and compare.
 */
#include "BranchChooserDialog.h"

#include "LocalCache.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace zul::host {

BranchChooserDialog::BranchChooserDialog(const LocalCache& cache, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmEscolheFilial"));
    setWindowTitle(QStringLiteral("Escolha da Filial"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Filial da sessão:"), this);
    layout->addWidget(label);

    const auto branches = cache.Branches();
    m_table = new QTableWidget(static_cast<int>(branches.size()), 3, this);
    m_table->setObjectName(QStringLiteral("dbgFilial"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Tipo")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(branches.size()); ++row) {
        const CachedBranch& b = branches[static_cast<size_t>(row)];
        // A central shows "Central"; a branch whose centralCode is "0001" shows "Agregada à 0001";
        // one with neither leaves the cell blank.
        const QString kind = b.central                 ? QStringLiteral("Central")
                             : b.centralCode.isEmpty() ? QString()
                                                       : QStringLiteral("Agregada à %1").arg(b.centralCode);
        // The code must stay in column 0, where SelectedBranch and SelectBranch look for it.
        const QStringList cells{b.code, b.name, kind};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (b.central) {
                // The centrals stand out: the session's screens work from a central.
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            m_table->setItem(row, column, item);
        }
    }
    // Widths are settled before FitRows adds them up, and stretching is switched on only
    // afterwards, so the sum uses the last column's content width.
    m_table->resizeColumnsToContents();
    FitRows(static_cast<int>(branches.size()));
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Makes a row current from the start, so confirming at once returns the first branch.
    if (!branches.empty()) m_table->selectRow(0);
    label->setBuddy(m_table);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Confirmar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    resize(sizeHint());
}

// Sets minimum sizes only, so the layout may still enlarge the table. The row count is clamped: 3
// branches reserve 3 rows, 40 reserve 15, and an empty list still reserves 1.
void BranchChooserDialog::FitRows(int rows) {
    // Up to this many branches show without scrolling; a longer list scrolls.
    constexpr int kRowsShown = 15;
    QHeaderView* header = m_table->verticalHeader();
    // Fixed rows keep the default section size, which the height calculation below multiplies by.
    header->setSectionResizeMode(QHeaderView::Fixed);
    const int frame = 2 * m_table->frameWidth();
    const int shown = std::clamp(rows, 1, kRowsShown);
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              shown * header->defaultSectionSize() + frame);
    // Room for the vertical scroll bar is always counted, so a long list does not lose column
    // width to it.
    int width = frame + m_table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_table->columnCount(); ++column)
        width += m_table->columnWidth(column);
    m_table->setMinimumWidth(std::max(width, 380));
}

QString BranchChooserDialog::SelectedBranch() const {
    const int row = m_table->currentRow();
    const QTableWidgetItem* item = row >= 0 ? m_table->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}

// An unknown code leaves the current selection as it was. Every row has an item in column 0
// because the constructor fills all cells.
void BranchChooserDialog::SelectBranch(const QString& code) {
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->text() == code) {
            m_table->selectRow(row);
            return;
        }
    }
}

std::optional<QString> BranchChooserDialog::Choose(const LocalCache& cache, QWidget* parent) {
    if (cache.Branches().empty()) throw Exception(QStringLiteral("Não há filial cadastrada."));
    BranchChooserDialog dialog(cache, parent);
    // Confirming with no current row yields an empty code, which is treated like a cancel.
    if (zul::ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.SelectedBranch().isEmpty())
        return std::nullopt;
    return dialog.SelectedBranch();
}

} // namespace zul::host
