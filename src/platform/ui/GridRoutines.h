#pragma once
// Small routines the screens use on grids and datasets.

#include <QColor>
#include <QString>

class QPainter;
class QPixmap;
class QRect;

namespace zul {
class DataSet;
}

namespace zul::ui {

class TDBGrid;

// Index of the grid column showing the field (case-insensitive name); -1 when there is none.
int IndiceCol(const TDBGrid* grid, const QString& fieldName);

// Draws the bitmap centred in the cell, its pixels of the given colour left transparent.
void InsereImagem(TDBGrid* grid, QPainter* painter, const QRect& rect, const QPixmap& bitmap,
                  const QColor& transparent);

// Moves to the first row whose field (the first of the ";"-separated names) begins with the text,
// ignoring case; false (and no move) when none does.
bool LocateAll(zul::DataSet& dataSet, const QString& fieldNames, const QString& text);

} // namespace zul::ui
