/*
 * Runs one connection attempt at a time and keeps the connections that came of it in a map whose
 * key, the socket's descriptor number, is the handle callers hold. verbinden() is called again and
 * again until the attempt has ended, then moves the socket into the map; every later call looks
 * its connection up there. Data and commands share one rule about partial sends: bytes left over
 * from a cut unit stay in `rest` and go out before anything newer. schliessen() takes the
 * connection out of the map again.
 */
#include "port/netzport_linux.h"

#include "port/netz_aushandlung.h"
#include "port/netzverbindung_linux.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ostra {

namespace {

// Commands go within the deadline a write of their length has on a local line.
int64_t befehlsFrist(qsizetype laenge) {
    // In milliseconds: a command of 7 bytes gets 80.
    return 10 * int64_t{laenge} + 10;
}

} // namespace

struct NetzPort::Verbindung {
    Deskriptor socket;
    Netzziel ziel;
    bool binaer = true;
    bool angehalten = false;
    // Set by the first einstellen() that carries a DCB and never cleared; hinweis() stays empty
    // until then.
    bool eingestellt = false;
    QByteArray rest; // the unfinished end of a unit that must go before anything else
    QString bericht;

    // The errors of netz::schreiben() carry only the system's text, so the target is put in front
    // here.
    PortErgebnis fehlschlag(int nummer) const {
        return PortErgebnis::Fehlschlag(nummer, ziel.anzeige() + QStringLiteral(": ") + systemText(nummer));
    }

    // Sends the unfinished end of the last unit, then `befehl`, within a command's deadline;
    // what did not go is kept for the next time.
    PortErgebnis befehlSenden(const QByteArray& befehl) {
        const QByteArray alles = rest + befehl;
        const Geschrieben g = netz::schreiben(socket.fd(), alles, befehlsFrist(alles.size()));
        // Unlike a data write, a command is kept whole if none of it went: the caller gets an
        // error, yet the bytes still go out ahead of the next unit.
        rest = g.anzahl < alles.size() ? alles.sliced(g.anzahl) : QByteArray();
        if (!g.ergebnis)
            return fehlschlag(g.ergebnis.fehler);
        return g.anzahl == alles.size() ? PortErgebnis{} : fehlschlag(ETIMEDOUT);
    }
};

// The eventfd is shared with the attempt, whose detached thread may outlive this object and must
// still hold a valid descriptor.
NetzPort::NetzPort(int fristMs)
    : fristMs_(fristMs), melder_(std::make_shared<Deskriptor>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))) {}

// Defined here because the header only declares Verbindung and Verbindungsversuch, and unique_ptr
// needs the complete types to delete them.
NetzPort::~NetzPort() = default;

int NetzPort::meldeDeskriptor() const {
    return melder_->fd();
}

void NetzPort::quittieren() {
    uint64_t zahl = 0;
    // One read sets the eventfd's counter back to zero, however many signals it held; without a
    // signal the non-blocking read returns at once.
    [[maybe_unused]] const ssize_t n = ::read(melder_->fd(), &zahl, sizeof zahl);
}

void NetzPort::abbrechen() {
    versuch_.reset();
}

PortErgebnis NetzPort::verbinden(const Netzziel& ziel, int& handle) {
    handle = -1;
    // A changed target drops the running attempt, so its result can never be handed out for the
    // new one.
    if (versuch_ && !(versuchZiel_ == ziel))
        versuch_.reset();
    if (!versuch_) {
        versuchZiel_ = ziel;
        versuch_ = std::make_unique<netz::Verbindungsversuch>(ziel, fristMs_, melder_);
    }
    if (!versuch_->fertig())
        return PortErgebnis::Fehlschlag(EINPROGRESS,
                                        QStringLiteral("Verbindung wird aufgebaut: ") + ziel.anzeige());
    netz::Aufbau a = versuch_->abholen();
    // Cleared on success and failure alike: a failure is told once, and the next call starts a new
    // attempt.
    versuch_.reset();
    if (!a.ergebnis)
        return a.ergebnis;
    auto v = std::make_unique<Verbindung>();
    v->socket = std::move(a.socket);
    v->ziel = ziel;
    v->binaer = a.binaer;
    v->bericht = a.bericht;
    handle = v->socket.fd();
    verbindungen_[handle] = std::move(v);
    return {};
}

NetzPort::Verbindung* NetzPort::finden(int handle) const {
    const auto it = verbindungen_.find(handle);
    return it == verbindungen_.end() ? nullptr : it->second.get();
}

QString NetzPort::bericht(int handle) const {
    const Verbindung* v = finden(handle);
    return v ? v->bericht : QString();
}

QString NetzPort::geraetName(int handle) const {
    const Verbindung* v = finden(handle);
    return v ? QString::fromLatin1(v->ziel.text()) : QString();
}

QString NetzPort::hinweis(int handle) const {
    const Verbindung* v = finden(handle);
    if (v == nullptr || v->ziel.art != Netzziel::Art::Tcp || !v->eingestellt)
        return {};
    return QStringLiteral("TCP-Port %1: keine Leitungseinstellung, die Leitung stellt der Server")
        .arg(v->ziel.anzeige());
}

PortErgebnis NetzPort::oeffnen(const Pfad& pfad, int& handle) {
    handle = -1;
    return PortErgebnis::Fehlschlag(ENODEV, pfad.anzeige() + QStringLiteral(": ") + systemText(ENODEV));
}

