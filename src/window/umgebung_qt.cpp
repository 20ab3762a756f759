#include "window/umgebung_qt.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <unistd.h>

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
// settings lie beside the program.
QString QtUmgebung::programmVerzeichnis() {
    char puffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", puffer, sizeof puffer - 1);
    if (n <= 0)
        return QCoreApplication::applicationDirPath();
    QString pfad = QFileInfo(QString::fromLocal8Bit(puffer, n)).path();
    while (pfad.size() > 1 && pfad.endsWith(QLatin1Char('/')))
        pfad.chop(1);
    return pfad;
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
