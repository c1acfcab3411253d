#pragma once
// One column of a data-aware grid: the field it shows and how it shows it.

#include <QFont>
#include <QString>
#include <optional>

namespace zul {
class DataSet;
class Field;
} // namespace zul

namespace zul::ui {

class TDBGrid;

class TColumn {
public:
    enum class ButtonStyle { Auto, Ellipsis };

    TColumn(TDBGrid* grid, QString fieldName);

    const QString& FieldName() const { return m_fieldName; }
    // The field of the grid's dataset with this name; nullptr when closed or absent.
    zul::Field* GetField() const;

    // Title text: the one set, else the field's display label, else the field name.
    QString Title() const;
    void SetTitle(const QString& title);
    Qt::Alignment TitleAlignment() const { return m_titleAlignment; }
    void SetTitleAlignment(Qt::Alignment alignment);
    const std::optional<QFont>& TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont& font);

    // Width in pixels; 0: from the field's display width.
    int Width() const { return m_width; }
    void SetWidth(int pixels);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    ButtonStyle GetButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(ButtonStyle style);

    // Editable as far as this column and its field are concerned.
    bool CanEdit() const;

private:
    void changed(bool layout);

    TDBGrid* m_grid;
    QString m_fieldName;
    QString m_title;
    Qt::Alignment m_titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::optional<QFont> m_titleFont;
    int m_width = 0;
    bool m_readOnly = false;
    bool m_visible = true;
    ButtonStyle m_buttonStyle = ButtonStyle::Auto;
};

} // namespace zul::ui