namespace netz {

Datenform datenForm(const QByteArray& daten, bool telnet, bool binaer) {
    Datenform f;
    if (!telnet) {
        f.bytes = daten;
        // One entry per data byte, so enden[i] is where the form of byte i stops.
        f.enden.reserve(size_t(daten.size()));
        for (qsizetype i = 1; i <= daten.size(); ++i)
            f.enden.push_back(i);
        return f;
    }
    // The same form as rfc2217::maskiert, byte by byte.
    f.bytes.reserve(daten.size() + 8);
    f.enden.reserve(size_t(daten.size()));
    for (qsizetype i = 0; i < daten.size(); ++i) {
        const char c = daten[i];
        f.bytes.append(c);
        // Without binary mode, CR followed by 'a' becomes 0D 00 61 with ends 2 and 3. A CR that
        // ends the buffer counts as lone, since only this buffer is looked at.
        if (static_cast<uint8_t>(c) == rfc2217::IAC)
            f.bytes.append(c);
        else if (!binaer && c == '\r' && (i + 1 == daten.size() || daten[i + 1] != '\n'))
            f.bytes.append('\0');
        f.enden.push_back(f.bytes.size());
    }
    return f;
}

Aufteilung aufteilen(const Datenform& f, qsizetype gesendet) {
    Aufteilung a;
    for (const qsizetype ende : f.enden) {
        if (ende <= gesendet) {
            ++a.anzahl;
            continue;
        }
        // Example: 41 FF 42 has the form 41 FF FF 42 with ends 1, 3, 4. If 2 bytes went, the
        // second data byte began at 1 and is cut: it counts as written (anzahl 2), and its last FF
        // becomes `rest`. Otherwise the caller would send that byte again.
        const qsizetype anfang = a.anzahl == 0 ? 0 : f.enden[size_t(a.anzahl - 1)];
        if (gesendet > anfang) {
            a.rest = f.bytes.sliced(gesendet, ende - gesendet);
            ++a.anzahl;
        }
        break;
    }
    return a;
}

} // namespace netz

Geschrieben NetzPort::schreiben(int handle, const QByteArray& daten, int64_t fristMs) {
    Verbindung* v = finden(handle);
    if (v == nullptr)
        return {0, PortErgebnis::UnbekannterHandle()};
    // Zero bytes without an error: nothing was taken, and `rest` waits too.
    if (v->angehalten)
        return {0, {}};
    const netz::Datenform f = netz::datenForm(daten, v->ziel.art == Netzziel::Art::Rfc2217, v->binaer);
    const QByteArray alles = v->rest + f.bytes;
    const Geschrieben g = netz::schreiben(v->socket.fd(), alles, fristMs);
    const qsizetype gesendet = g.anzahl;
    // Not even the old remainder went out completely, so none of the new data has started and the
    // caller still owns all of it.
    if (gesendet < v->rest.size()) {
        v->rest = v->rest.sliced(gesendet);
        return {0, g.ergebnis.gut() ? PortErgebnis{} : v->fehlschlag(g.ergebnis.fehler)};
    }
    // The old remainder's length comes off first, because the ends in `f` count from the start of
    // the new data; `rest` may only be replaced after that.
    netz::Aufteilung a = netz::aufteilen(f, gesendet - v->rest.size());
    v->rest = std::move(a.rest);
    return {a.anzahl, g.ergebnis.gut() ? PortErgebnis{} : v->fehlschlag(g.ergebnis.fehler)};
}

PortErgebnis NetzPort::einstellen(int handle, const std::optional<DCB>& dcb) {
    Verbindung* v = finden(handle);
    if (v == nullptr)
        return PortErgebnis::UnbekannterHandle();
    if (!dcb)
        return {};
    v->eingestellt = true;
    if (v->ziel.art != Netzziel::Art::Rfc2217)
        return {};
    return v->befehlSenden(rfc2217::leitungEinstellen(*dcb));
}

PortErgebnis NetzPort::dtr(int handle, bool an) {
    Verbindung* v = finden(handle);
    if (v == nullptr)
        return PortErgebnis::UnbekannterHandle();
    if (v->ziel.art != Netzziel::Art::Rfc2217)
        return {};
    return v->befehlSenden(rfc2217::dtr(an));
}

PortErgebnis NetzPort::anhalten(int handle, bool an) {
    Verbindung* v = finden(handle);
    if (v == nullptr)
        return PortErgebnis::UnbekannterHandle();
    v->angehalten = an;
    return {};
}

PortErgebnis NetzPort::schliessen(int handle) {
    const auto it = verbindungen_.find(handle);
    if (it == verbindungen_.end())
        return PortErgebnis::UnbekannterHandle();
    // The entry leaves the map before the socket is closed, since the system may give the same
    // number to a new connection afterwards.
    std::unique_ptr<Verbindung> v = std::move(it->second);
    verbindungen_.erase(it);
    // One last try to complete a cut unit; its result is ignored because the connection ends
    // either way.
    if (!v->rest.isEmpty())
        netz::schreiben(v->socket.fd(), v->rest, befehlsFrist(v->rest.size()));
    netz::abmelden(std::move(v->socket));
    return {};
}

PortErgebnis NetzPort::pruefen(int handle, const Pfad&) {
    Verbindung* v = finden(handle);
    if (v == nullptr)
        return PortErgebnis::UnbekannterHandle();
    const PortErgebnis e = netz::pruefen(v->socket.fd(), v->ziel.anzeige());
    if (!e)
        return e;
    // With a remainder pending, a NOP would land in the middle of an unfinished unit. The send's
    // own failure is not reported here; a reset it provokes shows in the poll of a later call.
    if (v->ziel.art == Netzziel::Art::Rfc2217 && v->rest.isEmpty()) {
        const QByteArray nop = rfc2217::nop();
        const ssize_t n =
            ::send(v->socket.fd(), nop.constData(), size_t(nop.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == 1)
            v->rest = nop.sliced(1); // never a lone IAC before the next byte
    }
    return {};
}

} // namespace ostra
