/*
 * Stands in for the clock, message boxes, disk and serial port while the logic is tested. Clock,
 * user interface and port append to a protocol when the test sets one, and sharing one list makes
 * the order across services checkable. Hooks run in the middle of a call, so a test can change
 * state while the logic is inside it. Failures are armed through public fields and are either
 * returned as a result or raised by the vielleichtWerfen helpers. The port holds one open handle
 * at a time and checks the handles it is given against it.
 */
#include "support/doubles.h"

#include "diagnostics/fehler.h"
#include "foundation/posix.h"

#include <unistd.h>

#include <cerrno>

namespace ostra::test {

// Keeps a pointer, so the wecker must outlive this clock or at least its last reading. The current
// reading becomes the zero point: with zeit 12:34:56, a later vorstellen(4000) makes the clock
// show 12:35:00.
void FakeUhr::mitlaufen(const FakeWecker& wecker) {
    wecker_ = &wecker;
    ab_ = wecker.jetzt;
}

QDateTime FakeUhr::jetztGanz() const {
    // In UTC: the test's days have 24 hours each, whatever the machine's zone.
    const QDateTime stand(datum, zeit, Qt::UTC);
    // Adding to a full date and time carries past midnight, so heute() and jetzt() move to the
    // next day together.
    return wecker_ ? stand.addMSecs(wecker_->jetzt - ab_) : stand;
}

// Returns without sleeping and does not move the clock; a test that wants time to pass does that
// in beimWarten.
void FakeUhr::warten(int ms) {
    wartezeiten.push_back(ms);
    if (protokoll)
        protokoll->append(QStringLiteral("warten %1").arg(ms));
    if (beimWarten)
        beimWarten(ms);
}

int FakeOberflaeche::meldung(const QString& titel, const QString& text, int stil) {
    meldungen.push_back({titel, text, stil});
    if (protokoll)
        protokoll->append(QStringLiteral("meldung ") + titel);
    // Runs before the answer is chosen, so the hook can still queue the answer to this very
    // message.
    if (beiMeldung)
        beiMeldung(meldungen.back());
    if (!antworten.empty()) {
        const int a = antworten.front();
        antworten.pop_front();
        return a;
    }
    // With no answer queued, the low four bits of stil decide: 0x24 gives 4 and so AntwortNein,
    // 0x30 gives 0 and so AntwortOk.
    return (stil & 0x0F) == 4 ? AntwortNein : AntwortOk;
}

void FakeOberflaeche::piep() {
    ++piepser;
    if (protokoll)
        protokoll->append(QStringLiteral("piep"));
}

void FakeOberflaeche::ereignisseVerarbeiten() {
    ++ereignisRunden;
    if (protokoll)
        protokoll->append(QStringLiteral("ereignisse"));
    if (beiEreignissen) {
        // The hook is taken out before it runs, so it fires once. A nested ereignisseVerarbeiten
        // inside it does not start it again, and a hook it sets itself stays for the next round.
        auto f = std::move(beiEreignissen);
        beiEreignissen = nullptr;
        f();
    }
}

void SteuerbaresDateisystem::vielleichtWerfen() {
    // With wirftNach at 2, two calls pass and the third raises; the counter then rests at -1,
    // which switches the countdown off.
    if (wirftNach >= 0 && wirftNach-- == 0)
        wirft = true;
    if (wirft) {
        // Cleared before raising, so one armed failure hits one call and the logic's retry reaches
        // the real file system.
        wirft = false;
        ausloesen(wirftNummer, QStringLiteral("Erzwungener Fehler"));
    }
}

bool SteuerbaresDateisystem::existiert(const Pfad& pfad) {
    vielleichtWerfen();
    return PosixDateisystem::existiert(pfad);
}
bool SteuerbaresDateisystem::verzeichnisExistiert(const Pfad& pfad) {
    vielleichtWerfen();
    return PosixDateisystem::verzeichnisExistiert(pfad);
}
bool SteuerbaresDateisystem::loeschen(const Pfad& pfad) {
    vielleichtWerfen();
    return PosixDateisystem::loeschen(pfad);
}
std::optional<QByteArray> SteuerbaresDateisystem::lesen(const Pfad& pfad) {
    // Counted before the possible raise, so a read that fails on demand still shows up in
    // lesungen.
    ++lesungen[pfad];
    vielleichtWerfen();
    return PosixDateisystem::lesen(pfad);
}
std::optional<QByteArray> SteuerbaresDateisystem::lesenHoechstens(const Pfad& pfad, qint64 hoechstens) {
    ++lesungen[pfad];
    vielleichtWerfen();
    return PosixDateisystem::lesenHoechstens(pfad, hoechstens);
}
size_t SteuerbaresDateisystem::lesenNacheinander(const std::vector<Pfad>& pfade, qint64 hoechstens,
                                                 const Nehmen& nimm) {
    // Counting and raising happen in the callback, once per file delivered. A raise at the third
    // file therefore leaves the first two already handed to nimm.
    return PosixDateisystem::lesenNacheinander(pfade, hoechstens, [&](size_t i, QByteArray inhalt) {
        ++lesungen[pfade[i]];
        vielleichtWerfen();
        nimm(i, std::move(inhalt));
    });
}
bool SteuerbaresDateisystem::ersetzen(const Pfad& pfad, const QByteArray& inhalt) {
    vielleichtWerfen();
    // Drops the reason of an earlier forced failure; otherwise letzterFehler would keep reporting
    // it over the real one.
    erzwungen_.clear();
    if (schreibFehler.count(pfad)) {
        erzwungen_ = pfad.anzeige() + QStringLiteral(": ") + systemText(ENOSPC);
        return false;
    }
    return PosixDateisystem::ersetzen(pfad, inhalt);
}
IDateisystem::Aenderung SteuerbaresDateisystem::aendern(const Pfad& pfad, qint64 hoechstens,
                                                        const Neuer& neu) {
    vielleichtWerfen();
    erzwungen_.clear();
    if (schreibFehler.count(pfad)) {
        erzwungen_ = pfad.anzeige() + QStringLiteral(": ") + systemText(ENOSPC);
        return Aenderung::Gescheitert;
    }
    return PosixDateisystem::aendern(pfad, hoechstens, neu);
}
bool SteuerbaresDateisystem::anhaengen(const Pfad& pfad, const QByteArray& inhalt) {
    vielleichtWerfen();
    erzwungen_.clear();
    if (schreibFehler.count(pfad)) {
        erzwungen_ = pfad.anzeige() + QStringLiteral(": ") + systemText(ENOSPC);
        return false;
    }
    return PosixDateisystem::anhaengen(pfad, inhalt);
}

QString SteuerbaresDateisystem::letzterFehler() {
    return erzwungen_.isEmpty() ? PosixDateisystem::letzterFehler() : erzwungen_;
}

void FakeSeriell::notiere(const QString& was) {
    if (protokoll)
        protokoll->append(was);
}

void FakeSeriell::vielleichtWerfen(const char* funktion) {
    // Disarms itself before raising, so only the first matching call fails. Callers that run this
    // ahead of notiere leave no protocol entry for the raised call.
    if (wirftIn == QLatin1String(funktion)) {
        wirftIn.clear();
        ausloesen(5, QStringLiteral("Ungültiger Prozeduraufruf"));
    }
}

namespace {
PortErgebnis unbekannt() {
    return PortErgebnis::Fehlschlag(EBADF, systemText(EBADF));
}
} // namespace

Geoeffnet FakeSeriell::_lopen(const QString& name, int modus) {
    notiere(QStringLiteral("oeffnen %1").arg(name));
    versuche.append(name);
    // Runs before any condition is checked, so what the hook changes, such as vorhanden or aufbau,
    // already decides this open.
    if (beimOeffnen)
        beimOeffnen();
    if (modus != 2 || !vorhanden.count(name))
        return {-1, PortErgebnis::Fehlschlag(ENOENT, QStringLiteral("Gerät nicht vorhanden"))};
    if (!aufbau.isEmpty())
        return {-1, PortErgebnis::Fehlschlag(EINPROGRESS, aufbau)};
    if (!netzFehler)
        return {-1, netzFehler};
    if (offen >= 0) {
        // As flock answers a second open of the same process: busy, held by ourselves.
        return {-1, PortErgebnis::Fehlschlag(
                        EBUSY, QStringLiteral("/dev/pts/9: %1, belegt von PID %2 (ostra-empfang)")
                                   .arg(systemText(EBUSY))
                                   .arg(::getpid()))};
    }
    ++oeffnungen;
    // Numbers are not reused: after 7 is closed the next open gets 8, so a caller still holding 7
    // is refused.
    offen = naechsterHandle++;
    return {offen, {}};
}

// Shared by _lwrite and WriteFile. The count is the smallest of laenge, the data's size and
// schreibGrenze: 10 asked, 6 present and a limit of 4 sends 4. A held transmission takes 0 bytes
// and still reports success, so callers must look at anzahl.
Geschrieben FakeSeriell::schreiben(int handle, const QByteArray& daten, int laenge) {
    if (handle < 0 || handle != offen)
        return {0, unbekannt()};
    if (laenge < 0)
        return {0, PortErgebnis::Fehlschlag(EINVAL, systemText(EINVAL))};
    if (!verloren.isEmpty())
        return {0, PortErgebnis::Fehlschlag(EIO, verloren)}; // a device that hung up takes no byte
    int n = std::min<int>(laenge, static_cast<int>(daten.size()));
    if (schreibGrenze)
        n = std::min(n, *schreibGrenze);
    if (angehalten)
        n = 0;
    gesendet.append(daten.left(n));
    return {n, {}};
}

Geschrieben FakeSeriell::_lwrite(int handle, const QByteArray& puffer, int laenge) {
    vielleichtWerfen("_lwrite");
    const Geschrieben g = schreiben(handle, puffer, laenge);
    // Notes the bytes asked for, not those taken, so a short or refused write looks the same here;
    // gesendet shows what went out.
    notiere(QStringLiteral("lwrite %1").arg(QString::fromLatin1(puffer.left(laenge).toHex())));
    return g;
}

PortErgebnis FakeSeriell::_lclose(int handle) {
    notiere(QStringLiteral("schliessen"));
    if (handle < 0 || handle != offen)
        return unbekannt();
    // A closed port forgets its line state, so the next open starts with DTR low and transmission
    // not held.
    offen = -1;
    dtr = false;
    angehalten = false;
    ++schliessungen;
    return {};
}

Geschrieben FakeSeriell::WriteFile(int handle, const QByteArray& daten, int laenge) {
    vielleichtWerfen("WriteFile");
    const Geschrieben g = schreiben(handle, daten, laenge);
    // Notes taken over asked, so a short write reads "WriteFile 4/10".
    notiere(QStringLiteral("WriteFile %1/%2").arg(g.anzahl).arg(laenge));
    return g;
}

PortErgebnis FakeSeriell::SetCommTimeouts(int handle, const COMMTIMEOUTS& z) {
    notiere(QStringLiteral("zeiten"));
    if (handle < 0 || handle != offen)
        return unbekannt();
    if (keinTerminal)
        return PortErgebnis::Fehlschlag(ENOTTY, QStringLiteral("Das Gerät ist keine serielle Schnittstelle"));
    zeiten = z;
    return {};
}

PortErgebnis FakeSeriell::SetCommState(int handle, const DCB& dcb) {
    vielleichtWerfen("SetCommState");
    notiere(QStringLiteral("zustand"));
    if (handle < 0 || handle != offen)
        return unbekannt();
    // A refused block leaves zustand at the last one accepted.
    if (!zustandAntwort)
        return zustandAntwort;
    zustand = dcb; // a block without a rate sets the flow control only
    return {};
}

PortErgebnis FakeSeriell::SetupComm(int handle, int eingang, int ausgang) {
    vielleichtWerfen("SetupComm");
    notiere(QStringLiteral("puffer %1 %2").arg(eingang).arg(ausgang));
    return handle >= 0 && handle == offen ? PortErgebnis{} : unbekannt();
}

PortErgebnis FakeSeriell::EscapeCommFunction(int handle, int funktion) {
    vielleichtWerfen("EscapeCommFunction");
    static const char* namen[] = {"?", "XOFF", "XON", "RTS an", "RTS aus", "DTR an", "DTR aus"};
    // The range check keeps an unknown funktion from reading outside the table; it is noted as
    // "?".
    notiere(QString::fromLatin1(funktion >= 0 && funktion <= 6 ? namen[funktion] : "?"));
    if (handle < 0 || handle != offen)
        return unbekannt();
    if (funktion == SETDTR)
        dtr = true;
    else if (funktion == CLRDTR)
        dtr = false;
    else if (funktion == SETXOFF)
        angehalten = true;
    return {};
}

PortErgebnis FakeSeriell::verbindungPruefen(int handle) {
    ++pruefungen;
    if (handle != offen)
        return unbekannt();
    // Reports a loss without closing anything: the handle stays open until _lclose, and a new open
    // before that is answered as busy.
    return verloren.isEmpty() ? PortErgebnis{} : PortErgebnis::Fehlschlag(EIO, verloren);
}

} // namespace ostra::test
