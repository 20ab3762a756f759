// The link watch and the link coming back by itself.
//
// The watch runs on the receive-poll timer's tick, which is there anyway: an idle module
// wakes no more often for it. The retries run on one timer of the IWecker service and on
// the device watch (IGeraetewacht); both only ever call neuversuch(), which tries the open
// of Schnittstelle mode 1 when nothing speaks against it.
//
// When a retry is due: at once after a loss and whenever the device's directories change;
// blindly at blindBis_, whose wait doubles from 2 s to 60 s at each blind retry that finds
// nothing; never before sperreBis_, which only a device that dropped within a second of its
// open sets (2 s after the drop). A retry that fails keeps the blind retry where it was, so a
// change that leads nowhere does not push it further away.
#include "serial/leitung.h"

#include "diagnostics/diagnose.h"
#include "port/geraetewacht.h"
#include "port/netzziel.h"
#include "port/port.h"

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace ostra {

bool Leitung::kannNeuversuchen() const {
    return m_.d.wecker != nullptr && !m_.l.ProgrammEnde;
}

void Leitung::abfrageTakt() {
    // Nothing is received: the tick watches the link, without reading a byte.
    if (!offen_ || handle_ <= -1)
        return;
    const PortErgebnis pruefung = m_.d.seriell->verbindungPruefen(handle_);
    if (pruefung)
        return;
    const QString grund = pruefung.text;
    if (m_.s.Debug)
        DebugLog(m_, QStringLiteral("Verbindung verloren -> ") + grund);
    verlust(grund);
}

void Leitung::verlust(const QString& grund) {
    if (m_.d.wecker != nullptr) {
        // The device behind the name may be there already (a name pointed at another one,
        // an adapter that came back before the loss was seen): it is tried at once. Only one
        // that dropped right after its open waits a moment, or it would be greeted in a loop.
        const int64_t jetzt = m_.d.wecker->monotonMs();
        sofort_ = true;
        if (jetzt - offenSeit_ < KurzOffen)
            sperreBis_ = jetzt + NachKurzemVerlust;
    }
    freigeben(grund);
}

void Leitung::ausfall(const QString& grund) {
    if (!kannNeuversuchen()) {
        zeigen(Verbindungszustand::Gestoert, grund);
        return;
    }
    zeigen(Verbindungszustand::WartetAufNeuversuch, grund);
    if (!resetLaeuft_)
        planen();
}

int64_t Leitung::faellig(int64_t jetzt) const {
    return std::max(sofort_ ? jetzt : blindBis_, sperreBis_);
}

void Leitung::planen() {
    const int64_t jetzt = m_.d.wecker->monotonMs();
    if (blindBis_ == 0)
        blindBis_ = jetzt + abstand_;
    m_.d.wecker->stellen(static_cast<int>(std::max<int64_t>(faellig(jetzt) - jetzt, 0)),
                         [this] { neuversuch(Anlass::Wecker); });
    if (m_.d.wacht != nullptr)
        m_.d.wacht->beobachten(wachVerzeichnisse(), [this] { neuversuch(Anlass::Wacht); });
}

void Leitung::neuversuch(Anlass anlass) {
    if (m_.l.ProgrammEnde || offen_ || resetLaeuft_ || imNeuversuch_ ||
        zustand_ != Verbindungszustand::WartetAufNeuversuch || m_.d.wecker == nullptr)
        return;
    const int64_t jetzt = m_.d.wecker->monotonMs();
    if (anlass == Anlass::Wacht && jetzt < sperreBis_) {
        // A change while the device waits after dropping at once: it is tried when the wait
        // is over, not later.
        sofort_ = true;
    }
    if (jetzt < sperreBis_ || (anlass == Anlass::Wecker && jetzt < faellig(jetzt))) {
        // Too soon (a timer may fire a little early): the timer is set for what is left.
        planen();
        return;
    }
    const bool blind = anlass == Anlass::Wecker && jetzt >= blindBis_;
    if (blind) {
        // Nothing came: the next blind retry waits twice as long.
        abstand_ = std::min(abstand_ * 2, LaengsterAbstand);
        blindBis_ = 0;
    }
    sofort_ = false;
    if (m_.s.Debug) {
        DebugLog(m_, anlass == Anlass::Wacht ? QStringLiteral("Neuer Versuch: Geräteverzeichnis geändert")
                     : blind                 ? QStringLiteral("Neuer Versuch nach Wartezeit")
                                             : QStringLiteral("Neuer Versuch"));
    }
    versuchen();
}

void Leitung::versuchen() {
    imNeuversuch_ = true;
    schnittstelle(1);
    imNeuversuch_ = false;
}

void Leitung::neuversuchAnhalten(bool vonVorn) {
    if (m_.d.wecker != nullptr)
        m_.d.wecker->abstellen();
    if (m_.d.wacht != nullptr)
        m_.d.wacht->beenden();
    if (vonVorn) {
        abstand_ = ErsterAbstand;
        blindBis_ = 0;
        sperreBis_ = 0;
        sofort_ = false;
        kastenGezeigt_ = false;
    }
}

void Leitung::nachAbmeldung() {
    if (!kannNeuversuchen())
        return;
    // Until the minute is over, nothing opens the link again: the end may still come.
    neuversuchAnhalten(false);
    m_.d.wecker->stellen(AbmeldungFrist, [this] {
        if (m_.l.ProgrammEnde || offen_ || resetLaeuft_)
            return;
        // The session went on: the link is down without anyone wanting it so. A failed open
        // from here retries as every other does.
        neuversuchAnhalten(true);
        if (m_.s.Debug)
            DebugLog(m_, QStringLiteral("Sitzung läuft weiter: Schnittstelle wird wieder geöffnet"));
        m_.ansicht->trayZeigen(); // the quiet exit took it away
        versuchen();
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
    // A link that names a server leads into no directory.
    if (n > 0 && n < ziel.size() && !siehtNachNetzzielAus(QByteArrayView(ziel.constData(), n))) {
        ziel.truncate(n);
        const Pfad wohin = ziel.startsWith('/') ? Pfad(ziel) : name.ordner() / ziel;
        const Pfad ordner = wohin.ordner();
        if (!ordner.leer() && std::find(liste.begin(), liste.end(), ordner) == liste.end())
            liste.push_back(ordner);
    }
    return liste;
}

} // namespace ostra
