// The main window as the Qt services find it: the top-level widget named "frm1", or none
// before it is built and after it is gone. The services need it only as the owner of a box
// and for its font, so they look it up when asked rather than being told.
#pragma once

#include <QApplication>
#include <QWidget>

namespace ostra {

inline QWidget* Hauptfenster() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frm1"))
            return w;
    return nullptr;
}

} // namespace ostra
