// Test doubles for the platform services. Each records what the logic asked of it, in
// order, into an optional shared Protokoll, so a test can check the sequence across
// services (DTR low, wait, close, beep ...).
#pragma once

#include "foundation/dateisystem_posix.h"
#include "foundation/dienste.h"
#include "foundation/druck.h"
#include "port/geraetewacht.h"
#include "port/port.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ostra {

// A path the test made itself (a temporary directory, ASCII): its bytes as the system names it.
inline Pfad pfadAus(const QString& text) {
    return Pfad(QFile::encodeName(text));
}
// And back, for Qt's file classes in a test.
inline QString qtPfad(const Pfad& pfad) {
    return QFile::decodeName(pfad.bytes());
}

} // namespace ostra

namespace ostra::test {

// A shared list of what happened, for order checks ("warten 275", "piep", "DTR aus").
using Protokoll = QStringList;

class FakeWecker;

// The date and the time of day stand still at `datum` and `zeit`, or, after mitlaufen(), move
// on with a test clock from there.
class FakeUhr : public IUhr {
public:
    QDate datum{2026, 7, 14};
    QTime zeit{12, 34, 56};
    Protokoll* protokoll = nullptr;
    std::vector<int> wartezeiten;
    std::function<void(int)> beimWarten; // runs inside warten, with the count
    QDate heute() override { return jetztGanz().date(); }
    QTime jetzt() override { return jetztGanz().time(); }
    void warten(int ms) override;
    // From now on the clock shows `datum` and `zeit` plus the time the test clock moves on.
    void mitlaufen(const FakeWecker& wecker);

private:
    QDateTime jetztGanz() const;
    const FakeWecker* wecker_ = nullptr;
    int64_t ab_ = 0;
};

struct Meldung {
    QString titel;
    QString text;
    int stil = 0;
};

class FakeOberflaeche : public IOberflaeche {
public:
    std::vector<Meldung> meldungen;
    std::deque<int> antworten; // answers handed out in order; AntwortOk / AntwortNein when empty
    int piepser = 0;
    int ereignisRunden = 0;
    Protokoll* protokoll = nullptr;
    std::function<void()> beiEreignissen; // runs inside ereignisseVerarbeiten (a nested click)
    std::function<void(const Meldung&)> beiMeldung;
    int meldung(const QString& titel, const QString& text, int stil) override;
    void piep() override;
    void ereignisseVerarbeiten() override;
};

class FakeAnzeiger : public IAnzeiger {
public:
    struct Aufruf {
        Pfad datei;
        QString stichwort;
    };
    std::vector<Aufruf> hilfen;
    std::vector<Pfad> editoren;
    // Whether the desktop has a program for a type; the files asked about.
    bool programmDa = true;
    std::vector<Pfad> gefragt;
    // When set, every open is refused with this reason.
    QString absage;
    bool programmFuer(const Pfad& datei) override {
        gefragt.push_back(datei);
        return programmDa;
    }
    void hilfeOeffnen(const Pfad& datei, const QString& stichwort, Absage wennNicht) override {
        hilfen.push_back({datei, stichwort});
        if (!absage.isEmpty())
            wennNicht(absage);
    }
    void editorOeffnen(const Pfad& datei, Absage wennNicht) override {
        editoren.push_back(datei);
        if (!absage.isEmpty())
            wennNicht(absage);
    }
};

// Every character is `proZeichen` wide, so each width is exact.
class FakeTextBreite : public ITextBreite {
public:
    double proZeichen = 6.0;
    double breite(const QString& text) override { return proZeichen * static_cast<double>(text.size()); }
};

class FakeUmgebung : public IUmgebung {
public:
    Pfad verzeichnis;
    int breite = 1280;
    double twipsX = 15.0;
    double twipsY = 15.0;
    Pfad programmVerzeichnis() override { return verzeichnis; }
    int bildschirmBreite() override { return breite; }
    double twipsProPixelX() override { return twipsX; }
    double twipsProPixelY() override { return twipsY; }
};

// The real file system, with failures on demand: a path in `schreibFehler` makes writes to
// it fail (with "<path>: No space left on device" as the reason); `wirft` makes the next call of any kind
// raise a Fehler.
class SteuerbaresDateisystem : public PosixDateisystem {
public:
    std::set<Pfad> schreibFehler;
    bool wirft = false;
    int wirftNach = -1; // the call after this many more raises (0: the next one)
    int wirftNummer = 75;
    std::map<Pfad, int> lesungen; // reads by path, bounded or not
    bool existiert(const Pfad& pfad) override;
    bool verzeichnisExistiert(const Pfad& pfad) override;
    bool loeschen(const Pfad& pfad) override;
    std::optional<QByteArray> lesen(const Pfad& pfad) override;
    std::optional<QByteArray> lesenHoechstens(const Pfad& pfad, qint64 hoechstens) override;
    // The real reads one after another; each file read counts as a call, which may raise
    // after the file was read and before it is handed on.
    size_t lesenNacheinander(const std::vector<Pfad>& pfade, qint64 hoechstens, const Nehmen& nimm) override;
    bool ersetzen(const Pfad& pfad, const QByteArray& inhalt) override;
    Aenderung aendern(const Pfad& pfad, qint64 hoechstens, const Neuer& neu) override;
    bool anhaengen(const Pfad& pfad, const QByteArray& inhalt) override;
    QString letzterFehler() override;

private:
    void vielleichtWerfen();
    QString erzwungen_; // the reason of a failure made by `schreibFehler`
};

// A serial port that records every call and the bytes written. Like a real port it is
// exclusive: while a handle is held, a second open fails as a busy device does, with the
// holder named; every open asked for is recorded, also those that failed.
class FakeSeriell : public ISeriell {
public:
    Protokoll* protokoll = nullptr;
    std::set<QString> vorhanden{QStringLiteral("com1")}; // names that open
    bool keinTerminal = false;                           // SetCommTimeouts answers ENOTTY
    // This function ("SetupComm", "WriteFile" ...) raises failure 5, as an unforeseen failure
    // inside a port call (out of memory) would: what the callers' traps are for.
    QString wirftIn;
    std::function<void()> beimOeffnen; // runs inside every _lopen, before it answers
    int naechsterHandle = 7;
    int offen = -1;                   // handle currently open
    QByteArray gesendet;              // all bytes written, in order
    std::optional<int> schreibGrenze; // at most this many bytes go out per write
    DCB zustand;                      // last state applied
    COMMTIMEOUTS zeiten;
    bool dtr = false;
    bool angehalten = false; // transmission held as after XOFF
    int oeffnungen = 0;      // opens that went through
    QStringList versuche;    // every open asked for, in order, the failed ones too
    int schliessungen = 0;
    // When set, SetCommState answers with this failure (EINVAL for a rate the driver refuses).
    PortErgebnis zustandAntwort;

