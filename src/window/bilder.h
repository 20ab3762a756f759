// The module's own picture (the main window's picture, the windows' and the tray's icon).
//
// Its pixels are compiled in (window/bild_roh.cpp writes them from window/ostra.png at build
// time): the start decodes no PNG before the port's ACK, and loads no image plugin.
#pragma once

#include <QPixmap>

namespace ostra {

// Pixels in 32-bit ARGB, as QImage::Format_ARGB32 holds them.
struct RohBild {
    const unsigned char* punkte;
    int breite;
    int hoehe;
    int zeilenBytes;
};

// The pixels of window/ostra.png, defined in the source the build writes.
extern const RohBild kOstraBild;

// The picture of window/ostra.png.
QPixmap OstraBild();

} // namespace ostra
