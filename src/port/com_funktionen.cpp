/*
 * Resolves COM names to device paths or network servers and runs the port calls on the handles
 * opened from them. A name goes through portNummer and comPfad to an entry, comServer decides
 * whether that entry names a server, and _lopen then opens it through the local or the network
 * port. A successful open leaves a record in fristen_, which tells the later calls which port
 * serves the handle, how long a write may take and whether the device was lost. Calls that act on
 * a handle therefore need a prior _lopen, and _lclose ends the record. Name lookups keep nothing,
 * so a changed mapping shows at the next call.
 */
#include "port/com_funktionen.h"

#include "foundation/dateisystem_posix.h"
#include "foundation/pfad.h"
#include "foundation/posix.h"
#include "port/geraetepruefung.h"

#include <pwd.h>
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

// The lambda holds `umgebung` by reference, so it must outlive this object; the directory is asked
// anew at each lookup.
ComFunktionen::ComFunktionen(IPort& port, IUmgebung& umgebung)
    : ComFunktionen(port, [&umgebung] { return umgebung.programmVerzeichnis(); }) {}

std::optional<int> ComFunktionen::portNummer(const QString& name) {
    // Three letters plus one to three digits; the length limit also keeps the sum below at 999 or
    // less, so it cannot overflow.
    if (name.size() < 4 || name.size() > 6 || !name.startsWith(QLatin1String("com"), Qt::CaseInsensitive))
        return std::nullopt;
    int nummer = 0;
    for (qsizetype i = 3; i < name.size(); ++i) {
        const QChar z = name.at(i);
        // Compared against the plain digits, so that digits of other scripts are refused. A zero
        // in first place ends "com0" and "com01" here, while "com10" passes.
        if (z < u'0' || z > u'9' || (i == 3 && z == u'0'))
            return std::nullopt;
        // "com12" gives 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12.
        nummer = nummer * 10 + (z.unicode() - u'0');
    }
    // Three digits can still say too much: "com256" gets as far as this and is refused.
    if (nummer < 1 || nummer > 255)
        return std::nullopt;
    return nummer;
}

Pfad comEintrag(const Pfad& programm, int nummer) {
    // DOSDEVICES/COM1 as a Windows installation (or a wine prefix) may spell it.
    return namenFinden(programm.ohneSchraegstrich(), "dosdevices/com" + QByteArray::number(nummer));
}

Pfad comPfad(const Pfad& programm, int nummer) {
    // The root directory reports itself as "/"; then there is no program directory to look in.
    const Pfad basis = programm.ohneSchraegstrich();
    if (!basis.leer() && basis.bytes() != "/") {
        const Pfad verweis = comEintrag(basis, nummer);
        struct stat s {};
        // lstat looks at the entry itself. stat would follow a dangling link, fail, and send the
        // open to the fallback device instead.
        if (lstat(verweis.c_str(), &s) == 0)
            return verweis;
    }
    // COM numbers start at 1 and ttyS numbers at 0: COM1 is /dev/ttyS0, COM255 is /dev/ttyS254.
    return Pfad("/dev/ttyS" + QByteArray::number(nummer - 1));
}

