/*
 * A fixed-size flat button whose hint setters both store their value and then refresh the tips
 * through applyHint, and whose image strip is cut in two and handed to SetGlyph.
 */
#include "platform/ui/TButtonFlat.h"

#include <QIcon>

namespace zul::ui {

TButtonFlat::TButtonFlat(QWidget* parent, const QString& name)
    : QToolButton(parent) {
    setObjectName(name);
    setAutoRaise(true);
    setFixedSize(21, 21);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus from the grid it acts on
}

void TButtonFlat::SetHint(const QString& hint) {
    m_hint = hint;
    applyHint();
}

void TButtonFlat::SetShowHint(bool show) {
    m_showHint = show;
    applyHint();
}

void TButtonFlat::applyHint() {
    // An empty tooltip shows nothing; m_hint is kept, so switching the hint on again brings the
    // text back.
    setToolTip(m_showHint ? m_hint : QString());
    setStatusTip(m_hint);
}

void TButtonFlat::SetGlyph(const QPixmap& enabled, const QPixmap& disabled) {
    QIcon icon;
    icon.addPixmap(enabled, QIcon::Normal);
    if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
    setIcon(icon);
}

void TButtonFlat::SetGlyphStrip(const QPixmap& strip) {
    // A 32-pixel strip gives two 16-pixel images; with an odd width the last column is dropped. A
    // null or one-pixel strip gives 0 and is used whole as the enabled image.
    const int half = strip.width() / 2;
    if (half <= 0) {
        SetGlyph(strip);
        return;
    }
    SetGlyph(strip.copy(0, 0, half, strip.height()), strip.copy(half, 0, half, strip.height()));
}

QPixmap TButtonFlat::Glyph(bool enabled) const {
    return icon().pixmap(iconSize(), enabled ? QIcon::Normal : QIcon::Disabled);
}

} // namespace zul::ui
