// Loading the subscriber filter lists: twenty files of 50,000 lines each, read by DatenInOut
// into the hidden list, against plain loops over the same files: one that only reads the
// lines (std::getline), one that keeps the text from the first "|" of each (std::string),
// and the same in Qt (QFile::readLine into a QStringList).
//
// The module is built as main() builds it, with the real services (files, clock, port, Qt's
// text measure and screen) on the offscreen platform, and its window built by
// Formular_Aufbau; the settings are set by hand as a fresh start would have them.
//
//   bench_filter [--zeilen N] [--runden R]
//
// Prints one line per figure, "name value unit", for bench/alle.py.
#include "diagnostics/diagnose.h"
#include "foundation/dateisystem_posix.h"
#include "kontext/version.h"
#include "serial/leitung.h"
#include "serial/port_linux.h"
#include "startup/start.h"
#include "startup/uhr_linux.h"
#include "window/anzeiger_qt.h"
#include "window/fenster.h"
#include "window/frm1.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace ostra;
using Uhr = std::chrono::steady_clock;

namespace {

double sekundenSeit(Uhr::time_point anfang) {
    return std::chrono::duration<double>(Uhr::now() - anfang).count();
}

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    const size_t n = werte.size();
    return n % 2 ? werte[n / 2] : (werte[n / 2 - 1] + werte[n / 2]) / 2;
}

// Bytes in use on the heap, large blocks that malloc maps by themselves included.
size_t heap() {
    const struct mallinfo2 i = mallinfo2();
    return i.uordblks + i.hblkhd;
}

