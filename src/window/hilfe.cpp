#include "window/fenster.h"

#include <array>

namespace ostra {

namespace {

// The product family's help files; where several are installed the last one found here
// belongs to the installation.
constexpr std::array<const char*, 6> kVarianten = {"kol_tf.hlp", "kol_th.hlp", "kol_tk.hlp",
                                                   "kol_pf.hlp", "kol_ph.hlp", "kol_pk.hlp"};

} // namespace

// The choice is made anew at every click, so a help file installed while the module runs
// is found.
void frm1_cmd2_Click(Modul& m) {
    // Each name as the installation spells it (KOL_2.HLP from a Windows disk), the exact
    // spelling first.
    QString datei = m.d.dateien->finden(m.s.BasisPfad, QStringLiteral("kol_2.hlp"));
    for (const char* variante : kVarianten) {
        const QString kandidat = m.d.dateien->finden(m.s.BasisPfad, QString::fromLatin1(variante));
        if (m.d.dateien->existiert(kandidat))
            datei = kandidat;
    }
    m.d.anzeiger->hilfeOeffnen(datei, QStringLiteral("Ostra Empfangsmodul"));
}

// The path goes to the editor as one argument, never through a shell, so blanks and other
// characters in the directory's name are safe.
void frm2_cmd1_Click(Modul& m) {
    m.d.anzeiger->editorOeffnen(m.d.dateien->finden(m.s.EmpfangsPfad, QStringLiteral("debug.geb")));
}

} // namespace ostra
