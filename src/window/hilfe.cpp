#include "diagnostics/diagnose.h"
#include "window/fenster.h"

#include <array>

namespace ostra {

namespace {

// The product family's help files; where several are installed the last one found here
// belongs to the installation.
constexpr std::array<const char*, 6> kVarianten = {"kol_tf.hlp", "kol_th.hlp", "kol_tk.hlp",
                                                   "kol_pf.hlp", "kol_ph.hlp", "kol_pk.hlp"};

// Where a person reads that a file could not be opened: in the window whose button asked.
enum class Ort { Hauptfenster, Debugfenster };

// What could not be opened, why, and which file: on the main window's message line, or as a
// line of the debug window's list.
void NichtGeoeffnet(Modul& m, Ort ort, const QString& was, const QString& grund, const Pfad& datei) {
    const QString text =
        QStringLiteral("%1 lässt sich nicht öffnen: %2 (%3)").arg(was, grund, datei.anzeige());
    if (ort == Ort::Debugfenster)
        DebugHinweis(m, text);
    else
        m.ansicht->hinweisZeigen(text);
}

IAnzeiger::Absage Absage(Modul& m, Ort ort, const QString& was, const Pfad& datei) {
    return [&m, ort, was, datei](const QString& grund) { NichtGeoeffnet(m, ort, was, grund, datei); };
}

// A viewer opens the file as the user the module runs as, root too: it gets only a file the
// module would itself read (no link another user planted, no FIFO, no device; the file
// service's rule). Tells why not where it would not.
bool Vertraut(Modul& m, Ort ort, const QString& was, const Pfad& datei) {
    const QString hindernis = m.d.dateien->leseHindernis(datei);
    if (hindernis.isEmpty())
        return true;
    NichtGeoeffnet(m, ort, was, hindernis, datei);
    return false;
}

} // namespace

Pfad HilfeDatei(Modul& m) {
    // Each name as the installation spells it (KOL_2.HLP from a Windows disk), the exact
    // spelling first.
    Pfad datei = m.d.dateien->finden(m.s.BasisPfad, "kol_2.hlp");
    for (const char* variante : kVarianten) {
        const Pfad kandidat = m.d.dateien->finden(m.s.BasisPfad, variante);
        if (m.d.dateien->existiert(kandidat))
            datei = kandidat;
    }
    return datei;
}

Pfad EigeneHilfe(const Modul& m) {
    return m.s.BasisPfad / "hilfe/ostra-empfang.html";
}

// The choice is made anew at every click, so a help file installed while the module runs
// is found. The product family's file needs a viewer for Windows help, which a Linux desktop
// rarely has; without one, or without the file, the module's own help opens in the browser.
void frm1_cmd2_Click(Modul& m) {
    const QString was = QStringLiteral("Die Hilfe");
    const Pfad familie = HilfeDatei(m);
    const bool familieGeht = m.d.dateien->existiert(familie) && m.d.anzeiger->programmFuer(familie);
    const Pfad datei = familieGeht ? familie : EigeneHilfe(m);
    if (!familieGeht && !m.d.dateien->existiert(datei)) {
        NichtGeoeffnet(m, Ort::Hauptfenster, was, QStringLiteral("die Hilfedatei fehlt"), datei);
        return;
    }
    if (!Vertraut(m, Ort::Hauptfenster, was, datei))
        return;
    m.d.anzeiger->hilfeOeffnen(datei, QStringLiteral("Ostra Empfangsmodul"),
                               Absage(m, Ort::Hauptfenster, was, datei));
}

// The path goes to the editor as one argument, never through a shell, so blanks and other
// characters in the directory's name are safe.
void frm2_cmd1_Click(Modul& m) {
    const QString was = QStringLiteral("Die Textanzeige");
    const Pfad log = m.d.dateien->finden(m.s.EmpfangsPfad, "debug.geb");
    if (!m.d.dateien->verzeichnisExistiert(m.s.EmpfangsPfad)) {
        NichtGeoeffnet(m, Ort::Debugfenster, was, QStringLiteral("das Verzeichnis empfang fehlt"),
                       m.s.EmpfangsPfad);
        return;
    }
    if (!m.d.dateien->existiert(log)) {
        NichtGeoeffnet(m, Ort::Debugfenster, was,
                       QStringLiteral("das Debug-Protokoll ist noch nicht angelegt"), log);
        return;
    }
    if (!Vertraut(m, Ort::Debugfenster, was, log))
        return;
    m.d.anzeiger->editorOeffnen(log, Absage(m, Ort::Debugfenster, was, log));
}

} // namespace ostra
