#include "window/bilder.h"

#include <QImageReader>

namespace ostra {

QPixmap BildLaden(const QString& pfad) {
    QImageReader leser(pfad, "png");
    leser.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(leser.read());
}

} // namespace ostra
