// The ground floor's procedures as the module calls them: over its services, with the trap
// and the report that the ground floor cannot know.
#include "diagnostics/diagnose.h"

#include "foundation/ini.h"
#include "foundation/textlaenge.h"
#include "foundation/zahlen.h"

namespace ostra {

QString INI_ReadWrite(Modul& m, double modus, const QString& sektion, const QString& schluessel,
                      const QString& wert, const QString& datei) {
    QString ergebnis;
    QString fehler;
    const int art = Modus(modus);
    if (auto f = Versuch([&] {
            ergebnis =
                INI_ReadWrite(*m.d.dateien, m.s.KundenPfad, modus, sektion, schluessel, wert, datei, &fehler);
        })) {
        if (art == 2)
            m.l.Schreibfehler = f->Text;
        Fehlermeldung(m, Kontext(QStringLiteral("INI_ReadWrite"), Zahltext(modus)), *f);
        return {};
    }
    if (art == 1)
        m.l.Lesefehler = fehler;
    if (art == 2)
        m.l.Schreibfehler = fehler;
    return ergebnis;
}

QString TextLaenge(Modul& m, double modus, double breite, const QString& text) {
    QString ergebnis;
    if (auto f = Versuch([&] { ergebnis = TextLaenge(*m.d.textBreite, modus, breite, text); })) {
        Fehlermeldung(m, Kontext(QStringLiteral("TextLaenge"), Zahltext(modus)), *f);
        return {};
    }
    return ergebnis;
}

} // namespace ostra
