// The link watch and the link coming back by itself.
//
// The watch runs on the receive-poll timer's tick, which is there anyway: an idle module
// wakes no more often for it. The retries run on one timer of the IWecker service and on
// the device watch (IGeraetewacht); both only ever call neuversuch(), which tries the open
// of Schnittstelle mode 1 when nothing speaks against it.
#include "serial/leitung.h"

#include "diagnostics/diagnose.h"
#include "port/geraetewacht.h"
#include "port/port.h"

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace ostra {

bool Leitung::kannNeuversuchen() const {
    return m_.d.wecker != nullptr && !m_.l.ProgrammEnde;
}

void Leitung::wachen() {
    if (!m_.v.PortOffen || m_.v.PortHandle <= -1)
        return;
    const PortErgebnis pruefung = m_.d.seriell->verbindungPruefen(m_.v.PortHandle);
    if (pruefung)
        return;
    const QString grund = pruefung.text;
    if (m_.s.Debug)
        DebugLog(m_, QStringLiteral("Verbindung verloren -> ") + grund);
    if (m_.d.wecker != nullptr) {
        // A link that held for a minute starts the waits afresh; one that is lost again soon
        // waits twice as long as the last time before it may open (and greet) again.
        const int64_t jetzt = m_.d.wecker->monotonMs();
        if (m_.v.Sperre == 0 || jetzt - m_.v.OffenSeit >= HaeltNach)
            m_.v.Sperre = ErsterAbstand;
        else
            m_.v.Sperre = std::min(m_.v.Sperre * 2, LaengsterAbstand);
        m_.v.SperreBis = jetzt + m_.v.Sperre;
        m_.v.Abstand = m_.v.Sperre;
    }
    freigeben(grund);
}

void Leitung::ausfall(const QString& grund) {
    if (!kannNeuversuchen()) {
        zeigen(Verbindungszustand::Gestoert, grund);
        return;
    }
    zeigen(Verbindungszustand::WartetAufNeuversuch, grund);
    if (m_.v.Abstand == 0)
        m_.v.Abstand = ErsterAbstand;
    if (!m_.v.ResetLaeuft)
        planen();
}

void Leitung::planen() {
    Modul& m = m_;
    const int64_t jetzt = m.d.wecker->monotonMs();
    const int64_t bisSperre = std::max<int64_t>(m.v.SperreBis - jetzt, 0);
    m.d.wecker->stellen(static_cast<int>(std::max<int64_t>(m.v.Abstand, bisSperre)),
                        [&m] { Leitung(m).neuversuch(true); });
    if (m.d.wacht != nullptr)
        m.d.wacht->beobachten(wachVerzeichnisse(), [&m] { Leitung(m).neuversuch(false); });
}

void Leitung::neuversuch(bool vomWecker) {
    if (m_.l.ProgrammEnde || m_.v.PortOffen || m_.v.ResetLaeuft || m_.v.ImNeuversuch ||
        m_.v.Zustand != Verbindungszustand::WartetAufNeuversuch || m_.d.wecker == nullptr)
        return;
    if (m_.d.wecker->monotonMs() < m_.v.SperreBis) {
        // Too soon after a loss: the timer is set for the end of the wait.
        if (!m_.d.wecker->gestellt())
            planen();
        return;
    }
    if (vomWecker)
        m_.v.Abstand = std::min(std::max(m_.v.Abstand, ErsterAbstand / 2) * 2, LaengsterAbstand);
    if (m_.s.Debug)
        DebugLog(m_, vomWecker ? QStringLiteral("Neuer Versuch nach Wartezeit")
                               : QStringLiteral("Neuer Versuch: Geräteverzeichnis geändert"));
    m_.v.ImNeuversuch = true;
    Schnittstelle(m_, 1);
    m_.v.ImNeuversuch = false;
}

void Leitung::neuversuchAnhalten(bool vonVorn) {
    if (m_.d.wecker != nullptr)
        m_.d.wecker->abstellen();
    if (m_.d.wacht != nullptr)
        m_.d.wacht->beenden();
    if (vonVorn) {
        m_.v.Abstand = 0;
        m_.v.Sperre = 0;
        m_.v.SperreBis = 0;
        m_.v.KastenGezeigt = false;
    }
}

void Leitung::nachAbmeldung() {
    if (!kannNeuversuchen())
        return;
    // Until the minute is over, nothing opens the link again: the end may still come.
    neuversuchAnhalten(false);
    Modul& m = m_;
    m.d.wecker->stellen(AbmeldungFrist, [&m] {
        if (m.l.ProgrammEnde || m.v.PortOffen || m.v.ResetLaeuft)
            return;
        // The session went on: the link is down without anyone wanting it so. A failed open
        // from here retries as every other does.
        Leitung(m).neuversuchAnhalten(true);
        if (m.s.Debug)
            DebugLog(m, QStringLiteral("Sitzung läuft weiter: Schnittstelle wird wieder geöffnet"));
        m.ansicht->trayZeigen(); // the quiet exit took it away
        m.v.ImNeuversuch = true;
        Schnittstelle(m, 1);
        m.v.ImNeuversuch = false;
    });
}

std::vector<Pfad> Leitung::wachVerzeichnisse() const {
    // DOSDEVICES/COM2 as the installation spells it, the same name the open looks for.
    const QByteArray relativ = "dosdevices/com" + texte().portNummer.toUtf8();
    const Pfad name =
        m_.d.dateien != nullptr ? m_.d.dateien->finden(m_.s.BasisPfad, relativ) : m_.s.BasisPfad / relativ;
    std::vector<Pfad> liste{name.ordner(), Pfad("/dev")};
    QByteArray ziel(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(name.c_str(), ziel.data(), static_cast<size_t>(ziel.size()));
    if (n > 0 && n < ziel.size()) {
        ziel.truncate(n);
        const Pfad wohin = ziel.startsWith('/') ? Pfad(ziel) : name.ordner() / ziel;
        const Pfad ordner = wohin.ordner();
        if (!ordner.leer() && std::find(liste.begin(), liste.end(), ordner) == liste.end())
            liste.push_back(ordner);
    }
    return liste;
}

void frm1_Timer2_Timer(Modul& m) {
    // Nothing is received: the tick watches the link, without reading a byte.
    Leitung(m).wachen();
}

} // namespace ostra
