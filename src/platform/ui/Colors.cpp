/*
 * Looks up system colours in the application palette on every call, so a changed palette shows in
 * the next colour asked for.
 */
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QPalette>

namespace zul::ui {

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

QColor clInfoBk() {
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor clWindow() {
    return QApplication::palette().color(QPalette::Base);
}

QColor clWindowText() {
    return QApplication::palette().color(QPalette::Text);
}

} // namespace zul::ui