// Three outcomes: `server` false means the caller goes on with the path as a device; `server` with
// `ziel` is a server to connect to; `server` without `ziel` is a refusal with its reason in
// `fehler`. Callers must test `server` first, since `fehler` is left at its default in the other
// two cases.
ComServer comServer(const Pfad& link) {
    ComServer s;
    struct stat l {};
    if (::lstat(link.c_str(), &l) != 0 || !S_ISLNK(l.st_mode))
        return s;
    QByteArray ziel(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(link.c_str(), ziel.data(), static_cast<size_t>(ziel.size()));
    // readlink cuts a long target silently, so a completely filled buffer may hold only part of it
    // and is not taken for a server.
    if (n <= 0 || n >= ziel.size())
        return s;
    ziel.truncate(n);
    if (!siehtNachNetzzielAus(ziel))
        return s;
    s.server = true;
    const QString wohin = link.anzeige() + QStringLiteral(" → ") + pfadAnzeige(ziel);
    // The owner compared is the link's own, from the lstat above. The check comes before the
    // target is parsed, so a stranger's link is refused for its owner even when its target is
    // malformed as well.
    if (l.st_uid != 0 && l.st_uid != ::geteuid()) {
        // A user id without an account entry gives null; the message then shows the number.
        const passwd* wer = ::getpwuid(l.st_uid);
        s.fehler = PortErgebnis::Fehlschlag(
            EACCES, wohin + QStringLiteral(": ein Verweis von %1 auf einen Server, ihm wird nicht gefolgt")
                                .arg(wer != nullptr ? QString::fromLocal8Bit(wer->pw_name)
                                                    : QString::number(l.st_uid)));
        return s;
    }
    s.ziel = netzzielLesen(ziel);
    if (!s.ziel)
        s.fehler = PortErgebnis::Fehlschlag(
            EINVAL,
            wohin + QStringLiteral(": kein Server in der Form rfc2217://HOST:PORT oder tcp://HOST:PORT"));
    return s;
}

Pfad ComFunktionen::geraetePfad(const QString& name) const {
    const auto nummer = portNummer(name);
    if (!nummer)
        return {};
    return comPfad(basisPfad_ ? basisPfad_() : Pfad(), *nummer);
}

// Two parts in order: the place where a mapping could appear or change, then the way from the
// entry in use to its device. An invalid name yields an empty list.
Wachweg ComFunktionen::wachWeg(const QString& name) const {
    const auto nummer = portNummer(name);
    if (!nummer)
        return {};
    Wachweg weg;
    const Pfad basis = (basisPfad_ ? basisPfad_() : Pfad()).ohneSchraegstrich();
    if (!basis.leer() && basis.bytes() != "/") {
        // A mapping made later, in whatever spelling, takes the place of the fallback.
        const Pfad ordner = namenFinden(basis, "dosdevices");
        struct stat st {};
        // With a dosdevices folder the COM entry in it is watched; without one, the program
        // directory is watched for the folder itself. stat follows links, so a linked folder
        // counts too.
        if (::stat(ordner.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            weg.push_back({ordner, "com" + QByteArray::number(*nummer), true, {}});
        else
            weg.push_back({basis, "dosdevices", true, {}});
    }
    const Pfad eintrag = comPfad(basis, *nummer);
    Wachweg kette = wegVerfolgen(eintrag);
    // A link to a server leads to no path: the link itself is all there is to watch.
    if (!kette.empty() && comServer(eintrag).server)
        kette.resize(1);
    weg.insert(weg.end(), kette.begin(), kette.end());
    return weg;
}

QString ComFunktionen::geraetBeschreiben(const QString& name) const {
    const QString bezeichnung = name.toUpper();
    const Pfad pfad = geraetePfad(name);
    if (pfad.leer())
        return QStringLiteral("%1: %2 (nur COM1 bis COM255)").arg(bezeichnung, systemText(ENOENT));
    QString text = bezeichnung + QStringLiteral(" → ") + pfad.anzeige();
    // The refusal text already begins with the link and its target, so only the COM name goes
    // before it.
    if (const ComServer s = comServer(pfad); s.server)
        return s.ziel ? text + QStringLiteral(" → ") + QString::fromLatin1(s.ziel->text())
                      : bezeichnung + QStringLiteral(" → ") + s.fehler.text;
    // The mapping's own target as it was set (a /dev/serial/by-id name), then the device
    // node it ends at, as `ls -l` and `readlink -f` would show them.
    QByteArray gezeigt = pfad.bytes();
    QByteArray ziel(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(pfad.c_str(), ziel.data(), static_cast<size_t>(ziel.size()));
    // readlink fails on anything that is not a link, such as /dev/ttyS1 itself; the text then
    // stays at the path.
    if (n > 0 && n < ziel.size()) {
        ziel.truncate(n);
        text += QStringLiteral(" → ") + pfadAnzeige(ziel);
        gezeigt = ziel;
    }
    const Geraetebefund befund = geraetPruefen(pfad, sysWurzel_);
    if (!befund.terminal)
        return text + QStringLiteral(": ") + befund.grund;
    char echt[PATH_MAX];
    // The resolved node is added only when it differs from what was shown last: /dev/ttyS1
    // resolving to itself adds nothing, a by-id link ending at /dev/ttyUSB0 adds " =
    // /dev/ttyUSB0".
    if (::realpath(pfad.c_str(), echt) != nullptr && QByteArrayView(echt) != QByteArrayView(gezeigt))
        text += QStringLiteral(" = ") + pfadAnzeige(QByteArrayView(echt));
    return text;
}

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
    // A link to a server is read before any device rule.
    if (const ComServer s = comServer(pfad); s.server) {
        if (!s.ziel)
            return {-1, s.fehler};
        if (netz_ == nullptr)
            return {-1, PortErgebnis::Fehlschlag(ENOSYS, QString::fromLatin1(s.ziel->text()) +
                                                             QStringLiteral(": ") + systemText(ENOSYS))};
        // `server` is passed by value, so `s.ziel` is still intact when the lambda reads it; the
        // lambda runs inside oeffnen, while `s` is alive.
        return oeffnen(name, *netz_, s.ziel, [&](int& handle) { return netz_->verbinden(*s.ziel, handle); });
    }
    return oeffnen(name, port_, std::nullopt, [&](int& handle) { return port_.oeffnen(pfad, handle); });
}

// The common end of both ways to open: only a success is recorded. A failed attempt, a connection
// still being made included, leaves no record and hands out -1.
Geoeffnet ComFunktionen::oeffnen(const QString& name, IPort& port, std::optional<Netzziel> server,
                                 const std::function<PortErgebnis(int&)>& oeffnen) {
    Geoeffnet offen;
    offen.ergebnis = oeffnen(offen.handle);
    if (!offen.ergebnis) {
        offen.handle = -1;
        return offen;
    }
    Frist neu;
    neu.name = name;
    neu.port = &port;
    neu.server = std::move(server);
    // Handles of both ports share this map, so their numbers must differ while open. Assigning a
    // whole new record gives a reused number the default deadline and no old loss.
    fristen_[offen.handle] = neu;
    return offen;
}

int ComFunktionen::verlustMelder(int handle) const {
    const auto it = fristen_.find(handle);
    return it == fristen_.end() || it->second.port == nullptr ? -1 : it->second.port->verlustMelder(handle);
}

QString ComFunktionen::geraetName(int handle) const {
    const auto it = fristen_.find(handle);
    return it != fristen_.end() && it->second.port != nullptr ? it->second.port->geraetName(handle)
                                                              : port_.geraetName(handle);
}

void ComFunktionen::aufbauAbbrechen() {
    if (netz_ != nullptr)
        netz_->abbrechen();
}

QString ComFunktionen::oeffnungsBericht(int handle) const {
    const auto it = fristen_.find(handle);
    // A record has `server` only when _lopen found netz_ set, hence no null test here; netz_ must
    // stay set while such a handle is open.
    return it != fristen_.end() && it->second.server ? netz_->bericht(handle) : QString();
}

QString ComFunktionen::oeffnungsHinweis(int handle) const {
    const auto it = fristen_.find(handle);
    return it != fristen_.end() && it->second.server ? netz_->hinweis(handle) : QString();
}

PortErgebnis ComFunktionen::_lclose(int handle) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return PortErgebnis::UnbekannterHandle();
    // The port is taken out before erase invalidates the iterator. The record goes even if closing
    // fails, so a second _lclose reports an unknown handle.
    IPort* port = it->second.port;
    fristen_.erase(it);
    return port->schliessen(handle);
}

PortErgebnis ComFunktionen::SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return PortErgebnis::UnbekannterHandle();
    // A device that opened but is no serial line says so at the first configuration call.
    if (PortErgebnis terminal = it->second.port->einstellen(handle, std::nullopt); terminal.fehler == ENOTTY)
        return terminal;
    Frist& f = it->second;
    f.proByte = zeiten.WriteTotalTimeoutMultiplier;
    f.konstante = zeiten.WriteTotalTimeoutConstant;
    // Only both values at zero bring the defaults back; a multiplier of 0 with a constant of 500
    // is kept as a flat 500 ms.
    if (f.proByte == 0 && f.konstante == 0) {
        f.proByte = Frist{}.proByte; // Windows would wait without end; a window must not
        f.konstante = Frist{}.konstante;
    }
    return {};
}

PortErgebnis ComFunktionen::SetCommState(int handle, const DCB& dcb) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return PortErgebnis::UnbekannterHandle();
    return it->second.port->einstellen(handle, dcb);
}

