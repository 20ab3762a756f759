#include "window/umgebung_qt.h"

#include "foundation/pfad.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace ostra {

namespace {
constexpr int kErsatzBreite = 1024;
constexpr double kTwipsProZoll = 1440.0;
constexpr double kErsatzTwips = 15.0;

double Twips(double dpi) {
    return dpi > 0 ? kTwipsProZoll / dpi : kErsatzTwips;
}
} // namespace

// The directory of the program file itself, not of the working directory: the customer's
// settings lie beside the program. Read as bytes, so a folder named in Latin-1 keeps its name.
QString QtUmgebung::programmVerzeichnis() {
    const QString pfad = programmVerzeichnisLesen();
    return pfad.isEmpty() ? QCoreApplication::applicationDirPath() : pfad;
}

int QtUmgebung::bildschirmBreite() {
    const QScreen* schirm = QGuiApplication::primaryScreen();
    return schirm ? schirm->geometry().width() : kErsatzBreite;
}

double QtUmgebung::twipsProPixelX() {
    const QScreen* schirm = QGuiApplication::primaryScreen();
    return schirm ? Twips(schirm->logicalDotsPerInchX()) : kErsatzTwips;
}

double QtUmgebung::twipsProPixelY() {
    const QScreen* schirm = QGuiApplication::primaryScreen();
    return schirm ? Twips(schirm->logicalDotsPerInchY()) : kErsatzTwips;
}

} // namespace ostra
