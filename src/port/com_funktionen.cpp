#include "port/com_funktionen.h"

#include "foundation/dateisystem_posix.h"
#include "foundation/pfad.h"
#include "foundation/posix.h"
#include "port/geraetepruefung.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>

namespace ostra {

namespace {

// Write failures that mean the device is gone rather than busy.
bool geraetWeg(int fehler) {
    return fehler == EIO || fehler == ENXIO || fehler == ENODEV;
}

} // namespace

ComFunktionen::ComFunktionen(IPort& port, std::function<Pfad()> basisPfad)
    : port_(port), basisPfad_(std::move(basisPfad)) {}

ComFunktionen::ComFunktionen(IPort& port, IUmgebung& umgebung)
    : ComFunktionen(port, [&umgebung] { return umgebung.programmVerzeichnis(); }) {}

std::optional<int> ComFunktionen::portNummer(const QString& name) {
    if (name.size() < 4 || name.size() > 6 || !name.startsWith(QLatin1String("com"), Qt::CaseInsensitive))
        return std::nullopt;
    int nummer = 0;
    for (qsizetype i = 3; i < name.size(); ++i) {
        const QChar z = name.at(i);
        if (z < u'0' || z > u'9' || (i == 3 && z == u'0'))
            return std::nullopt;
        nummer = nummer * 10 + (z.unicode() - u'0');
    }
    if (nummer < 1 || nummer > 255)
        return std::nullopt;
    return nummer;
}

Pfad comPfad(const Pfad& programm, int nummer) {
    // The root directory reports itself as "/"; then there is no program directory to look in.
    const Pfad basis = programm.ohneSchraegstrich();
    if (!basis.leer() && basis.bytes() != "/") {
        // DOSDEVICES/COM1 as a Windows installation (or a wine prefix) may spell it.
        const Pfad verweis = namenFinden(basis, "dosdevices/com" + QByteArray::number(nummer));
        struct stat s {};
        if (lstat(verweis.c_str(), &s) == 0)
            return verweis;
    }
    return Pfad("/dev/ttyS" + QByteArray::number(nummer - 1));
}

Pfad ComFunktionen::geraetePfad(const QString& name) const {
    const auto nummer = portNummer(name);
    if (!nummer)
        return {};
    return comPfad(basisPfad_ ? basisPfad_() : Pfad(), *nummer);
}

QString ComFunktionen::geraetBeschreiben(const QString& name) const {
    const QString bezeichnung = name.toUpper();
    const Pfad pfad = geraetePfad(name);
    if (pfad.leer())
        return QStringLiteral("%1: %2 (nur COM1 bis COM255)").arg(bezeichnung, systemText(ENOENT));
    QString text = bezeichnung + QStringLiteral(" → ") + pfad.anzeige();
    // The mapping's own target as it was set (a /dev/serial/by-id name), then the device
    // node it ends at, as `ls -l` and `readlink -f` would show them.
    QByteArray gezeigt = pfad.bytes();
    QByteArray ziel(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(pfad.c_str(), ziel.data(), static_cast<size_t>(ziel.size()));
    if (n > 0 && n < ziel.size()) {
        ziel.truncate(n);
        text += QStringLiteral(" → ") + pfadAnzeige(ziel);
        gezeigt = ziel;
    }
    const Geraetebefund befund = geraetPruefen(pfad, sysWurzel_);
    if (!befund.terminal)
        return text + QStringLiteral(": ") + befund.grund;
    char echt[PATH_MAX];
    if (::realpath(pfad.c_str(), echt) != nullptr && QByteArrayView(echt) != QByteArrayView(gezeigt))
        text += QStringLiteral(" = ") + pfadAnzeige(QByteArrayView(echt));
    return text;
}

namespace {

PortErgebnis unbekannt() {
    return PortErgebnis::Fehlschlag(EBADF, systemText(EBADF));
}

} // namespace

Geoeffnet ComFunktionen::_lopen(const QString& name, int modus) {
    const Pfad pfad = geraetePfad(name);
    if (pfad.leer())
        return {-1,
                PortErgebnis::Fehlschlag(
                    ENOENT, QStringLiteral("„%1“: %2 (nur com1 bis com255)").arg(name, systemText(ENOENT)))};
    // The link opens for reading and writing; nothing else was ever asked of a COM port.
    if (modus != 2)
        return {-1,
                PortErgebnis::Fehlschlag(EINVAL, pfad.anzeige() + QStringLiteral(": ") + systemText(EINVAL))};
    Geoeffnet offen;
    offen.ergebnis = port_.oeffnen(pfad, offen.handle);
    if (!offen.ergebnis) {
        offen.handle = -1;
        return offen;
    }
    Frist neu;
    neu.name = name;
    fristen_[offen.handle] = neu;
    return offen;
}

PortErgebnis ComFunktionen::_lclose(int handle) {
    if (fristen_.erase(handle) == 0)
        return unbekannt();
    return port_.schliessen(handle);
}

PortErgebnis ComFunktionen::SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return unbekannt();
    // A device that opened but is no serial line says so at the first configuration call.
    if (PortErgebnis terminal = port_.einstellen(handle, std::nullopt); terminal.fehler == ENOTTY)
        return terminal;
    Frist& f = it->second;
    f.proByte = zeiten.WriteTotalTimeoutMultiplier;
    f.konstante = zeiten.WriteTotalTimeoutConstant;
    if (f.proByte == 0 && f.konstante == 0) {
        f.proByte = Frist{}.proByte; // Windows would wait without end; a window must not
        f.konstante = Frist{}.konstante;
    }
    return {};
}

PortErgebnis ComFunktionen::SetCommState(int handle, const DCB& dcb) {
    if (!fristen_.count(handle))
        return unbekannt();
    return port_.einstellen(handle, dcb);
}

PortErgebnis ComFunktionen::SetupComm(int handle, int, int) {
    return fristen_.count(handle) == 1 ? PortErgebnis{} : unbekannt();
}

PortErgebnis ComFunktionen::EscapeCommFunction(int handle, int funktion) {
    if (!fristen_.count(handle))
        return unbekannt();
    switch (funktion) {
    case SETDTR:
        return port_.dtr(handle, true);
    case CLRDTR:
        return port_.dtr(handle, false);
    case SETXOFF:
        return port_.anhalten(handle, true);
    case SETXON:
        return port_.anhalten(handle, false);
    default:
        return PortErgebnis::Fehlschlag(EINVAL, systemText(EINVAL));
    }
}

Geschrieben ComFunktionen::schreiben(int handle, const QByteArray& daten, int laenge) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return {0, unbekannt()};
    if (laenge < 0)
        return {0, PortErgebnis::Fehlschlag(EINVAL, systemText(EINVAL))};
    const int n = std::min<int>(laenge, static_cast<int>(daten.size()));
    const int64_t frist = int64_t{it->second.proByte} * n + int64_t{it->second.konstante};
    Geschrieben g = port_.schreiben(handle, daten.left(n), frist);
    g.anzahl = std::max(g.anzahl, 0);
    if (geraetWeg(g.ergebnis.fehler) && it->second.verloren.gut())
        it->second.verloren = g.ergebnis;
    return g;
}

PortErgebnis ComFunktionen::verbindungPruefen(int handle) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return unbekannt();
    if (!it->second.verloren.gut())
        return it->second.verloren;
    return port_.pruefen(handle, geraetePfad(it->second.name));
}

Geschrieben ComFunktionen::_lwrite(int handle, const QByteArray& puffer, int laenge) {
    return schreiben(handle, puffer, laenge);
}

Geschrieben ComFunktionen::WriteFile(int handle, const QByteArray& daten, int laenge) {
    return schreiben(handle, daten, laenge);
}

} // namespace ostra