PortErgebnis ComFunktionen::SetupComm(int handle, int, int) {
    return fristen_.count(handle) == 1 ? PortErgebnis{} : PortErgebnis::UnbekannterHandle();
}

PortErgebnis ComFunktionen::EscapeCommFunction(int handle, int funktion) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return PortErgebnis::UnbekannterHandle();
    IPort& port = *it->second.port;
    switch (funktion) {
    case SETDTR:
        return port.dtr(handle, true);
    case CLRDTR:
        return port.dtr(handle, false);
    case SETXOFF:
        return port.anhalten(handle, true);
    case SETXON:
        return port.anhalten(handle, false);
    default:
        return PortErgebnis::Fehlschlag(EINVAL, systemText(EINVAL));
    }
}

Geschrieben ComFunktionen::schreiben(int handle, const QByteArray& daten, int laenge) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return {0, PortErgebnis::UnbekannterHandle()};
    if (laenge < 0)
        return {0, PortErgebnis::Fehlschlag(EINVAL, systemText(EINVAL))};
    // Never more than the buffer holds, whatever length the caller names.
    const int n = std::min<int>(laenge, static_cast<int>(daten.size()));
    // With the defaults, 20 bytes get 10 * 20 + 10 = 210 ms. The factors are widened to 64 bits
    // first, so large timeouts do not overflow.
    const int64_t frist = int64_t{it->second.proByte} * n + int64_t{it->second.konstante};
    Geschrieben g = it->second.port->schreiben(handle, daten.left(n), frist);
    g.anzahl = std::max(g.anzahl, 0);
    // The first loss is kept and later ones do not replace it; verbindungPruefen reports it from
    // then on.
    if (geraetWeg(g.ergebnis.fehler) && it->second.verloren.gut())
        it->second.verloren = g.ergebnis;
    return g;
}

