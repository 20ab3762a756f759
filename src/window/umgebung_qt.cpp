#include "window/umgebung_qt.h"

#include "foundation/pfad.h"

#include <QGuiApplication>
#include <QScreen>

#include <dlfcn.h>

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
Pfad QtUmgebung::programmVerzeichnis() {
    return programmVerzeichnisLesen();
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

bool AnzeigeVerbindungVerloren() {
    if (qGuiApp == nullptr)
        return true;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        // libxcb is there when the X11 plugin runs; asked for by name, so that the module
        // needs no build against it.
        void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (xcb == nullptr)
            return false;
        using Abfrage = int (*)(xcb_connection_t*);
        const auto abfrage = reinterpret_cast<Abfrage>(::dlsym(xcb, "xcb_connection_has_error"));
        const bool verloren =
            abfrage != nullptr && x11->connection() != nullptr && abfrage(x11->connection()) != 0;
        ::dlclose(xcb);
        return verloren;
    }
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace ostra
