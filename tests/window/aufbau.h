// A test module with the settings that start-up gives on a fresh installation, ready for
// Formular_Aufbau.
#pragma once

#include "support/testmodul.h"
#include "window/fenster.h"
#include "window/frm1.h"
#include "window/frm2.h"

namespace ostra::test {

// The windows are the module's view here, in place of the recording one.
struct AufbauModul : TestModul {
    Fenster fenster{m};
    AufbauModul() {
        m.ansicht = &fenster;
        m.l.Version = ProgrammVersion();
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 13;
        m.s.MonatsDatei = QStringLiteral("2026-07.geb");
        m.s.BildschirmBreite = 1280;
    }
    void bauen() { Formular_Aufbau(fenster, 0); }
    // Opens the link (through the recording view, so before the windows are built too) or
    // closes it again, as the link's owner would.
    void linkSetzen(bool offen) {
        IAnsicht* vorher = m.ansicht;
        m.ansicht = &ansicht;
        if (offen && !m.leitung->PortOffen())
            Schnittstelle(m, 1);
        else if (!offen && m.leitung->PortOffen())
            Schnittstelle(m, 2);
        m.ansicht = vorher;
    }
    Ui::frm1& ui() { return fenster.frm1->ui; }
    QString debugLog() const { return qtPfad(m.s.EmpfangsPfad / "debug.geb"); }
    QString einstellungen() const { return qtPfad(m.s.KundenPfad / "ostra_empf.ini"); }
};

} // namespace ostra::test
