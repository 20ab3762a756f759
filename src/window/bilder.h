// The module's own pictures (the window's picture, the icons), from its resources.
#pragma once

#include <QPixmap>
#include <QString>

namespace ostra {

// The PNG picture at `pfad` (":/ostra.png"), read by the PNG reader alone: asked to guess the
// format, Qt would load every image plugin and its library (GIF, ICO, JPEG) at the start, for
// a picture that is none of them.
QPixmap BildLaden(const QString& pfad);

} // namespace ostra
