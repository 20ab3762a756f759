/*
 * Measures text widths and answers repeated questions from a short list that holds for one font
 * only.
 */
#include "window/textbreite_qt.h"

#include "window/hauptfenster_qt.h"

#include <QApplication>
#include <QFontMetricsF>

namespace ostra {

double QtTextBreite::breite(const QString& text) {
    const QWidget* fenster = Hauptfenster();
    const QFont schrift = fenster ? fenster->font() : QApplication::font();
    if (schrift != schrift_) {
        schrift_ = schrift;
        gemessen_.clear();
    }
    for (const auto& [t, b] : gemessen_)
        if (t == text)
            return b;
    const double b = QFontMetricsF(schrift).horizontalAdvance(text);
    // A seventeenth text pushes out the oldest entry; a hit does not move its entry up.
    if (gemessen_.size() == kBehalten)
        gemessen_.removeFirst();
    gemessen_.append({text, b});
    return b;
}

} // namespace ostra
