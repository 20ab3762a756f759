/*
 * Turns the compiled-in pixels into a pixmap through a QImage that copies nothing.
 */
#include "window/bilder.h"

#include <QImage>

namespace ostra {

QPixmap OstraBild() {
    const QImage bild(kOstraBild.punkte, kOstraBild.breite, kOstraBild.hoehe, kOstraBild.zeilenBytes,
                      QImage::Format_ARGB32);
    return QPixmap::fromImage(bild);
}

} // namespace ostra
