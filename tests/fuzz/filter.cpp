// DatenInOut mode 1 over filter files of any bytes.
//
// The input is cut into up to twenty parts, filter01.dat to filter20.dat; an empty part is
// a missing file. The files are served from memory, so the fuzzer spends its time in the
// line reading, not in the kernel. What must hold: the list holds, in order, of every line
// (ended by CR LF, LF or CR; the last one needs no end) that contains a "|" the text from
// its first "|" on, decoded as Windows-1252; the count and the panel say how many; nothing
// is reported.
//
// Input: <filter01.dat> 0x1F <filter02.dat> 0x1F ... <filter20.dat, the rest>
#include "foundation/ansi.h"
#include "teile.h"
#include "window/aufbau.h"

#include <QApplication>
#include <QLabel>

#include <map>

using namespace ostra;

namespace {

class Speicherdateien : public IDateisystem {
public:
    std::map<Pfad, QByteArray> dateien;
    bool existiert(const Pfad& pfad) override { return dateien.count(pfad) == 1; }
    bool verzeichnisExistiert(const Pfad&) override { return true; }
    bool loeschen(const Pfad& pfad) override { return dateien.erase(pfad) == 1; }
    std::optional<QByteArray> lesen(const Pfad& pfad) override {
        const auto it = dateien.find(pfad);
        return it == dateien.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    bool ersetzen(const Pfad&, const QByteArray&) override { return false; }
    bool anhaengen(const Pfad&, const QByteArray&) override { return false; }
};

QApplication* anwendung = nullptr;
test::AufbauModul* modul = nullptr;
Speicherdateien* speicher = nullptr;

// The lines of a file, split the plain way: every CR LF pair, lone CR and lone LF ends one.
QStringList erwartet(const QByteArray& inhalt) {
    QStringList e;
    QByteArray zeile;
    const auto fertig = [&] {
        const qsizetype strich = zeile.indexOf('|');
        if (strich >= 0)
            e.append(ausAnsi(zeile.mid(strich)));
        zeile.clear();
    };
    for (qsizetype i = 0; i < inhalt.size(); ++i) {
        const char c = inhalt[i];
        if (c == '\r' || c == '\n') {
            fertig();
            if (c == '\r' && i + 1 < inhalt.size() && inhalt[i + 1] == '\n')
                ++i;
        } else {
            zeile.append(c);
        }
    }
    if (!zeile.isEmpty())
        fertig();
    return e;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    anwendung = new QApplication(*argc, *argv);
    modul = new test::AufbauModul;
    modul->bauen();
    speicher = new Speicherdateien;
    modul->m.d.dateien = speicher;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const auto t = fuzz::teile(daten, groesse, 20);
    Modul& m = modul->m;
    speicher->dateien.clear();
    QStringList soll;
    for (int i = 0; i < 20; ++i) {
        if (t[i].isEmpty())
            continue;
        speicher
            ->dateien[m.s.KundenPfad /
                      QStringLiteral("firmen/filter%1.dat").arg(i + 1, 2, 10, QLatin1Char('0')).toUtf8()] =
            t[i];
        soll += erwartet(t[i]);
    }
    modul->fenster.frm1->frm1_List1_Eintraege.leeren();
    m.l.FilterAnzahl = 0;
    modul->oberflaeche.meldungen.clear();

    DatenInOut(m, 1, 0, QString(), QString());

    FUZZ_PRUEFEN(modul->oberflaeche.meldungen.empty(), QStringLiteral("a failure was reported"));
    const QStringList ist = modul->fenster.frm1->frm1_List1_Eintraege.eintraege();
    if (ist != soll) {
        QString unterschied = QStringLiteral("%1 entries, expected %2").arg(ist.size()).arg(soll.size());
        for (qsizetype i = 0; i < std::min(ist.size(), soll.size()); ++i)
            if (ist[i] != soll[i]) {
                unterschied += QStringLiteral("; first difference at %1: %2 vs %3")
                                   .arg(i)
                                   .arg(fuzz::sichtbar(ist[i]), fuzz::sichtbar(soll[i]));
                break;
            }
        fuzz::verletzt("entries", unterschied);
    }
    FUZZ_PRUEFEN(m.l.FilterAnzahl == soll.size(), QString::number(m.l.FilterAnzahl));
    FUZZ_PRUEFEN(modul->fenster.frm1->panel(2)->text() ==
                     QStringLiteral("Filter: ") + QString::number(soll.size()),
                 modul->fenster.frm1->panel(2)->text());
    return 0;
}
