// The debug window at length: what one more log line costs with an empty list, at 10,000
// and at 100,000 entries, and what an entry costs in memory. The real windows and the real
// DebugLog (window list and file), offscreen unless QT_QPA_PLATFORM says otherwise.
//
// A line's cost is the DebugLog call and the turn of the event loop that shows it
// (layout and paint included): each measured line is followed by processEvents, and the
// work a line leaves behind for later turns is caught by a final drain that counts in the
// throughput figure. The list is filled between the levels without measuring.
//
//   bench_debugfenster [--zeilen N]   (lines measured at each level, 300 by default)
#include "diagnostics/diagnose.h"
#include "foundation/dateisystem_posix.h"
#include "kontext/version.h"
#include "serial/port_linux.h"
#include "startup/start.h"
#include "startup/uhr_linux.h"
#include "window/anzeiger_qt.h"
#include "window/fenster.h"
#include "window/frm2.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

using namespace ostra;

namespace {

// A line of the kind the module logs most: a command with its CR LF inside.
QString Meldung(long n) {
    return QStringLiteral("Sende Befehl (8): AB%1\r\n    Ergbnis: 8").arg(n % 10000, 4, 10, QLatin1Char('0'));
}

double median(std::vector<double> w) {
    std::sort(w.begin(), w.end());
    return w.empty() ? 0 : w.size() % 2 ? w[w.size() / 2] : (w[w.size() / 2 - 1] + w[w.size() / 2]) / 2;
}

// Resident memory in bytes.
long Resident() {
    std::ifstream statm("/proc/self/statm");
    long seiten = 0, resident = 0;
    statm >> seiten >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void Leeren() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
}

struct Ergebnis {
    double medianMs;
    double durchsatzMs;
};

// `zeilen` lines through DebugLog, each followed by one turn of the event loop.
Ergebnis Messen(Modul& m, long& nummer, int zeilen) {
    std::vector<double> einzeln;
    QElapsedTimer ganz;
    ganz.start();
    for (int i = 0; i < zeilen; ++i) {
        QElapsedTimer t;
        t.start();
        DebugLog(m, Meldung(nummer++));
        QCoreApplication::processEvents();
        einzeln.push_back(t.nsecsElapsed() / 1e6);
    }
    Leeren();
    return {median(einzeln), ganz.nsecsElapsed() / 1e6 / zeilen};
}

} // namespace

int main(int argc, char** argv) {
    int zeilen = 300;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--zeilen") == 0)
            zeilen = std::atoi(argv[i + 1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come, also when cut short
    QApplication app(argc, argv);

    QTemporaryDir basis;
    LinuxUhr uhr;
    QtOberflaeche oberflaeche;
    PosixDateisystem dateien;
    QtAnzeiger anzeiger;
    QtTextBreite textBreite;
    QtUmgebung umgebung;
    LinuxSeriell seriell([&] { return basis.path(); });
    Modul m(Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite, &umgebung, &seriell});
    Fenster fenster(m);
    m.ansicht = &fenster;
    m.l.Version = ProgrammVersion();
    m.s.BasisPfad = basis.path();
    m.s.KundenPfad = basis.path() + QStringLiteral("/kunde/");
    m.s.EmpfangsPfad = m.s.KundenPfad + QStringLiteral("empfang/");
    QDir().mkpath(m.s.EmpfangsPfad);
    m.s.Debug = true;
    m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    m.s.Endzeichen = 3;
    m.s.MonatsDatei = QStringLiteral("2026-07.geb");
    m.s.BildschirmBreite = umgebung.bildschirmBreite();
    Formular_Aufbau(fenster, 0);
    Leeren();

    long nummer = 0;
    const long stufen[] = {0, 10000, 100000};
    long residentVorher = 0, eintraegeVorher = 0;
    for (long stufe : stufen) {
        // Fill up to the level, the way the module does it, with the loop turning now and
        // then as it would between events.
        if (stufe > 0 && eintraegeVorher == 0) {
            residentVorher = Resident();
            eintraegeVorher = fenster.frm2->ui.frm2_list1->model()->rowCount();
        }
        while (fenster.frm2->ui.frm2_list1->model()->rowCount() < stufe) {
            fenster.logZeile(QStringLiteral("24.12.2026 04:22:13  ") + Meldung(nummer++));
            if (nummer % 1000 == 0)
                QCoreApplication::processEvents();
        }
        Leeren();
        const Ergebnis e = Messen(m, nummer, zeilen);
        std::printf("debugfenster_zeile_%ld %.3f ms median, %.3f ms per line with the work left for later\n",
                    stufe, e.medianMs, e.durchsatzMs);
    }
    const long eintraege = fenster.frm2->ui.frm2_list1->model()->rowCount();
    const double proEintrag =
        double(Resident() - residentVorher) / double(std::max(1L, eintraege - eintraegeVorher));
    std::printf("debugfenster_speicher %.0f bytes per entry (resident, %ld entries of %lld characters)\n",
                proEintrag, eintraege, static_cast<long long>(Meldung(0).size() + 21));
    return 0;
}
