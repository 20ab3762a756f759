// The debug window's cost per appended line: DebugLog with the real window class in debug
// mode (offscreen), the list already holding 0, 10,000 and 100,000 entries, each line timed
// until the window has processed what the line caused (layout, selection, scrolling, paint)
// and the line stands in debug.geb.
//
// The list is filled up to each level in one batch (as a few months of a running module
// would have filled it), not line by line: with today's cost per line that would take hours.
//
//   bench_debugfenster [--zeilen N]     (lines timed at each level, 10 by default)
//
// Prints one line per figure, "name value unit", for bench/alle.py.
#include "diagnostics/diagnose.h"
#include "foundation/dateisystem_posix.h"
#include "kontext/version.h"
#include "serial/port_linux.h"
#include "startup/start.h"
#include "startup/uhr_linux.h"
#include "window/anzeiger_qt.h"
#include "window/fenster.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace ostra;
using Uhr = std::chrono::steady_clock;

namespace {

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    const size_t n = werte.size();
    return n % 2 ? werte[n / 2] : (werte[n / 2 - 1] + werte[n / 2]) / 2;
}

QListWidget* debugListe() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = w->findChild<QListWidget*>(QStringLiteral("frm2_list1")))
            return l;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    int zeilen = 10;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--zeilen") == 0)
            zeilen = std::max(1, std::atoi(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir basis;
    LinuxUhr uhr;
    QtOberflaeche oberflaeche;
    PosixDateisystem dateien;
    QtAnzeiger anzeiger;
    QtTextBreite textBreite;
    QtUmgebung umgebung;
    LinuxPort port;
    ComFunktionen seriell(port, umgebung);
    Modul m(Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite, &umgebung, &seriell});
    Fenster fenster(m);
    m.ansicht = &fenster;
    m.l.Version = ProgrammVersion();
    m.s.BasisPfad = basis.path();
    m.s.KundenPfad = basis.path() + QStringLiteral("/kunde/");
    m.s.EmpfangsPfad = m.s.KundenPfad + QStringLiteral("empfang/");
    m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    m.s.Endzeichen = 13;
    m.s.Debug = true;
    m.s.MonatsDatei = QStringLiteral("2026-07.geb");
    m.s.BildschirmBreite = umgebung.bildschirmBreite();
    QDir().mkpath(m.s.EmpfangsPfad);
    Formular_Aufbau(fenster, 0);
    QListWidget* liste = debugListe();
    if (!liste) {
        std::fprintf(stderr, "no debug window\n");
        return 1;
    }
    QApplication::processEvents();

    // A line as the test button logs it, CR LF inside.
    const QString text =
        QStringLiteral("Befehl gesendet: 24.12.2026 03:00:00 Test\r\n    43 Zeichen     Ergebnis: 43");
    for (const int stand : {0, 10000, 100000}) {
        if (liste->count() < stand) {
            QStringList fuellung;
            for (int i = liste->count(); i < stand; ++i)
                fuellung.append(QStringLiteral("24.12.2026 03:00:00  Sende Befehl (12): Zeile %1").arg(i));
            liste->addItems(fuellung);
            liste->setCurrentRow(liste->count() - 1);
            QApplication::processEvents();
        }
        std::vector<double> zeiten;
        for (int i = 0; i < zeilen; ++i) {
            const auto anfang = Uhr::now();
            DebugLog(m, text);
            QApplication::processEvents();
            zeiten.push_back(std::chrono::duration<double, std::milli>(Uhr::now() - anfang).count());
        }
        std::printf("debug_zeile_%d %.3f ms\n", stand, median(zeiten));
        std::printf("debug_zeile_%d_min %.3f ms\n", stand, *std::min_element(zeiten.begin(), zeiten.end()));
        std::printf("debug_zeile_%d_max %.3f ms\n", stand, *std::max_element(zeiten.begin(), zeiten.end()));
        // Back to the level, so that the next one starts from the same list.
        while (liste->count() > stand + zeilen)
            delete liste->takeItem(liste->count() - 1);
        std::fflush(stdout);
    }
    std::printf("debug_zeilen %d Zeilen\n", zeilen);
    return 0;
}
