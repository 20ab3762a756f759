// A fresh module for one test: doubles for every service and the view, and a program
// directory of its own (a temporary directory with kunde/, kunde/empfang/ and kunde/firmen/).
#pragma once

#include "diagnostics/diagnose.h"
#include "foundation/listenfeld.h"
#include "kontext/modul.h"
#include "kontext/version.h"
#include "serial/leitung.h"
#include "startup/start.h"
#include "support/ansicht.h"
#include "support/doubles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ostra::test {

struct TestModul {
    QTemporaryDir verzeichnis;
    Protokoll protokoll;
    FakeUhr uhr;
    FakeOberflaeche oberflaeche;
    SteuerbaresDateisystem dateien;
    FakeAnzeiger anzeiger;
    FakeTextBreite textBreite;
    FakeUmgebung umgebung;
    FakeSeriell seriell;
    FakeWecker wecker;
    FakeGeraetewacht wacht;
    FakeJournal journal;
    FakeAnsicht ansicht;
    Modul m;
    Leitung leitung{m}; // the module's link owner

    explicit TestModul(bool mitKundenverzeichnis = true)
        : m(Dienste{&uhr, &oberflaeche, &dateien, &anzeiger, &textBreite, &umgebung, &seriell, &wecker,
                    &wacht, &journal}) {
        umgebung.verzeichnis = pfadAus(verzeichnis.path());
        uhr.protokoll = &protokoll;
        oberflaeche.protokoll = &protokoll;
        seriell.protokoll = &protokoll;
        m.ansicht = &ansicht;
        if (mitKundenverzeichnis) {
            QDir(verzeichnis.path()).mkpath(QStringLiteral("kunde/empfang"));
            QDir(verzeichnis.path()).mkpath(QStringLiteral("kunde/firmen"));
        }
        // The paths as start-up sets them, for tests that skip Init_Einstellungen.
        m.s.BasisPfad = pfadAus(verzeichnis.path());
        m.s.KundenPfad = m.s.BasisPfad / "kunde/";
        m.s.EmpfangsPfad = m.s.KundenPfad / "empfang/";
    }

    Pfad kunde(const char* name) const { return m.s.KundenPfad / name; }
    Pfad kunde(const QString& name) const { return m.s.KundenPfad / name.toUtf8(); }

    // Writes a file below the program directory, bytes as given.
    void schreibe(const QString& relativ, const QByteArray& inhalt) {
        const QString pfad = verzeichnis.path() + QStringLiteral("/") + relativ;
        QDir().mkpath(QFileInfo(pfad).path());
        QFile f(pfad);
        if (f.open(QIODevice::WriteOnly))
            f.write(inhalt);
    }
    QByteArray lies(const QString& relativ) const {
        QFile f(verzeichnis.path() + QStringLiteral("/") + relativ);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace ostra::test
