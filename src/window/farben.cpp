/*
 * Computes colours whose contrast is checked against the background they stand on. AussehenFuer
 * picks a hue by name, mixes it into the window colour for the box and its border, and passes the
 * stripe and the text colours through Lesbar, which steps the lightness until Kontrast is high
 * enough. Dunkel settles the direction of those steps and the strength of the tint. Only
 * TextfarbeSetzen changes a widget; the rest keeps no state between calls.
 */
#include "window/farben.h"

#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace ostra {

namespace {

// Turns an sRGB channel (0 to 1) into linear light, which the weights in Leuchtdichte need.
double Kanal(double wert) {
    return wert <= 0.04045 ? wert / 12.92 : std::pow((wert + 0.055) / 1.055, 2.4);
}

double Leuchtdichte(const QColor& c) {
    return 0.2126 * Kanal(c.redF()) + 0.7152 * Kanal(c.greenF()) + 0.0722 * Kanal(c.blueF());
}

// At 0.18 white and black stand out about equally: white gives 1.05 / 0.23 = 4.57, black 0.23 /
// 0.05 = 4.6. So the end that Lesbar falls back on reaches 4.5 on either side of the limit.
bool Dunkel(const QColor& grund) {
    return Leuchtdichte(grund) < 0.18;
}

struct Farbton {
    const char* art;
    QColor farbe;
};
const std::array<Farbton, 5> kFarbtoene = {{{"", QColor(0x1f, 0x5f, 0xa8)},
                                            {"aktiv", QColor(0x2e, 0x8b, 0x3e)},
                                            {"fehler", QColor(0xc0, 0x39, 0x2b)},
                                            {"aus", QColor(0xb7, 0x95, 0x0b)},
                                            {"warnung", QColor(0xe6, 0x7e, 0x22)}}};

QColor FarbtonFuer(const QString& art) {
    for (const Farbton& t : kFarbtoene)
        if (art == QLatin1String(t.art))
            return t.farbe;
    // An unknown name gets the first entry, so the order of the table matters.
    return kFarbtoene[0].farbe;
}

// The hue at a lightness that suits the background: dark on a light one, light on a dark one.
QColor TextImFarbton(const QColor& farbton, const QColor& grund) {
    QColor c = farbton.toHsl();
    c.setHslF(c.hslHueF(), c.hslSaturationF(), Dunkel(grund) ? 0.75 : 0.28);
    return Lesbar(c.toRgb(), grund);
}

} // namespace

double Kontrast(const QColor& a, const QColor& b) {
    const double la = Leuchtdichte(a);
    const double lb = Leuchtdichte(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mischen(const QColor& a, const QColor& b, double anteil) {
    const double t = std::clamp(anteil, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                            static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                            static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

QColor Lesbar(const QColor& farbe, const QColor& grund, double mindestens) {
    if (Kontrast(farbe, grund) >= mindestens)
        return farbe;
    const QColor hsl = farbe.toHsl();
    const double richtung = Dunkel(grund) ? 1.0 : -1.0;
    QColor versuch = farbe;
    // From a lightness of 0.40 on a light background this tries 0.40, 0.38, 0.36 and so on; the
    // steps can miss the exact end, which the last return supplies.
    for (double hell = hsl.lightnessF(); hell >= 0.0 && hell <= 1.0; hell += richtung * 0.02) {
        versuch.setHslF(hsl.hslHueF(), hsl.hslSaturationF(), static_cast<float>(hell));
        if (Kontrast(versuch, grund) >= mindestens)
            return versuch.toRgb();
    }
    return Dunkel(grund) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor Nebentext(const QPalette& palette) {
    const QColor grund = palette.color(QPalette::Window);
    return Lesbar(Mischen(palette.color(QPalette::WindowText), grund, 0.3), grund);
}

Aussehen AussehenFuer(const QPalette& palette, const QString& art) {
    const QColor fenster = palette.color(QPalette::Window);
    const QColor schrift = palette.color(QPalette::WindowText);
    const QColor farbton = FarbtonFuer(art);
    const bool dunkel = Dunkel(fenster);
    Aussehen a;
    a.feld = Mischen(fenster, farbton, dunkel ? 0.20 : 0.10);
    a.rand = Mischen(fenster, farbton, 0.35);
    // The stripe is not text, so 3.0 is enough and leaves more of the hue.
    a.streifen = Lesbar(farbton, fenster, 3.0);
    // Both text colours are measured against the tinted box, so feld must be set before them.
    a.text = TextImFarbton(farbton, a.feld);
    a.neben = Lesbar(Mischen(schrift, a.feld, 0.3), a.feld);
    return a;
}

QColor StatusfeldNebentext(const QPalette& palette) {
    QColor neben = AussehenFuer(palette, QString()).neben;
    // Each pass starts from the colour the last one left, and Lesbar changes it only for a box
    // that needs more contrast.
    for (const Farbton& t : kFarbtoene)
        neben = Lesbar(neben, AussehenFuer(palette, QLatin1String(t.art)).feld);
    return neben;
}

void TextfarbeSetzen(QWidget& w, const QColor& farbe) {
    QPalette eigen = w.palette();
    // An equal colour that is merely inherited does not count: it is set all the same, so that it
    // stays when the window's palette changes.
    if (eigen.color(QPalette::WindowText) == farbe &&
        eigen.isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    eigen.setColor(QPalette::WindowText, farbe);
    w.setPalette(eigen);
}

} // namespace ostra
