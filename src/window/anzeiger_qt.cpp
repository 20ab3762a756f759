#include "window/anzeiger_qt.h"

#include <QDesktopServices>
#include <QUrl>

namespace ostra {

void QtAnzeiger::hilfeOeffnen(const QString& datei, const QString&) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(datei));
}

void QtAnzeiger::editorOeffnen(const QString& datei) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(datei));
}

} // namespace ostra
