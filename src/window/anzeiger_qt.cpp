#include "window/anzeiger_qt.h"

#include "foundation/pfad.h"

#include <QDesktopServices>
#include <QUrl>

namespace ostra {

// The URL is made from the path's bytes, percent-encoded: a folder named in Latin-1
// ("Gr\xe4fe") reaches the viewer as %E4 and xdg-open turns it back into that byte.
// QUrl::fromLocalFile would encode the text as UTF-8 and name a file that is not there.
QUrl QtAnzeiger::dateiUrl(const QString& datei) {
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + pfadBytes(datei).toPercentEncoding("/"),
                             QUrl::StrictMode);
}

void QtAnzeiger::hilfeOeffnen(const QString& datei, const QString&) {
    QDesktopServices::openUrl(dateiUrl(datei));
}

void QtAnzeiger::editorOeffnen(const QString& datei) {
    QDesktopServices::openUrl(dateiUrl(datei));
}

} // namespace ostra
