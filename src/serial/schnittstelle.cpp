// Opening and closing the link to the telephone system.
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
    const Verbindungszustand vorher = m_.v.Zustand;
    const bool neu = vorher != zustand || m_.v.Grund != grund;
    m_.v.Zustand = zustand;
    m_.v.Grund = grund;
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
    if (neu)
        journal(vorher, zustand, grund);
}

void Leitung::journal(Verbindungszustand vorher, Verbindungszustand zustand, const QString& grund) {
    if (m_.d.journal == nullptr)
        return;
    const Verbindungstexte t = texte();
    const bool warUnten =
        vorher == Verbindungszustand::Gestoert || vorher == Verbindungszustand::WartetAufNeuversuch;
    QString zeile;
    switch (zustand) {
    case Verbindungszustand::Offen:
        zeile = t.bezeichnung +
                (warUnten ? QStringLiteral(" wieder verbunden (") : QStringLiteral(" geöffnet (")) +
                t.definition + QStringLiteral(")");
        break;
    case Verbindungszustand::Gestoert:
    case Verbindungszustand::WartetAufNeuversuch:
        zeile = t.bezeichnung + (vorher == Verbindungszustand::Offen ? QStringLiteral(" verloren")
                                                                     : QStringLiteral(" nicht geöffnet"));
        break;
    case Verbindungszustand::Zuruecksetzen:
        zeile = t.bezeichnung + QStringLiteral(" Reset");
        break;
    case Verbindungszustand::Geschlossen:
        zeile = t.bezeichnung + QStringLiteral(" abgemeldet");
        break;
    }
    if (!grund.isEmpty())
        zeile += QStringLiteral(": ") + grund;
    m_.d.journal->eintragen(zeile);
}

void Leitung::ackKnopfSetzen() {
    m_.ansicht->ackKnopfFreigeben(m_.v.PortOffen && m_.s.Endzeichen == kEtx);
}

void Leitung::ackZeigen(bool gesendet) {
    // Only a byte that went out is reported as sent; the link's state stays as it was.
    if (gesendet)
        m_.ansicht->verbindungZeigen(m_.v.Zustand, QStringLiteral("ACK gesendet."), m_.v.Grund);
    else
        m_.ansicht->verbindungZeigen(Verbindungszustand::Gestoert,
                                     texte().bezeichnung + QStringLiteral(" ACK nicht gesendet!"),
                                     m_.v.Grund);
}

void Leitung::oeffnen() {
    const Verbindungstexte t = texte();
    m_.s.MonatsDatei = MonatsDateiName(m_.d.uhr->heute());
    // The mapping may have changed since the last open: the tip says where this one leads.
    m_.ansicht->parameterTippSetzen(m_.d.seriell->geraetBeschreiben(t.geraet));
    const Geoeffnet offen = m_.d.seriell->_lopen(t.geraet, 2);
    m_.v.PortHandle = offen.handle;
    if (m_.s.Debug)
        DebugLog(m_, QStringLiteral("Schnittstelle Handle: ") + Zahltext(m_.v.PortHandle));

    if (m_.v.PortHandle <= -1) {
        // Failed open: no configuration, no handshake, no box; the reason goes where a
        // person looking at the window finds it.
        const QString grund = offen.ergebnis.text;
        if (m_.s.Debug) {
            DebugLog(m_, QStringLiteral("Schnittstelle NICHT geöffnet -> ") + m_.s.ComDaten);
            if (!grund.isEmpty())
                DebugLog(m_, grund);
        }
        ausfall(grund);
        return;
    }

    COMMTIMEOUTS zeiten;
    zeiten.ReadIntervalTimeout = 0xFFFFFFFFu;
    zeiten.ReadTotalTimeoutMultiplier = 0xFFFFFFFFu;
    zeiten.ReadTotalTimeoutConstant = 1000;
    zeiten.WriteTotalTimeoutMultiplier = 10;
    zeiten.WriteTotalTimeoutConstant = 10;
    terminalVerlangen(m_.d.seriell->SetCommTimeouts(m_.v.PortHandle, zeiten));
    DCB dcb;
    // A definition it rejects leaves the block without line settings: the line keeps its
    // speed, parity and bits, and is still made raw with XON/XOFF both ways.
    QString hinweis;
    if (!BuildCommDCBA(t.definition, dcb))
        hinweis = QStringLiteral("Parameter nicht übernommen: ") + t.definition;
    dcb.fOutX = true;
    dcb.fInX = true;
    const PortErgebnis zustand = m_.d.seriell->SetCommState(m_.v.PortHandle, dcb);
    terminalVerlangen(zustand);
    // A line setting the driver refuses (a rate it cannot make): the port still counts as
    // open, as every other result of the configuration, but a person is told where the link
    // is seen, as for a definition that was rejected.
    if (!zustand && hinweis.isEmpty())
        hinweis = QStringLiteral("Parameter nicht übernommen: ") + t.definition + QStringLiteral(" (") +
                  zustand.text + QStringLiteral(")");
    m_.d.seriell->SetupComm(m_.v.PortHandle, 1024, 256);
    m_.d.seriell->EscapeCommFunction(m_.v.PortHandle, SETDTR);

    IAnsicht& a = *m_.ansicht;
    a.feldSetzen(
        Anzeigefeld::Datei,
        TextLaenge(m_, 1, 215, QStringLiteral(": ") + m_.s.EmpfangsPfad.anzeige() + m_.s.MonatsDatei));
    a.feldSetzen(Anzeigefeld::Geoeffnet, QStringLiteral(": ") + DatumText(m_.d.uhr->heute()) +
                                             QStringLiteral(", ") + ZeitText(m_.d.uhr->jetzt()));
    a.feldSetzen(Anzeigefeld::Empfangen, QStringLiteral(": 0"));
    m_.v.PortOffen = true;
    m_.v.KastenGezeigt = false;
    if (m_.d.wecker != nullptr)
        m_.v.OffenSeit = m_.d.wecker->monotonMs();
    neuversuchAnhalten(false);
    zeigen(Verbindungszustand::Offen, hinweis);
    if (m_.s.Debug) {
        DebugLog(m_, QStringLiteral("Schnittstelle geöffnet -> ") + m_.s.ComDaten);
        if (!hinweis.isEmpty())
            DebugLog(m_, hinweis);
    }
    if (m_.s.Endzeichen == kEtx)
        m_.d.seriell->_lwrite(m_.v.PortHandle, kAck, 1);
}

