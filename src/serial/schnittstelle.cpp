// Opening and closing the link to the telephone system, and what it shows.
//
// The port is opened and configured from ComDaten; in ETX mode the telephone system gets
// ACK (0x06) after the open and SI (0x0F) before the close.
#include "serial/leitung.h"

#include "diagnostics/diagnose.h"
#include "foundation/datumzeit.h"
#include "foundation/listenfeld.h"
#include "foundation/monatsdatei.h"
#include "foundation/zahlen.h"
#include "port/port.h"

#include <cerrno>

namespace ostra {

namespace {

constexpr int kEtx = 3;
const QByteArray kAck("\x06", 1);
const QByteArray kSi("\x0F", 1);

// A device that opened but is no serial line is failure 15, which the trap of Schnittstelle
// reports with its box; every other result of the configuration is ignored.
void terminalVerlangen(const PortErgebnis& ergebnis) {
    if (ergebnis.fehler == ENOTTY)
        ausloesen(fehlernummer::PortEinrichtung, ergebnis.text);
}

} // namespace

bool Leitung::unten(Verbindungszustand z) {
    return z == Verbindungszustand::Gestoert || z == Verbindungszustand::WartetAufNeuversuch;
}

Leitung::Leitung(Modul& m) : m_(m) {
    m_.leitung = this;
}

Leitung::~Leitung() {
    // No timer or watch may call into an owner that is gone: the loss watch of a link still
    // open included.
    wachtLoesen();
    neuversuchAnhalten(false);
    if (m_.leitung == this)
        m_.leitung = nullptr;
}

Verbindungstexte Leitung::texte() const {
    return Verbindungstexte::aus(m_.s.ComDaten);
}

QString Leitung::statusText(Verbindungszustand zustand, const QString& bezeichnung) {
    switch (zustand) {
    case Verbindungszustand::Offen:
        return bezeichnung + QStringLiteral(" aktiv...");
    case Verbindungszustand::Geschlossen:
        return bezeichnung + QStringLiteral(" inaktiv!");
    case Verbindungszustand::Zuruecksetzen:
        return bezeichnung + QStringLiteral(" Reset...");
    case Verbindungszustand::Gestoert:
    case Verbindungszustand::WartetAufNeuversuch:
        break;
    }
    return bezeichnung + QStringLiteral(" Fehler...");
}

void Leitung::zeigen(Verbindungszustand zustand, const QString& grund) {
    const Verbindungszustand vorher = zustand_;
    const bool neu = vorher != zustand || grund_ != grund;
    if (vorher != zustand || !seit_.isValid())
        seit_ = QDateTime(m_.d.uhr->heute(), m_.d.uhr->jetzt());
    zustand_ = zustand;
    grund_ = grund;
    IAnsicht& a = *m_.ansicht;
    switch (zustand) {
    case Verbindungszustand::Offen:
        a.zeitgeberSchalten(Takt::TaeglicherReset, m_.s.AutomReset);
        a.zeitgeberSchalten(Takt::Empfangsabfrage, true);
        break;
    case Verbindungszustand::Zuruecksetzen:
        // The daily timer goes on: it is what started the Reset, or will start the next.
        a.zeitgeberSchalten(Takt::Empfangsabfrage, false);
        break;
    case Verbindungszustand::Gestoert:
    case Verbindungszustand::WartetAufNeuversuch:
        // The nightly reset stays armed over a failed open: it is one more way back.
        a.zeitgeberSchalten(Takt::TaeglicherReset, m_.s.AutomReset);
        a.zeitgeberSchalten(Takt::Empfangsabfrage, false);
        break;
    case Verbindungszustand::Geschlossen:
        a.zeitgeberSchalten(Takt::TaeglicherReset, false);
        a.zeitgeberSchalten(Takt::Empfangsabfrage, false);
        break;
    }
    // No ACK can go out unless the link is open.
    if (zustand == Verbindungszustand::Offen)
        ackKnopfSetzen();
    else
        a.ackKnopfFreigeben(false);
    a.verbindungZeigen(zustand, statusText(zustand, texte().bezeichnung), grund);
    // The Reset has its line when it begins, whether or not the link is up; a connection
    // being made is no fault yet.
    if (neu && zustand != Verbindungszustand::Zuruecksetzen && !verbindet_) {
        journal(vorher, zustand, grund);
        gemeldet_ = zustand;
    }
}

void Leitung::journal(Verbindungszustand vorher, Verbindungszustand zustand, const QString& grund) {
    const Verbindungstexte t = texte();
    QString zeile = t.bezeichnung;
    Journalstufe stufe = Journalstufe::Hinweis;
    QString warum = grund;
    switch (zustand) {
    case Verbindungszustand::Offen:
        // Back after a fault the journal told, not after a connection that was only being made.
        zeile += unten(gemeldet_) ? QStringLiteral(" wieder verbunden") : QStringLiteral(" geöffnet");
        if (!geraet_.isEmpty())
            zeile += QStringLiteral(": ") + geraet_;
        zeile += QStringLiteral(" (") + t.definition + QStringLiteral(")");
        stufe = Journalstufe::Info;
        break;
    case Verbindungszustand::Gestoert:
    case Verbindungszustand::WartetAufNeuversuch:
        zeile += vorher == Verbindungszustand::Offen ? QStringLiteral(" verloren")
                                                     : QStringLiteral(" nicht geöffnet");
        stufe = Journalstufe::Warnung;
        break;
    case Verbindungszustand::Zuruecksetzen:
        return; // the Reset writes its own line when it begins (resetAusfuehren)
    case Verbindungszustand::Geschlossen:
        zeile += QStringLiteral(" abgemeldet");
        warum = abmeldeGrund_;
        break;
    }
    if (!warum.isEmpty())
        zeile += QStringLiteral(": ") + warum;
    if (m_.d.journal != nullptr)
        m_.d.journal->eintragen(zeile, stufe);
}

void Leitung::ackKnopfSetzen() {
    m_.ansicht->ackKnopfFreigeben(offen_ && m_.s.Endzeichen == kEtx);
}

void Leitung::oeffnen() {
    const Verbindungstexte t = texte();
    m_.s.MonatsDatei = MonatsDateiName(m_.d.uhr->heute());
    // The mapping may have changed since the last open: the tip says where this one leads.
    m_.ansicht->parameterTippSetzen(m_.d.seriell->geraetBeschreiben(t.geraet));
    const Geoeffnet offen = m_.d.seriell->_lopen(t.geraet, 2);
    handle_ = offen.handle;
    if (m_.s.Debug)
        DebugLog(m_, QStringLiteral("Schnittstelle Handle: ") + Zahltext(handle_));

    if (handle_ <= -1) {
        // Failed open: no configuration, no handshake, no box; the reason goes where a
        // person looking at the window finds it. A port on a server that is still being
        // connected shows so the same way, without a word in the journal: the watch opens it
        // once the connection stands, or shows why it failed.
        const QString grund = offen.ergebnis.text;
        if (m_.s.Debug) {
            DebugLog(m_, QStringLiteral("Schnittstelle NICHT geöffnet -> ") + m_.s.ComDaten);
            if (!grund.isEmpty())
                DebugLog(m_, grund);
        }
        verbindet_ = offen.ergebnis.fehler == EINPROGRESS;
        ausfall(grund);
        verbindet_ = false;
        return;
    }

    COMMTIMEOUTS zeiten;
    zeiten.ReadIntervalTimeout = 0xFFFFFFFFu;
    zeiten.ReadTotalTimeoutMultiplier = 0xFFFFFFFFu;
    zeiten.ReadTotalTimeoutConstant = 1000;
    zeiten.WriteTotalTimeoutMultiplier = 10;
    zeiten.WriteTotalTimeoutConstant = 10;
    terminalVerlangen(m_.d.seriell->SetCommTimeouts(handle_, zeiten));
    DCB dcb;
    // A definition it rejects leaves the block without line settings: the line keeps its
    // speed, parity and bits, and is still made raw with XON/XOFF both ways.
    QString hinweis;
    if (!BuildCommDCBA(t.definition, dcb))
        hinweis = QStringLiteral("Parameter nicht übernommen: ") + t.definition;
    dcb.fOutX = true;
    dcb.fInX = true;
    const PortErgebnis zustand = m_.d.seriell->SetCommState(handle_, dcb);
    terminalVerlangen(zustand);
    // A line setting the driver refuses (a rate it cannot make): the port still counts as
    // open, as every other result of the configuration, but a person is told where the link
    // is seen, as for a definition that was rejected.
    if (!zustand && hinweis.isEmpty())
        hinweis = QStringLiteral("Parameter nicht übernommen: ") + t.definition + QStringLiteral(" (") +
                  zustand.text + QStringLiteral(")");
    m_.d.seriell->SetupComm(handle_, 1024, 256);
    m_.d.seriell->EscapeCommFunction(handle_, SETDTR);
    // A plain TCP port has no line to set up: said where the link is seen.
    if (const QString netz = m_.d.seriell->oeffnungsHinweis(handle_); !netz.isEmpty())
        hinweis = hinweis.isEmpty() ? netz : hinweis + QStringLiteral("; ") + netz;

    IAnsicht& a = *m_.ansicht;
    // The window shows the new values at once and fits itself to them once, after the ACK.
    const Zusammen zusammen(a);
    a.feldSetzen(
        Anzeigefeld::Datei,
        TextLaenge(m_, 1, 215, QStringLiteral(": ") + m_.s.EmpfangsPfad.anzeige() + m_.s.MonatsDatei));
    a.feldSetzen(Anzeigefeld::Geoeffnet, QStringLiteral(": ") + DatumText(m_.d.uhr->heute()) +
                                             QStringLiteral(", ") + ZeitText(m_.d.uhr->jetzt()));
    a.feldSetzen(Anzeigefeld::Empfangen, QStringLiteral(": 0"));
    offen_ = true;
    kastenGezeigt_ = false;
    geraet_ = m_.d.seriell->geraetName(handle_);
    if (m_.d.wecker != nullptr)
        offenSeit_ = m_.d.wecker->monotonMs();
    neuversuchAnhalten(true);
    zeigen(Verbindungszustand::Offen, hinweis);
    if (m_.s.Debug) {
        DebugLog(m_, QStringLiteral("Schnittstelle geöffnet -> ") + m_.s.ComDaten);
        // A server's negotiation, with the telephone system's bytes it dropped.
        if (const QString bericht = m_.d.seriell->oeffnungsBericht(handle_); !bericht.isEmpty())
            DebugLog(m_, bericht);
        if (!hinweis.isEmpty())
            DebugLog(m_, hinweis);
    }
    linkBeobachten();
    if (m_.s.Endzeichen == kEtx)
        m_.d.seriell->_lwrite(handle_, kAck, 1);
}

void Leitung::schliessen() {
    // The open flag goes first: whatever the close meets on its way, the link is no longer
    // open for anyone.
    offen_ = false;
    zeigen(Verbindungszustand::Geschlossen);
    if (m_.s.Endzeichen == kEtx)
        m_.d.seriell->_lwrite(handle_, kSi, 1);
    m_.d.seriell->EscapeCommFunction(handle_, CLRDTR);
    wachtLoesen();
    m_.d.seriell->_lclose(handle_);
    handle_ = -1;
}

void Leitung::zuruecksetzen(int warteVorSchliessen) {
    offen_ = false;
    // The watch stops with the receive-poll timer.
    wachtLoesen();
    // No ACK can go out while the port is closed.
    zeigen(Verbindungszustand::Zuruecksetzen);
    m_.d.seriell->EscapeCommFunction(handle_, CLRDTR);
    m_.d.seriell->EscapeCommFunction(handle_, SETXOFF);
    m_.d.uhr->warten(warteVorSchliessen);
    m_.d.seriell->_lclose(handle_);
    handle_ = -1;
}

void Leitung::freigeben(const QString& grund) {
    offen_ = false;
    loslassen();
    // Once the port is released, the window must not go on saying it is open.
    ausfall(grund);
}

void Leitung::loslassen() {
    if (handle_ > -1) {
        wachtLoesen();
        m_.d.seriell->_lclose(handle_);
        handle_ = -1;
    }
}

void Leitung::abmelden(const QString& warum) {
    // Nothing opens the link again behind the sign-off: the module ends, or waits for the
    // session to say whether it ends. A connection still being made has nothing to sign off.
    neuversuchAnhalten(false);
    m_.d.seriell->aufbauAbbrechen();
    if (offen_) {
        abmeldeGrund_ = warum;
        schnittstelle(2);
        abmeldeGrund_.clear();
        neuversuchAnhalten(false); // a trapped failure of the close may have planned one
    }
    loslassen();
}

void Leitung::schnittstelle(double modus) {
    const int art = Modus(modus);
    const auto fehler = Versuch([&] {
        switch (art) {
        case 1:
            oeffnen();
            break;
        case 2:
            schliessen();
            break;
        default:
            break;
        }
    });
    if (!fehler)
        return;

    offen_ = false;
    // An exclusive port that stayed held could never be opened again by a Reset.
    if (handle_ > -1 || fehler->Nummer == fehlernummer::PortEinrichtung)
        freigeben(fehler->Text);
    if (art == 1 && handle_ <= -1 && !unten(zustand_))
        ausfall(fehler->Text);
    // A retry that meets the fault again says so only on the message line and in the log:
    // the box of a fault shows once until the link opens again.
    const bool still = imNeuversuch_ && kastenGezeigt_;
    kastenGezeigt_ = true;
    if (still) {
        if (m_.s.Debug)
            DebugLog(m_, QStringLiteral("Schnittstelle: ") + fehler->Text);
        return;
    }
    if (fehler->Nummer == fehlernummer::PortEinrichtung) {
        const Verbindungstexte t = texte();
        m_.d.oberflaeche->meldung(
            QStringLiteral("Sicherheitshinweis"),
            QStringLiteral("Schnittstelle konnte nicht geöffnet werden!\r\rParameter:  COM") + t.portNummer +
                QStringLiteral(" mit ") + t.definition,
            0x30);
        return;
    }
    Fehlermeldung(m_, Kontext(QStringLiteral("Schnittstelle"), Zahltext(modus)), *fehler);
}

Verbindungstexte Verbindungstexte::aus(const QString& comDaten) {
    Verbindungstexte t;
    t.portNummer = ListenFeld(1, comDaten);
    t.definition = ListenFeld(2, comDaten) + QStringLiteral(",") + ListenFeld(3, comDaten);
    t.geraet = QStringLiteral("com") + t.portNummer;
    t.bezeichnung = QStringLiteral("COM") + t.portNummer;
    return t;
}

void Schnittstelle(Modul& m, double modus) {
    m.leitung->schnittstelle(modus);
}

} // namespace ostra
