#include "window/textbreite_qt.h"

#include "window/hauptfenster_qt.h"

#include <QApplication>
#include <QFontMetricsF>

namespace ostra {

double QtTextBreite::breite(const QString& text) {
    const QWidget* fenster = Hauptfenster();
    const QFontMetricsF mass(fenster ? fenster->font() : QApplication::font());
    return mass.horizontalAdvance(text);
}

} // namespace ostra
