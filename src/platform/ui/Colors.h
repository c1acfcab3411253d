#pragma once
// The class library's system colours, taken from the application palette.

#include <QColor>

namespace zul::ui {

QColor clBtnFace(); // button face
QColor clInfoBk();  // tooltip background
QColor clWindow();  // edit and grid background
QColor clWindowText();

} // namespace zul::ui
