// The answer to the desktop session (or the system) asking whether the module may end.
#include "startup/start.h"

#include "diagnostics/diagnose.h"
#include "foundation/ansi.h"
#include "foundation/listenfeld.h"
#include "foundation/zahlen.h"
#include "serial/leitung.h"

namespace ostra {

namespace {

// Sends a waiting command once: the key is emptied only when the whole line went out,
// so a command the port did not take stays stored for the next query.
void wartendenBefehlSenden(Modul& m, const QString& befehl) {
    if (!m.leitung->PortOffen())
        return;
    int geschrieben = 0;
    const bool gelaufen = BefelSenden(m, befehl, &geschrieben);
    const qsizetype zeile = nachAnsi(ListenFeld(1, befehl) + QStringLiteral("\r\n")).size();
    if (!gelaufen || geschrieben != zeile)
        return;
    INI_ReadWrite(m, 2, QStringLiteral("BEFEHLE"), QStringLiteral("Senden"), QString(),
                  QStringLiteral("ostra_empf"));
    // The command stays stored and would go out again at the next end of a session.
    if (!m.l.Schreibfehler.isEmpty())
        AmEndeMelden(m, QStringLiteral("Gesendeter Befehl nicht gelöscht: ") + m.l.Schreibfehler);
}

} // namespace

QString WartenderBefehl(Modul& m) {
    return INI_ReadWrite(m, 1, QStringLiteral("BEFEHLE"), QStringLiteral("Senden"), QString(),
                         QStringLiteral("ostra_empf"));
}

void frm1_QueryEndSession(Modul& m, bool& abbrechen) {
    const auto fehler = Versuch([&] {
        const QString befehl = WartenderBefehl(m);
        if (!befehl.isEmpty()) {
            wartendenBefehlSenden(m, befehl);
            return;
        }
        if (m.s.NoWarn) {
            Beenden(m, 5);
            // A session that is cancelled after all must not leave the link down for good.
            m.leitung->nachAbmeldung();
            return;
        }
        m.ansicht->hervorholen();
        m.d.oberflaeche->meldung(QStringLiteral("Kolmar Empfang - Sicherheitshinweis: Windows verlassen"),
                                 QStringLiteral("WARNUNG: Wenn Sie Windows verlassen, können keine "
                                                "Datensätze\rvon Ihrer Telefonanlage empfangen werden!!!"),
                                 0x10);
        // The system may have ended the module while the warning waited; then nobody is left
        // to answer the exit question.
        if (!m.l.ProgrammEnde)
            frm1_cmd1_Click(m);
    });
    if (fehler)
        Fehlermeldung(m, Kontext(QStringLiteral("frm1_QueryEndSession"), Wahrheitstext(abbrechen)), *fehler);
}

void StillBeenden(Modul& m, bool befehlSenden, const QString& warum) {
    if (befehlSenden) {
        const QString befehl = WartenderBefehl(m);
        if (!befehl.isEmpty())
            wartendenBefehlSenden(m, befehl);
    }
    // The sign-off with its own reason; mode 5 then finds the link closed.
    m.leitung->abmelden(warum);
    Beenden(m, 5);
    m.l.ProgrammEnde = true;
}

} // namespace ostra