    Geoeffnet _lopen(const QString& name, int modus) override;
    Geschrieben _lwrite(int handle, const QByteArray& puffer, int laenge) override;
    PortErgebnis _lclose(int handle) override;
    Geschrieben WriteFile(int handle, const QByteArray& daten, int laenge) override;
    PortErgebnis SetCommTimeouts(int handle, const COMMTIMEOUTS& zeiten) override;
    PortErgebnis SetCommState(int handle, const DCB& dcb) override;
    PortErgebnis SetupComm(int handle, int eingang, int ausgang) override;
    PortErgebnis EscapeCommFunction(int handle, int funktion) override;
    // What the link watch hears: empty while the device is there. While it is set, writes
    // fail as they do on a device that hung up (EIO).
    QString verloren;
    int pruefungen = 0;
    PortErgebnis verbindungPruefen(int handle) override;
    // Where a name leads, as the tool tip shows it: "COM1 → " + `ziel` (nothing while empty).
    QString ziel;
    QString geraetBeschreiben(const QString& name) const override {
        return ziel.isEmpty() ? QString() : name.toUpper() + QStringLiteral(" → ") + ziel;
    }
    // The device an open handle holds, as the journal names it.
    QString knoten;
    QString geraetName(int handle) const override { return handle == offen ? knoten : QString(); }
    // The way to the device, as the watch is given it; and the loss descriptor of an open
    // handle (none while -1).
    Wachweg weg;
    mutable int wegGefragt = 0;
    Wachweg wachWeg(const QString&) const override {
        ++wegGefragt;
        return weg;
    }
    int melder = -1;
    int verlustMelder(int handle) const override { return handle == offen ? melder : -1; }
    // A port on a server: while `aufbau` is set, an open of a present name answers that the
    // connection is being made (EINPROGRESS with this text); `netzFehler` is how a made
    // attempt failed (it answers instead of the open while set).
    QString aufbau;
    PortErgebnis netzFehler;
    int abbrueche = 0; // attempts dropped
    void aufbauAbbrechen() override { ++abbrueche; }
    QString bericht; // the open's words for the debug log
    QString hinweis; // and for the message line
    QString oeffnungsBericht(int handle) const override { return handle == offen ? bericht : QString(); }
    QString oeffnungsHinweis(int handle) const override { return handle == offen ? hinweis : QString(); }

private:
    void notiere(const QString& was);
    void vielleichtWerfen(const char* funktion);
    Geschrieben schreiben(int handle, const QByteArray& daten, int laenge);
};

// A test clock for the retry timer: time moves only when the test says so, and a call
// that falls due runs then.
class FakeWecker : public IWecker {
public:
    int64_t jetzt = 1000000;
    std::optional<int64_t> faellig; // when the pending call runs
    std::vector<int> gestellt_;     // every interval asked for, in order
    std::function<void()> aufgabe;
    void stellen(int ms, std::function<void()> a) override {
        gestellt_.push_back(ms);
        faellig = jetzt + ms;
        aufgabe = std::move(a);
    }
    void abstellen() override {
        faellig.reset();
        aufgabe = nullptr;
    }
    bool gestellt() const override { return faellig.has_value(); }
    int64_t monotonMs() override { return jetzt; }
    // Runs the pending call `ms` before it is due, as a coarse timer may; the clock stands
    // there then.
    void frueh(int64_t ms) {
        if (!faellig)
            return;
        jetzt = std::max(jetzt, *faellig - ms);
        faellig.reset();
        auto a = std::move(aufgabe);
        aufgabe = nullptr;
        if (a)
            a();
    }
    // Moves the clock on by `ms`, running every call that falls due on the way.
    void vorstellen(int64_t ms) {
        const int64_t ziel = jetzt + ms;
        while (faellig && *faellig <= ziel) {
            jetzt = *faellig;
            faellig.reset();
            auto a = std::move(aufgabe);
            aufgabe = nullptr;
            if (a)
                a();
        }
        jetzt = ziel;
    }
};

// The device watch: records what is watched; `melden()` plays a change of a watched name,
// `verlustMelden()` the held device's loss descriptor becoming readable.
class FakeGeraetewacht : public IGeraetewacht {
public:
    Wachweg weg;
    std::function<void()> beiAenderung;
    bool aktiv = false;
    int melder = -1;
    std::function<void()> beiVerlust;
    Protokoll* protokoll = nullptr; // notes "Verlustwacht an/aus"
    bool beobachten(const Wachweg& w, std::function<void()> f) override {
        weg = w;
        beiAenderung = std::move(f);
        aktiv = true;
        return true;
    }
    void beenden() override {
        aktiv = false;
        beiAenderung = nullptr;
    }
    bool verbindungBeobachten(int m, std::function<void()> f) override {
        if (protokoll != nullptr && m >= 0)
            protokoll->append(QStringLiteral("Verlustwacht an"));
        melder = m;
        beiVerlust = m >= 0 ? std::move(f) : nullptr;
        return m >= 0;
    }
    void verbindungBeenden() override {
        if (protokoll != nullptr && melder >= 0)
            protokoll->append(QStringLiteral("Verlustwacht aus"));
        melder = -1;
        beiVerlust = nullptr;
    }
    void melden() {
        if (aktiv && beiAenderung) {
            auto f = beiAenderung;
            f();
        }
    }
    void verlustMelden() {
        auto f = std::move(beiVerlust);
        beiVerlust = nullptr;
        if (f)
            f();
    }
};

class FakeJournal : public IJournal {
public:
    QStringList zeilen;
    std::vector<Journalstufe> stufen; // each line's weight, in the same order
    void eintragen(const QString& zeile, Journalstufe stufe) override {
        zeilen.append(zeile);
        stufen.push_back(stufe);
    }
};

} // namespace ostra::test