PortErgebnis ComFunktionen::verbindungPruefen(int handle) {
    const auto it = fristen_.find(handle);
    if (it == fristen_.end())
        return PortErgebnis::UnbekannterHandle();
    // A recorded loss is final for this handle: nothing clears it but a close and a new open, and
    // the port is not asked again.
    if (!it->second.verloren.gut())
        return it->second.verloren;
    // Resolved again from the stored name rather than remembered, so that a mapping changed since
    // the open is noticed.
    const Pfad pfad = geraetePfad(it->second.name);
    PortErgebnis e = it->second.port->pruefen(handle, pfad);
    if (!e || !it->second.server)
        return e;
    // The link may have been pointed at another server, or at a device, meanwhile.
    if (comServer(pfad).ziel == it->second.server)
        return {};
    // A link that now leads to a device, is gone or is refused has no `ziel`, which never equals
    // the server held, so these cases end here too.
    return PortErgebnis::Fehlschlag(
        ENODEV,
        QStringLiteral("%1 führt jetzt nicht mehr zu %2").arg(pfad.anzeige(), it->second.server->anzeige()));
}

Geschrieben ComFunktionen::_lwrite(int handle, const QByteArray& puffer, int laenge) {
    return schreiben(handle, puffer, laenge);
}

Geschrieben ComFunktionen::WriteFile(int handle, const QByteArray& daten, int laenge) {
    return schreiben(handle, daten, laenge);
}

} // namespace ostra