// Lines as the customers' files hold them: a number, a name, a town, some with text in
// front of the first "|", CR LF at the end.
void dateienAnlegen(const QString& firmen, int zeilen) {
    QDir().mkpath(firmen);
    const char* namen[] = {"Meier GmbH",
                           "Autohaus Schulz & Söhne",
                           "Dr. med. Braun",
                           "Stadtwerke",
                           "Kanzlei Hoffmann, Wagner und Partner",
                           "Bäckerei Groß"};
    const char* orte[] = {"Stuttgart", "Esslingen am Neckar", "Ulm", "Freiburg im Breisgau"};
    for (int nn = 1; nn <= 20; ++nn) {
        std::string inhalt;
        inhalt.reserve(static_cast<size_t>(zeilen) * 48);
        for (int i = 0; i < zeilen; ++i) {
            char zeile[160];
            std::snprintf(zeile, sizeof zeile, "%s|07%02d%06d|%s|%s|\r\n", i % 7 == 0 ? "F" : "", nn, i,
                          namen[i % 6], orte[i % 4]);
            inhalt += zeile;
        }
        // The files are Windows-1252: the UTF-8 umlauts above become single bytes.
        const QByteArray bytes = QString::fromStdString(inhalt).toLatin1();
        QFile f(firmen + QStringLiteral("/filter%1.dat").arg(nn, 2, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            std::exit(1);
        }
    }
}

std::vector<std::string> dateinamen(const QString& firmen) {
    std::vector<std::string> namen;
    for (int nn = 1; nn <= 20; ++nn)
        namen.push_back(
            QFile::encodeName(firmen + QStringLiteral("/filter%1.dat").arg(nn, 2, 10, QLatin1Char('0')))
                .toStdString());
    return namen;
}

// The plain loop: every line read, nothing kept.
long leseSchleife(const std::vector<std::string>& namen) {
    long zeilen = 0;
    std::string zeile;
    for (const auto& name : namen) {
        std::ifstream f(name, std::ios::binary);
        while (std::getline(f, zeile))
            zeilen += zeile.empty() ? 0 : 1;
    }
    return zeilen;
}

// The plain loop that keeps what the module keeps: the text from the first "|", as bytes.
long behalteSchleife(const std::vector<std::string>& namen, std::vector<std::string>& behalten) {
    std::string zeile;
    for (const auto& name : namen) {
        std::ifstream f(name, std::ios::binary);
        while (std::getline(f, zeile)) {
            if (!zeile.empty() && zeile.back() == '\r')
                zeile.pop_back();
            const size_t strich = zeile.find('|');
            if (strich != std::string::npos)
                behalten.emplace_back(zeile, strich);
        }
    }
    return static_cast<long>(behalten.size());
}

// The same in Qt, as a Qt program would write it: QFile::readLine, the text from the first
// "|" as a QString (Latin-1 here, which costs what the Windows-1252 table costs), a
// QStringList.
long qtSchleife(const std::vector<std::string>& namen, QStringList& behalten) {
    for (const auto& name : namen) {
        QFile f(QString::fromStdString(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        while (!f.atEnd()) {
            QByteArray zeile = f.readLine();
            while (!zeile.isEmpty() && (zeile.back() == '\n' || zeile.back() == '\r'))
                zeile.chop(1);
            const qsizetype strich = zeile.indexOf('|');
            if (strich >= 0)
                behalten.append(QString::fromLatin1(zeile.constData() + strich, zeile.size() - strich));
        }
    }
    return static_cast<long>(behalten.size());
}

} // namespace

int main(int argc, char** argv) {
    int zeilen = 50000;
    int runden = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--zeilen") == 0)
            zeilen = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runden") == 0)
            runden = std::atoi(argv[i + 1]);
    }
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
    LinuxSeriell seriell([&] { return basis.path(); });
    Modul m(Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite, &umgebung, &seriell});
    Fenster fenster(m);
    m.ansicht = &fenster;
    m.l.Version = ProgrammVersion();
    m.s.BasisPfad = basis.path();
    m.s.KundenPfad = basis.path() + QStringLiteral("/kunde/");
    m.s.EmpfangsPfad = m.s.KundenPfad + QStringLiteral("empfang/");
    m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    m.s.Endzeichen = 13;
    m.s.MonatsDatei = QStringLiteral("2026-07.geb");
    m.s.BildschirmBreite = umgebung.bildschirmBreite();
    QDir().mkpath(m.s.EmpfangsPfad);
    Formular_Aufbau(fenster, 0);

    const QString firmen = m.s.KundenPfad + QStringLiteral("firmen");
    dateienAnlegen(firmen, zeilen);
    const auto namen = dateinamen(firmen);
    long bytes = 0;
    for (const auto& n : namen)
        bytes += static_cast<long>(QFileInfo(QString::fromStdString(n)).size());

    // One round of each first, so that every timed round reads from the page cache.
    leseSchleife(namen);
    std::vector<double> modul, lesen, behalten, qt;
    size_t heapModul = 0, heapBehalten = 0;
    long eintraege = 0;
    for (int r = 0; r < runden; ++r) {
        fenster.frm1->frm1_List1_Eintraege.leeren();
        m.l.FilterAnzahl = 0;
        malloc_trim(0);
        const size_t vorher = heap();
        auto anfang = Uhr::now();
        DatenInOut(m, 1, 0, QString(), QString());
        modul.push_back(sekundenSeit(anfang));
        heapModul = heap() - vorher;
        eintraege = m.l.FilterAnzahl;

        anfang = Uhr::now();
        const long gelesen = leseSchleife(namen);
        lesen.push_back(sekundenSeit(anfang));
        if (gelesen != 20L * zeilen)
            std::fprintf(stderr, "the plain loop read %ld lines\n", gelesen);

        std::vector<std::string> kopie;
        const size_t vorherKopie = heap();
        anfang = Uhr::now();
        behalteSchleife(namen, kopie);
        behalten.push_back(sekundenSeit(anfang));
        heapBehalten = heap() - vorherKopie;

        QStringList qtListe;
        anfang = Uhr::now();
        qtSchleife(namen, qtListe);
        qt.push_back(sekundenSeit(anfang));
    }
    if (eintraege != 20L * zeilen) {
        std::fprintf(stderr, "DatenInOut loaded %ld entries, expected %ld\n", eintraege, 20L * zeilen);
        return 1;
    }
    std::printf("filter_dateien 20 Dateien\n");
    std::printf("filter_zeilen %ld Zeilen\n", 20L * zeilen);
    std::printf("filter_bytes %.1f MB\n", static_cast<double>(bytes) / 1e6);
    std::printf("filter_dateninout %.1f ms\n", median(modul) * 1000);
    std::printf("filter_leseschleife %.1f ms\n", median(lesen) * 1000);
    std::printf("filter_behalteschleife %.1f ms\n", median(behalten) * 1000);
    std::printf("filter_qtschleife %.1f ms\n", median(qt) * 1000);
    std::printf("filter_speicher_modul %.2f MB/100000\n",
                static_cast<double>(heapModul) / eintraege * 100000 / 1e6);
    std::printf("filter_speicher_behalten %.2f MB/100000\n",
                static_cast<double>(heapBehalten) / eintraege * 100000 / 1e6);
    return 0;
}
