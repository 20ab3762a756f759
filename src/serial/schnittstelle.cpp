// Opening and closing the link to the telephone system.
//
// The port is opened and configured from ComDaten; in ETX mode the telephone system gets
// ACK (0x06) after the open and SI (0x0F) before the close. The link state lives in
// m.v (PortHandle, PortOffen) and shows in the status line frm1_Text20, the two timers and
// the ACK button.
#include "startup/prozeduren.h"

#include "foundation/ansi.h"
#include "foundation/datumzeit.h"
#include "foundation/monatsdatei.h"
#include "foundation/zahlen.h"
#include "serial/verbindungstexte.h"
#include "window/frm1.h"
#include "window/optionen.h"

#include <QLabel>

namespace ostra {

namespace {

constexpr int kEtx = 3;
const QByteArray kAck("\x06", 1);
const QByteArray kSi("\x0F", 1);

void oeffnen(Modul& m, const Verbindungstexte& t) {
    m.s.MonatsDatei = MonatsDateiName(m.d.uhr->heute());
    m.v.PortHandle = m.d.seriell->_lopen(t.geraet, 2);
    if (m.s.Debug)
        DebugLog(m, QStringLiteral("Schnittstelle Handle: ") + Zahltext(m.v.PortHandle));

    auto& ui = m.frm1->ui;
    if (m.v.PortHandle <= -1) {
        // Failed open: no configuration, no handshake, no box; the reason goes where a
        // person looking at the window finds it.
        const QString grund = m.d.seriell->oeffnungsFehler();
        m.frm1->frm1_Timer1.setEnabled(false);
        m.frm1->frm1_Timer2.setEnabled(false);
        ui.frm1_cmd3->setEnabled(false);
        ui.frm1_Text20->setText(t.bezeichnung + QStringLiteral(" Fehler..."));
        ui.frm1_Text20->setToolTip(grund);
        if (m.s.Debug) {
            DebugLog(m, QStringLiteral("Schnittstelle NICHT geöffnet -> ") + m.s.ComDaten);
            if (!grund.isEmpty())
                DebugLog(m, grund);
        }
        return;
    }

    COMMTIMEOUTS zeiten;
    zeiten.ReadIntervalTimeout = 0xFFFFFFFFu;
    zeiten.ReadTotalTimeoutMultiplier = 0xFFFFFFFFu;
    zeiten.ReadTotalTimeoutConstant = 1000;
    zeiten.WriteTotalTimeoutMultiplier = 10;
    zeiten.WriteTotalTimeoutConstant = 10;
    m.d.seriell->SetCommTimeouts(m.v.PortHandle, zeiten);
    DCB dcb;
    BuildCommDCBA(t.definition, dcb); // a definition it rejects leaves the block unset
    dcb.fOutX = true;
    dcb.fInX = true;
    m.d.seriell->SetCommState(m.v.PortHandle, dcb);
    m.d.seriell->SetupComm(m.v.PortHandle, 1024, 256);
    m.d.seriell->EscapeCommFunction(m.v.PortHandle, SETDTR);

    ui.frm1_Text4->setText(TextLaenge(m, 1, 215, QStringLiteral(": ") + m.s.EmpfangsPfad + m.s.MonatsDatei));
    ui.frm1_Text6->setText(QStringLiteral(": ") + DatumText(m.d.uhr->heute()) + QStringLiteral(", ") +
                           ZeitText(m.d.uhr->jetzt()));
    ui.frm1_Text10->setText(QStringLiteral(": 0"));
    ui.frm1_Text20->setText(t.bezeichnung + QStringLiteral(" aktiv..."));
    ui.frm1_Text20->setToolTip(QString());
    m.frm1->frm1_Timer1.setEnabled(m.s.AutomReset);
    m.frm1->frm1_Timer2.setEnabled(true);
    m.v.PortOffen = true;
    AckKnopfSetzen(m);
    if (m.s.Debug)
        DebugLog(m, QStringLiteral("Schnittstelle geöffnet -> ") + m.s.ComDaten);
    if (m.s.Endzeichen == kEtx)
        m.d.seriell->_lwrite(m.v.PortHandle, kAck, 1);
}

void schliessen(Modul& m, const Verbindungstexte& t) {
    auto& ui = m.frm1->ui;
    m.frm1->frm1_Timer1.setEnabled(false);
    m.frm1->frm1_Timer2.setEnabled(false);
    ui.frm1_cmd3->setEnabled(false);
    ui.frm1_Text20->setText(t.bezeichnung + QStringLiteral(" inaktiv!"));
    if (m.s.Endzeichen == kEtx)
        m.d.seriell->_lwrite(m.v.PortHandle, kSi, 1);
    m.d.seriell->EscapeCommFunction(m.v.PortHandle, CLRDTR);
    m.d.seriell->_lclose(m.v.PortHandle);
    m.v.PortHandle = -1;
}

} // namespace

Verbindungstexte Verbindungstexte::aus(const QString& comDaten) {
    Verbindungstexte t;
    t.portNummer = ListenFeld(1, comDaten);
    t.definition = ListenFeld(2, comDaten) + QStringLiteral(",") + ListenFeld(3, comDaten);
    t.geraet = QStringLiteral("com") + t.portNummer;
    t.bezeichnung = QStringLiteral("COM") + t.portNummer;
    return t;
}

void Schnittstelle(Modul& m, double modus) {
    Verbindungstexte t;
    const auto fehler = Versuch([&] {
        t = Verbindungstexte::aus(m.s.ComDaten);
        switch (Modus(modus)) {
        case 1:
            oeffnen(m, t);
            break;
        case 2:
            schliessen(m, t);
            break;
        default:
            break;
        }
    });
    if (!fehler)
        return;

    m.v.PortOffen = false;
    // An exclusive port that stayed held could never be opened again by a Reset; and once it
    // is released, the window must not go on saying it is open.
    const bool freigegeben = m.v.PortHandle > -1;
    if (freigegeben) {
        m.d.seriell->_lclose(m.v.PortHandle);
        m.v.PortHandle = -1;
    }
    if ((freigegeben || fehler->Nummer == fehlernummer::PortEinrichtung) && m.frm1) {
        m.frm1->frm1_Timer1.setEnabled(false);
        m.frm1->frm1_Timer2.setEnabled(false);
        m.frm1->ui.frm1_cmd3->setEnabled(false);
        m.frm1->ui.frm1_Text20->setText(t.bezeichnung + QStringLiteral(" Fehler..."));
        m.frm1->ui.frm1_Text20->setToolTip(fehler->Text);
    }
    if (fehler->Nummer == fehlernummer::PortEinrichtung) {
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
