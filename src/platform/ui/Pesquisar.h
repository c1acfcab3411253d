#pragma once
// Modal single-choice list over a data source.

#include <QString>

namespace zul {
class DataSource;
}

namespace zul::ui {

// Shows the rows of the source's dataset in a list titled with the part of titleAndEmptyText
// before its first "|"; the part after it is the text shown instead when the dataset is empty.
// searchBox: a "Procurar" box above the list moves to the first row beginning with what is typed.
// restoreOnCancel: when the user gives up, the dataset goes back to the row it was on
// (otherwise it stays where the user left it).
// True when the user chose a row (double click, Enter or OK): the dataset is on that row.
bool Pesquisar(zul::DataSource* source, const QString& titleAndEmptyText, bool searchBox,
               bool restoreOnCancel);

} // namespace zul::ui
