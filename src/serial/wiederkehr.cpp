// The link watch and the link coming back by itself.
//
// While the link is open, the kernel tells (the port's loss descriptor, the names on the
// device's way) and the owner then asks the port; the receive-poll tick only asks where the
// kernel cannot tell. The retries run on one timer of the IWecker service and on the device
// watch (IGeraetewacht); both only ever call neuversuch(), which tries the open of
// Schnittstelle mode 1 when nothing speaks against it.
//
// When a retry is due: at once after a loss and whenever a name on the device's way changes;
// blindly at blindBis_, whose wait doubles from 2 s to 60 s at each blind retry that finds
// nothing; never before sperreBis_, which only a device that dropped within a second of its
// open sets (2 s after the drop). A retry that fails keeps the blind retry where it was, so a
// change that leads nowhere does not push it further away. Between a retry and the watch set
// after it, a change would be seen by no watch: the way is walked once more after the watch
// is set, and a way that moved since the retry is tried again at once.
#include "serial/leitung.h"

#include "diagnostics/diagnose.h"
#include "port/geraetewacht.h"
#include "port/port.h"

#include <algorithm>

namespace ostra {

bool Leitung::kannNeuversuchen() const {
    return m_.d.wecker != nullptr && !m_.l.ProgrammEnde;
}

void Leitung::abfrageTakt() {
    // Nothing is received. The kernel tells of a loss; only where it cannot does the tick
    // look, without reading a byte.
    if (!offen_ || handle_ <= -1 || (namenBeobachtet_ && verlustScharf_))
        return;
    wachen();
    // A loss descriptor that woke without a loss is watched again, at most once a tick.
    if (offen_ && namenBeobachtet_ && !verlustScharf_)
        verlustWachen();
}

void Leitung::verlustWachen() {
    verlustScharf_ = m_.d.wacht->verbindungBeobachten(m_.d.seriell->verlustMelder(handle_), [this] {
        verlustScharf_ = false;
        wachen();
    });
}

void Leitung::namenWachen() {
    namenBeobachtet_ =
        m_.d.wacht->beobachten(ohneKnoten(m_.d.seriell->wachWeg(texte().geraet)), [this] { wachen(); });
}

void Leitung::wachen() {
    if (!offen_ || handle_ <= -1)
        return;
    const PortErgebnis pruefung = m_.d.seriell->verbindungPruefen(handle_);
    if (pruefung) {
        // The way may have changed and still lead to the device held: watch it as it is now.
        if (namenBeobachtet_)
            namenWachen();
        return;
    }
    const QString grund = pruefung.text;
    if (m_.s.Debug)
        DebugLog(m_, QStringLiteral("Verbindung verloren -> ") + grund);
    verlust(grund);
}

void Leitung::linkBeobachten() {
    namenBeobachtet_ = false;
    verlustScharf_ = false;
    if (m_.d.wacht == nullptr)
        return;
    verlustWachen();
    // The node held is left to its descriptor: its folder is where every terminal of the
    // machine comes and goes, and each would wake the module.
    namenWachen();
}

void Leitung::wachtLoesen() {
    // Before the handle closes: the watch must not hold a descriptor that goes with it.
    if (m_.d.wacht != nullptr) {
        m_.d.wacht->verbindungBeenden();
        m_.d.wacht->beenden();
    }
    namenBeobachtet_ = false;
    verlustScharf_ = false;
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
    if (m_.d.wacht != nullptr) {
        const Wachweg weg = m_.d.seriell->wachWeg(texte().geraet);
        m_.d.wacht->beobachten(weg, [this] { neuversuch(Anlass::Wacht); });
        // What changed between the last retry and this watch, no watch has seen.
        const Wachweg nachher = m_.d.seriell->wachWeg(texte().geraet);
        if (wegVorher_ && (nachher != *wegVorher_ || nachher != weg) && nachgeholt_ < 3) {
            ++nachgeholt_;
            sofort_ = true;
        }
    }
    wegVorher_.reset();
    m_.d.wecker->stellen(static_cast<int>(std::max<int64_t>(faellig(jetzt) - jetzt, 0)),
                         [this] { neuversuch(Anlass::Wecker); });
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
    if (anlass == Anlass::Wacht || blind)
        nachgeholt_ = 0;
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
    if (m_.d.wacht != nullptr)
        wegVorher_ = m_.d.seriell->wachWeg(texte().geraet);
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

} // namespace ostra
