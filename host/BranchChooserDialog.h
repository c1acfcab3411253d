#pragma once
// Lets the user pick the session's branch from the cached FILIAL rows when none was given; the
// centrals are marked, and a usual number of branches shows without scrolling.

#include <QDialog>
#include <QString>
#include <optional>

class QTableWidget;

namespace zul::host {

class LocalCache;

class BranchChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit BranchChooserDialog(const LocalCache& cache, QWidget* parent = nullptr);

    // The code of the highlighted row ("" when the list is empty).
    QString SelectedBranch() const;
    void SelectBranch(const QString& code);

    // Runs the dialog modally; the chosen code, or nothing when the user gave up.
    // Throws zul::Exception when there is no branch to choose.
    static std::optional<QString> Choose(const LocalCache& cache, QWidget* parent = nullptr);

private:
    void FitRows(int rows);

    QTableWidget* m_table = nullptr;
};

} // namespace zul::host
