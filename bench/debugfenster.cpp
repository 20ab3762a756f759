// The debug window's cost per appended line: DebugLog with the real window class in debug
// mode (offscreen), the list already holding 0, 10,000 and 100,000 entries, each line timed
// until the window has processed what the line caused (layout, selection, scrolling, paint)
// and the line stands in debug.geb. Work a line leaves for later turns of the event loop is
// caught by a final drain that counts in the per-line throughput.
//
// The list is filled up to each level between the measurements, through the list itself as
// DebugLog fills it, with the event loop turning now and then.
//
// Memory per entry: the resident set before and after the entries of the levels, divided by
// their number.
//
//   bench_debugfenster [--zeilen N]     (lines timed at each level, 200 by default)
//
// Prints one line per figure, "name value unit", for bench/alle.py.
#include "diagnostics/diagnose.h"
#include "kontext/version.h"
#include "programm/programm.h"
#include "window/frm2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

using namespace ostra;
using Uhr = std::chrono::steady_clock;

namespace {

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    const size_t n = werte.size();
    return n % 2 ? werte[n / 2] : (werte[n / 2 - 1] + werte[n / 2]) / 2;
}

double ms(Uhr::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Resident memory in bytes.
long Resident() {
    std::ifstream statm("/proc/self/statm");
    long seiten = 0, resident = 0;
    statm >> seiten >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void Leeren() {
    QApplication::processEvents(QEventLoop::AllEvents, 200);
}

} // namespace

int main(int argc, char** argv) {
    int zeilen = 200;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--zeilen") == 0)
            zeilen = std::max(1, std::atoi(argv[i + 1]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come, also when cut short
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir basis;
    // The module as its program puts it together.
    Verdrahtung v;
    Modul& m = v.m;
    Fenster& fenster = v.fenster;
    m.l.Version = ProgrammVersion();
    m.s.BasisPfad = Pfad(QFile::encodeName(basis.path()));
    m.s.KundenPfad = m.s.BasisPfad / "kunde/";
    m.s.EmpfangsPfad = m.s.KundenPfad / "empfang/";
    m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    m.s.Endzeichen = 13;
    m.s.Debug = true;
    m.s.MonatsDatei = QStringLiteral("2026-07.geb");
    m.s.BildschirmBreite = v.umgebung.bildschirmBreite();
    QDir().mkpath(QFile::decodeName(m.s.EmpfangsPfad.bytes()));
    Formular_Aufbau(fenster, 0);
    if (!fenster.frm2) {
        std::fprintf(stderr, "no debug window\n");
        return 1;
    }
    Protokollliste& liste = *fenster.frm2->ui.frm2_list1;
    Leeren();

    // A line as the test button logs it, CR LF inside.
    const QString text =
        QStringLiteral("Befehl gesendet: 24.12.2026 03:00:00 Test\r\n    43 Zeichen     Ergebnis: 43");
    long residentVorher = 0;
    int eintraegeVorher = 0;
    for (const int stand : {0, 10000, 100000}) {
        if (stand > 0 && residentVorher == 0) {
            residentVorher = Resident();
            eintraegeVorher = liste.count();
        }
        for (int i = liste.count(); i < stand; ++i) {
            liste.anhaengen(QStringLiteral("24.12.2026 03:00:00  Sende Befehl (12): Zeile %1").arg(i));
            if (i % 1000 == 0)
                QApplication::processEvents();
        }
        Leeren();
        std::vector<double> zeiten;
        const auto ganz = Uhr::now();
        for (int i = 0; i < zeilen; ++i) {
            const auto anfang = Uhr::now();
            DebugLog(m, text);
            QApplication::processEvents();
            zeiten.push_back(ms(Uhr::now() - anfang));
        }
        Leeren();
        std::printf("debug_zeile_%d %.3f ms\n", stand, median(zeiten));
        std::printf("debug_zeile_%d_min %.3f ms\n", stand, *std::min_element(zeiten.begin(), zeiten.end()));
        std::printf("debug_zeile_%d_max %.3f ms\n", stand, *std::max_element(zeiten.begin(), zeiten.end()));
        std::printf("debug_zeile_%d_durchsatz %.3f ms per line, the work left for later included\n", stand,
                    ms(Uhr::now() - ganz) / zeilen);
    }
    const double proEintrag =
        double(Resident() - residentVorher) / double(std::max(1, liste.count() - eintraegeVorher));
    std::printf("debug_speicher %.0f bytes per entry (resident; %d entries of about %lld characters)\n",
                proEintrag, liste.count(), static_cast<long long>(text.size() + 21));
    std::printf("debug_zeilen %d Zeilen\n", zeilen);
    return 0;
}