void Leitung::schliessen() {
    zeigen(Verbindungszustand::Geschlossen);
    if (m_.s.Endzeichen == kEtx)
        m_.d.seriell->_lwrite(m_.v.PortHandle, kSi, 1);
    m_.d.seriell->EscapeCommFunction(m_.v.PortHandle, CLRDTR);
    m_.d.seriell->_lclose(m_.v.PortHandle);
    m_.v.PortHandle = -1;
}

void Leitung::zuruecksetzen(int warteVorSchliessen) {
    m_.v.PortOffen = false;
    // No ACK can go out while the port is closed.
    zeigen(Verbindungszustand::Zuruecksetzen);
    m_.d.seriell->EscapeCommFunction(m_.v.PortHandle, CLRDTR);
    m_.d.seriell->EscapeCommFunction(m_.v.PortHandle, SETXOFF);
    m_.d.uhr->warten(warteVorSchliessen);
    m_.d.seriell->_lclose(m_.v.PortHandle);
    m_.v.PortHandle = -1;
}

void Leitung::freigeben(const QString& grund) {
    m_.v.PortOffen = false;
    loslassen();
    // Once the port is released, the window must not go on saying it is open.
    ausfall(grund);
}

void Leitung::loslassen() {
    if (m_.v.PortHandle > -1) {
        m_.d.seriell->_lclose(m_.v.PortHandle);
        m_.v.PortHandle = -1;
    }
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
    Leitung leitung(m);
    const auto fehler = Versuch([&] {
        switch (Modus(modus)) {
        case 1:
            leitung.oeffnen();
            break;
        case 2:
            leitung.schliessen();
            break;
        default:
            break;
        }
    });
    if (!fehler)
        return;

    m.v.PortOffen = false;
    // An exclusive port that stayed held could never be opened again by a Reset.
    if (m.v.PortHandle > -1 || fehler->Nummer == fehlernummer::PortEinrichtung)
        leitung.freigeben(fehler->Text);
    if (Modus(modus) == 1 && m.v.PortHandle <= -1 && m.v.Zustand != Verbindungszustand::WartetAufNeuversuch &&
        m.v.Zustand != Verbindungszustand::Gestoert)
        leitung.ausfall(fehler->Text);
    // A retry that meets the fault again says so only on the message line and in the log:
    // the box of a fault shows once until the link opens again.
    const bool still = m.v.ImNeuversuch && m.v.KastenGezeigt;
    m.v.KastenGezeigt = true;
    if (still) {
        if (m.s.Debug)
            DebugLog(m, QStringLiteral("Schnittstelle: ") + fehler->Text);
        return;
    }
    if (fehler->Nummer == fehlernummer::PortEinrichtung) {
        const Verbindungstexte t = Verbindungstexte::aus(m.s.ComDaten);
        m.d.oberflaeche->meldung(
            QStringLiteral("Sicherheitshinweis"),
            QStringLiteral("Schnittstelle konnte nicht geöffnet werden!\r\rParameter:  COM") + t.portNummer +
                QStringLiteral(" mit ") + t.definition,
            0x30);
        return;
    }
    Fehlermeldung(m, Kontext(QStringLiteral("Schnittstelle"), Zahltext(modus)), *fehler);
}

} // namespace ostra
