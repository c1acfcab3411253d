/*
 * Finds a grid column by field name, paints a bitmap centred in a cell with one colour masked out,
 * and positions a dataset on a text prefix.
 */
#include "platform/ui/GridRoutines.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridColumn.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

namespace zul::ui {

int IndiceCol(const TDBGrid* grid, const QString& fieldName) {
    if (!grid) return -1;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        if (grid->Columns(i)->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void InsereImagem(TDBGrid* grid, QPainter* painter, const QRect& rect, const QPixmap& bitmap,
                  const QColor& transparent) {
    (void)grid;
    if (!painter || bitmap.isNull()) return;
    QPixmap image = bitmap;
    // The mask goes on a copy, so the caller's bitmap keeps its own.
    image.setMask(bitmap.createMaskFromColor(transparent, Qt::MaskInColor));
    // With left 10 and width 20, a 16 wide image starts at 12; a 30 wide one starts at 5 and the
    // clip cuts both sides.
    const QPoint topLeft(rect.left() + (rect.width() - image.width()) / 2,
                         rect.top() + (rect.height() - image.height()) / 2);
    painter->save();
    painter->setClipRect(rect);
    painter->drawPixmap(topLeft, image);
    painter->restore();
}

bool LocateAll(zul::DataSet& dataSet, const QString& fieldNames, const QString& text) {
    // Only the first name counts: "A ;B" searches field "A".
    const QString name = fieldNames.section(u';', 0, 0).trimmed();
    dataSet.FieldByName(name); // an unknown field is an error, not a silent miss
    return dataSet.Locate(name, text, zul::LocateOption::CaseInsensitive | zul::LocateOption::PartialKey);
}

} // namespace zul::ui
