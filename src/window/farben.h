// The main window's own colours, made from the palette it is shown with.
//
// The window tints its status box by the link's state (blue at the start, green for an open
// link, red for a fault, ochre for a closed one) and greys its captions. Fixed colours were
// made for a light palette and are hard to read on a dark one; here every colour is the
// palette's window and text colours mixed with the state's hue, and a text colour is moved
// in lightness until it stands out from its background by the contrast that the Web Content
// Accessibility Guidelines ask of body text (4.5 : 1). Only the debug list keeps its fixed
// blue on grey, which its window description sets.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace ostra {

// The contrast of two colours, from 1 (the same) to 21 (black on white).
double Kontrast(const QColor& a, const QColor& b);
// `a` with `anteil` (0 to 1) of `b` mixed in.
QColor Mischen(const QColor& a, const QColor& b, double anteil);
// `farbe`, made lighter or darker (away from `grund`) until it has `mindestens` contrast
// to it, as far as that goes.
QColor Lesbar(const QColor& farbe, const QColor& grund, double mindestens = 4.5);

// The colours of one look of the status box and its lines.
struct Aussehen {
    QColor feld;     // the box's background
    QColor rand;     // its border
    QColor streifen; // its left stripe
    QColor text;     // the status line
    QColor neben;    // the caption and the message line in it
};
// The look of a state of the status box: "aktiv", "fehler", "aus", else the start's; and
// "warnung", the message line of an open link with something to say (a definition not
// taken).
Aussehen AussehenFuer(const QPalette& palette, const QString& art);
// Captions on the window's own background.
QColor Nebentext(const QPalette& palette);

// The one colour of the caption and the message line in the status box, through every look
// of the box (only the box's look changes): one that stands out from each of its backgrounds.
QColor StatusfeldNebentext(const QPalette& palette);

// Gives `w` the text colour `farbe` through its own palette (its other colours still follow
// the window's); nothing changes when it has that colour already.
void TextfarbeSetzen(QWidget& w, const QColor& farbe);

} // namespace ostra
