#pragma once
// The framework's flat toolbar button: 21×21, a hint (tooltip and status tip) that can be
// switched off, and a two-state glyph (enabled and disabled images).

#include <QPixmap>
#include <QToolButton>

namespace zul::ui {

class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr, const QString& name = {});

    void SetHint(const QString& hint);
    const QString& Hint() const { return m_hint; }
    // Whether the hint is shown as a tooltip (the status tip always carries it).
    void SetShowHint(bool show);
    bool ShowHint() const { return m_showHint; }

    // The glyph for the enabled and the disabled state; a null disabled image lets the style grey it.
    void SetGlyph(const QPixmap& enabled, const QPixmap& disabled = {});
    // A strip of two images side by side: enabled, then disabled.
    void SetGlyphStrip(const QPixmap& strip);
    QPixmap Glyph(bool enabled) const;

private:
    void applyHint();

    QString m_hint;
    bool m_showHint = true;
};

} // namespace zul::ui
