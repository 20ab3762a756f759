// The nine Windows-named functions over an honest port: COMn is resolved here, the write
// deadline is kept here, and a device that is no serial line becomes failure 15 here.
#include "port/com_funktionen.h"
#include "support/doubles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace ostra {
namespace {

// Records what it was asked and answers as told.
struct FakePort : IPort {
    QStringList aufrufe;
    PortErgebnis oeffnenAntwort;
    PortErgebnis einstellenAntwort;
    // Starts at -1, which none of the deadlines expected below equals, so a check fails if no
    // write reached the port.
    int64_t letzteFrist = -1;
    PortErgebnis oeffnen(const Pfad& pfad, int& handle) override {
        aufrufe << QStringLiteral("oeffnen ") + pfad.anzeige();
        // A default PortErgebnis counts as success, so a test that sets no answer gets handle 5; a
        // failed open hands out -1.
        handle = oeffnenAntwort ? 5 : -1;
        return oeffnenAntwort;
    }
    PortErgebnis einstellen(int, const std::optional<DCB>& dcb) override {
        // A call without a DCB only probes the device, so it is logged under another name than a
        // real change of settings.
        aufrufe << (dcb ? QStringLiteral("einstellen %1").arg(dcb->BaudRate) : QStringLiteral("pruefen"));
        return einstellenAntwort;
    }
    PortErgebnis dtr(int, bool an) override {
        aufrufe << QStringLiteral("dtr %1").arg(an);
        return {};
    }
    PortErgebnis anhalten(int, bool an) override {
        aufrufe << QStringLiteral("anhalten %1").arg(an);
        return {};
    }
    Geschrieben schreiben(int, const QByteArray& daten, int64_t frist) override {
        letzteFrist = frist;
        if (!schreibAntwort)
            return {0, schreibAntwort};
        return {static_cast<int>(daten.size()), {}};
    }
    PortErgebnis schliessen(int) override {
        aufrufe << QStringLiteral("schliessen");
        return {};
    }
    PortErgebnis schreibAntwort;
    PortErgebnis pruefAntwort;
    Pfad geprueftAn;
    PortErgebnis pruefen(int, const Pfad& pfad) override {
        geprueftAn = pfad;
        return pruefAntwort;
    }
};

TEST(ComFunktionen, NamesBecomePathsHereAndOnlyValidNamesReachThePort) {
    QTemporaryDir basis;
    QDir(basis.path()).mkpath(QStringLiteral("dosdevices"));
    // The target need not be a serial line: FakePort opens nothing, and only the resolved path is
    // compared.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), basis.path() + QStringLiteral("/dosdevices/com3")));
    FakePort port;
    ComFunktionen com(port, [&] { return pfadAus(basis.path() + QStringLiteral("/")); });

    // COM3 is found through its lower-case link com3. com4 has no link and falls back to the
    // device numbered one lower, /dev/ttyS3.
    EXPECT_GE(com._lopen(QStringLiteral("COM3"), 2).handle, 0);
    EXPECT_GE(com._lopen(QStringLiteral("com4"), 2).handle, 0);
    EXPECT_EQ(com._lopen(QStringLiteral("com0"), 2).handle, -1);
    const Geoeffnet falsch = com._lopen(QStringLiteral("../com1"), 2);
    EXPECT_EQ(falsch.handle, -1);
    EXPECT_EQ(falsch.ergebnis.fehler, ENOENT);
    EXPECT_TRUE(falsch.ergebnis.text.contains(QStringLiteral("com1 bis com255")));
    // Exactly two opens are logged, so com0 and ../com1 were turned away before the port was
    // asked.
    EXPECT_EQ(port.aufrufe,
              (QStringList{QStringLiteral("oeffnen ") + basis.path() + QStringLiteral("/dosdevices/com3"),
                           QStringLiteral("oeffnen /dev/ttyS3")}));
}

TEST(ComFunktionen, TheSystemsReasonForAFailedOpenIsKept) {
    FakePort port;
    port.oeffnenAntwort =
        PortErgebnis::Fehlschlag(EBUSY, QStringLiteral("/dev/ttyS0: belegt von PID 1 (init)"));
    ComFunktionen com(port, [] { return Pfad(); });
    const Geoeffnet offen = com._lopen(QStringLiteral("com1"), 2);
    EXPECT_EQ(offen.handle, -1);
    EXPECT_EQ(offen.ergebnis.fehler, EBUSY);
    EXPECT_EQ(offen.ergebnis.text, QStringLiteral("/dev/ttyS0: belegt von PID 1 (init)"));
    // 5 is the handle FakePort gives on success. This open failed, so the number stays unknown and
    // is answered with EBADF.
    EXPECT_EQ(com.SetupComm(5, 1024, 256).fehler, EBADF) << "a handle that never opened";
}

TEST(ComFunktionen, ADeviceThatIsNoSerialLineSaysSoAtTheFirstConfiguration) {
    FakePort port;
    port.einstellenAntwort =
        PortErgebnis::Fehlschlag(ENOTTY, QStringLiteral("x ist keine serielle Schnittstelle"));
    ComFunktionen com(port, [] { return Pfad(); });
    const int h = com._lopen(QStringLiteral("com1"), 2).handle;
    // The open succeeded, and the failure comes from the probe SetCommTimeouts makes through
    // einstellen; its code and text must arrive unchanged.
    const PortErgebnis zeiten = com.SetCommTimeouts(h, COMMTIMEOUTS{});
    EXPECT_EQ(zeiten.fehler, ENOTTY);
    EXPECT_EQ(zeiten.text, QStringLiteral("x ist keine serielle Schnittstelle"));

    port.einstellenAntwort = PortErgebnis::Fehlschlag(EINVAL, QStringLiteral("x: Invalid argument"));
    EXPECT_EQ(com.SetCommState(h, DCB{}).fehler, EINVAL);
}

TEST(ComFunktionen, WritesGetTheDeadlineOfSetCommTimeouts) {
    FakePort port;
    ComFunktionen com(port, [] { return Pfad(); });
    const int h = com._lopen(QStringLiteral("com1"), 2).handle;
    const QByteArray zeile("ATZ\r\n");
    // All five bytes of the line go out, so the default deadline is 10 * 5 + 10 = 60 ms.
    EXPECT_EQ(com._lwrite(h, zeile, 5).anzahl, 5);
    EXPECT_EQ(port.letzteFrist, 10 * 5 + 10) << "without SetCommTimeouts: 10 ms per byte and 10 ms";
    COMMTIMEOUTS z;
    z.WriteTotalTimeoutMultiplier = 2;
    z.WriteTotalTimeoutConstant = 100;
    ASSERT_TRUE(com.SetCommTimeouts(h, z));
    // Only the first 3 of the 5 bytes are to be sent, and the deadline follows that length: 2 * 3
    // + 100 = 106.
    const Geschrieben g = com.WriteFile(h, zeile, 3);
    EXPECT_TRUE(g.ergebnis.gut());
    EXPECT_EQ(g.anzahl, 3);
    EXPECT_EQ(port.letzteFrist, 2 * 3 + 100);
    // Under Windows, zero in both write fields means no time limit; here it brings back the
    // default of 60 ms for five bytes.
    ASSERT_TRUE(com.SetCommTimeouts(h, COMMTIMEOUTS{}));
    com._lwrite(h, zeile, 5);
    EXPECT_EQ(port.letzteFrist, 10 * 5 + 10) << "no endless wait";
    EXPECT_EQ(com._lwrite(h, zeile, -1).ergebnis.fehler, EINVAL);
}

TEST(ComFunktionen, EscapeFunctionsAreDtrAndHold) {
    FakePort port;
    ComFunktionen com(port, [] { return Pfad(); });
    const int h = com._lopen(QStringLiteral("com1"), 2).handle;
    for (const int f : {SETDTR, CLRDTR, SETXOFF, SETXON})
        EXPECT_TRUE(com.EscapeCommFunction(h, f)) << f;
    EXPECT_FALSE(com.EscapeCommFunction(h, 3)) << "RTS is not driven";
    // mid(1) skips the entry of the open. Four entries for five calls show that the refused
    // function 3 did not reach the port.
    EXPECT_EQ(port.aufrufe.mid(1), (QStringList{"dtr 1", "dtr 0", "anhalten 1", "anhalten 0"}));
    EXPECT_TRUE(com._lclose(h).gut());
    // The first close forgets the handle, so a second close and any later escape function fail.
    EXPECT_EQ(com._lclose(h).fehler, EBADF);
    EXPECT_FALSE(com.EscapeCommFunction(h, SETDTR));
}

} // namespace
} // namespace ostra
