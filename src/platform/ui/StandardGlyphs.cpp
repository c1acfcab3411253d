/*
 * Supplies 16×16 button glyphs painted in code instead of loaded from images. StandardGlyph looks
 * in a cache keyed by name and state and has drawGlyph paint only on a miss. drawGlyph settles the
 * colours for the state first, then picks the shape by name.
 */
#include "platform/ui/StandardGlyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace zul::ui {

namespace {

QPixmap drawGlyph(const QString& name, bool enabled) {
    QPixmap pm(16, 16);
    // A new pixmap's content is undefined; clearing it to transparent also lets the button's
    // background show around the strokes.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = enabled ? QColor(0, 0, 128) : QColor(160, 160, 160);
    const QColor accent = enabled ? QColor(0, 128, 0) : QColor(176, 176, 176);
    const QColor danger = enabled ? QColor(176, 0, 0) : QColor(176, 176, 176);
    // The default pen: branches that set no pen of their own draw with this ink.
    QPen pen(ink, 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("incluir")) {
        p.setPen(QPen(accent, 2.5));
        p.drawLine(8, 3, 8, 13);
        p.drawLine(3, 8, 13, 8);
    } else if (name == QLatin1String("alterar")) {
        p.drawLine(4, 12, 12, 4);
        p.drawLine(3, 13, 5, 13);
    } else if (name == QLatin1String("excluir")) {
        p.setPen(QPen(danger, 2.5));
        p.drawLine(3, 8, 13, 8);
    } else if (name == QLatin1String("confirmar")) {
        p.setPen(QPen(accent, 2.5));
        p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(7, 12), QPoint(13, 4)}));
    } else if (name == QLatin1String("cancelar") || name == QLatin1String("fechar")) {
        p.setPen(QPen(danger, 2.5));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
    } else if (name == QLatin1String("procurar") || name == QLatin1String("pesquisar")) {
        p.drawEllipse(QRectF(3, 3, 7, 7));
        p.drawLine(9, 9, 13, 13);
    } else if (name == QLatin1String("verificar")) {
        QPainterPath path;
        // Moves to the start of the arc first, or arcTo would add a line from the path's origin.
        // Angles run counterclockwise from three o'clock, so 60 plus a sweep of 300 ends at 360
        // and leaves a gap at the upper right.
        path.arcMoveTo(QRectF(3, 3, 10, 10), 60);
        path.arcTo(QRectF(3, 3, 10, 10), 60, 300);
        p.drawPath(path);
        p.drawLine(11, 2, 11, 5);
    } else if (name == QLatin1String("imprimir")) {
        p.setPen(QPen(ink, 1.5));
        p.drawRect(QRectF(2.5, 6.5, 11, 5));
        p.drawRect(QRectF(4.5, 2.5, 7, 4));
        p.drawRect(QRectF(4.5, 11.5, 7, 3));
    } else if (name == QLatin1String("ajuda")) {
        QFont f = p.font();
        f.setBold(true);
        // A size in pixels fits the 16-pixel square whatever the screen's resolution; a point size
        // would vary with it.
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    } else if (name == QLatin1String("automatico")) {
        p.setPen(QPen(accent, 2));
        p.drawLine(3, 5, 13, 5);
        p.drawLine(3, 8, 13, 8);
        p.drawLine(3, 11, 13, 11);
    } else {
        p.setBrush(ink);
        p.drawEllipse(QRectF(6, 6, 4, 4));
    }
    return pm;
}

} // namespace

QPixmap StandardGlyph(const QString& name, bool enabled) {
    // Drawn once per name and state: every form's buttons show the same few glyphs, named in the
    // code. The pixmaps belong to the user-interface thread, the only one that makes buttons, and
    // are never destroyed: a pixmap must not outlive the application object, as a static would.
    static auto* drawn = new QHash<QString, QPixmap>;
    // The state is the last character, so no two pairs share a key: "ajuda" gives "ajuda+" when
    // enabled and "ajuda-" when disabled.
    const QString key = name + (enabled ? u'+' : u'-');
    auto it = drawn->constFind(key);
    if (it == drawn->cend()) it = drawn->insert(key, drawGlyph(name, enabled));
    // Returned by value: the copy shares its data with the cache, and painting on it detaches it,
    // leaving the cached glyph as it was.
    return *it;
}

} // namespace zul::ui
