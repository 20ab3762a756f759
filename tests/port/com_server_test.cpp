// COM ports on a server: the link that names it, whose link counts, and the COM functions
// over the network port.
#include "port/com_funktionen.h"
#include "support/benutzer.h"
#include "support/doubles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace ostra {
namespace {

// Records the calls; the open answers as told.
struct FakeNetzPort : INetzPort {
    QStringList aufrufe;
    // By default the connection is still being set up when the open returns; a test that needs an
    // open handle assigns {} here.
    PortErgebnis verbindenAntwort =
        PortErgebnis::Fehlschlag(EINPROGRESS, QStringLiteral("Verbindung wird aufgebaut: h:1"));
    PortErgebnis pruefAntwort;
    QString verbunden; // the server the handle 9 stands for
    PortErgebnis verbinden(const Netzziel& ziel, int& handle) override {
        aufrufe << QStringLiteral("verbinden ") + QString::fromLatin1(ziel.text());
        // Only a successful connect gives handle 9 and stores the server's name, so geraetName has
        // nothing to tell after a failed or pending one.
        handle = verbindenAntwort ? 9 : -1;
        if (verbindenAntwort)
            verbunden = QString::fromLatin1(ziel.text());
        return verbindenAntwort;
    }
    QString geraetName(int handle) const override { return handle == 9 ? verbunden : QString(); }
    void abbrechen() override { aufrufe << QStringLiteral("abbrechen"); }
    int meldeDeskriptor() const override { return -1; }
    void quittieren() override {}
    QString bericht(int) const override { return QStringLiteral("RFC 2217 ausgehandelt"); }
    QString hinweis(int) const override { return {}; }
    // A server is reached through verbinden. An open by path fails and leaves an entry, which
    // would break the exact call lists below.
    PortErgebnis oeffnen(const Pfad&, int& handle) override {
        handle = -1;
        aufrufe << QStringLiteral("oeffnen");
        return PortErgebnis::Fehlschlag(ENODEV, {});
    }
    PortErgebnis einstellen(int, const std::optional<DCB>& dcb) override {
        aufrufe << (dcb ? QStringLiteral("einstellen %1").arg(dcb->BaudRate) : QStringLiteral("pruefen"));
        return {};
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
        aufrufe << QStringLiteral("schreiben %1 in %2").arg(daten.size()).arg(frist);
        return {static_cast<int>(daten.size()), {}};
    }
    PortErgebnis schliessen(int) override {
        aufrufe << QStringLiteral("schliessen");
        return {};
    }
    // Leaves no entry in aufrufe, so checks of the connection don't show up in the expected call
    // lists.
    PortErgebnis pruefen(int, const Pfad&) override { return pruefAntwort; }
};

// A local port that must not be asked.
struct KeinPort : IPort {
    // Counts the calls of every method; the tests require it to stay 0 when the link names a
    // server.
    int aufrufe = 0;
    PortErgebnis oeffnen(const Pfad&, int& handle) override {
        ++aufrufe;
        handle = -1;
        return PortErgebnis::Fehlschlag(ENOENT, QStringLiteral("lokal"));
    }
    // The raised count is itself the first value of the answer, so even the first call returns 1
    // instead of 0.
    PortErgebnis einstellen(int, const std::optional<DCB>&) override { return {++aufrufe, {}}; }
    PortErgebnis dtr(int, bool) override { return {++aufrufe, {}}; }
    PortErgebnis anhalten(int, bool) override { return {++aufrufe, {}}; }
    Geschrieben schreiben(int, const QByteArray&, int64_t) override { return {++aufrufe, {}}; }
    PortErgebnis schliessen(int) override { return {++aufrufe, {}}; }
    PortErgebnis pruefen(int, const Pfad&) override { return {++aufrufe, {}}; }
};

// A program directory of its own for each test, with the dosdevices folder in which the COM links
// are looked up; QTemporaryDir removes it at the end.
struct Installation {
    QTemporaryDir basis;
    Installation() { QDir(basis.path()).mkpath(QStringLiteral("dosdevices")); }
    Pfad programm() const { return pfadAus(basis.path()); }
    Pfad link(int n) const { return programm() / ("dosdevices/com" + QByteArray::number(n)); }
    void verweisen(int n, const QByteArray& ziel) const {
        ::unlink(link(n).c_str());
        // symlink stores the target byte for byte and does not ask whether it exists, so a server
        // address can stand there. It fails if the name is taken, hence the unlink before it. A
        // failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(::symlink(ziel.constData(), link(n).c_str()), 0);
    }
};

TEST(ComServer, ALinkNamingAServerIsReadBeforeAnyDeviceRule) {
    Installation i;
    struct Fall {
        QByteArray ziel;
        bool server;
        const char* erwartet; // the server, or a piece of the reason
        int fehler;
    };
    // The scheme may be written in capitals and comes back in small letters. A missing port or an
    // unknown scheme such as telnet still counts as a server, but a malformed one. Without the
    // "//", as in rfc2217:/dev/ttyUSB0, the target is an ordinary path.
    const Fall faelle[] = {
        {"rfc2217://tk-server:2000", true, "rfc2217://tk-server:2000", 0},
        {"tcp://[::1]:4001", true, "tcp://[::1]:4001", 0},
        {"RFC2217://10.0.0.7:950", true, "rfc2217://10.0.0.7:950", 0},
        {"rfc2217://tk-server", true, "kein Server in der Form", EINVAL},
        {"telnet://tk-server:23", true, "kein Server in der Form", EINVAL},
        {"/dev/ttyUSB0", false, "", 0},
        {"rfc2217:/dev/ttyUSB0", false, "", 0},
    };
    for (const Fall& f : faelle) {
        // The same link is pointed elsewhere in each round, so every result must come from reading
        // the link anew.
        i.verweisen(1, f.ziel);
        const ComServer s = comServer(i.link(1));
        EXPECT_EQ(s.server, f.server) << f.ziel.toStdString();
        EXPECT_EQ(s.fehler.fehler, f.fehler) << f.ziel.toStdString();
        // A valid server must give a target, a malformed one a reason and no target; for a plain
        // path, the two checks above are enough.
        if (f.server && f.fehler == 0) {
            ASSERT_TRUE(s.ziel) << f.ziel.toStdString();
            EXPECT_EQ(s.ziel->text(), QByteArray(f.erwartet));
        } else if (f.server) {
            EXPECT_FALSE(s.ziel);
            EXPECT_TRUE(s.fehler.text.contains(QString::fromUtf8(f.erwartet))) << s.fehler.text.toStdString();
        }
    }
    EXPECT_FALSE(comServer(i.link(2)).server); // no entry
}

TEST(ComServer, AServerLinkOfAnotherUserIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's link; run the tests as root to see it";
    Installation i;
    i.verweisen(1, "rfc2217://host-of-their-choice:2000");
    const uid_t fremd = test::fremdeKennung(2);
    // lchown changes the owner of the link itself; chown would follow it to a target that does not
    // exist.
    ASSERT_EQ(::lchown(i.link(1).c_str(), fremd, fremd), 0);
    const ComServer s = comServer(i.link(1));
    // The link still counts as naming a server although it is refused. That keeps _lopen from
    // treating com1 as a local device.
    EXPECT_TRUE(s.server);
    EXPECT_FALSE(s.ziel);
    EXPECT_EQ(s.fehler.fehler, EACCES);
    EXPECT_TRUE(s.fehler.text.contains(QStringLiteral("ihm wird nicht gefolgt")))
        << s.fehler.text.toStdString();
    EXPECT_TRUE(s.fehler.text.contains(QString::number(fremd))) << s.fehler.text.toStdString();

    // Neither port is asked, and nothing falls back to /dev/ttyS0.
    KeinPort lokal;
    FakeNetzPort netz;
    ComFunktionen com(lokal, [&] { return i.programm(); });
    com.netzPortSetzen(&netz);
    const Geoeffnet g = com._lopen(QStringLiteral("com1"), 2);
    EXPECT_EQ(g.handle, -1);
    EXPECT_EQ(g.ergebnis.fehler, EACCES);
    // _lopen passes on the reason comServer gave, word for word, so the user learns whose link it
    // is.
    EXPECT_EQ(g.ergebnis.text, s.fehler.text);
    EXPECT_EQ(lokal.aufrufe, 0);
    EXPECT_TRUE(netz.aufrufe.isEmpty());
    // A link of root's counts, for any user's module.
    ASSERT_EQ(::lchown(i.link(1).c_str(), 0, 0), 0);
    // QTemporaryDir creates its directory for the owner alone; without search permission the other
    // user could not reach the link at all.
    ASSERT_EQ(::chmod(i.programm().c_str(), 0755), 0);
    EXPECT_TRUE(test::alsBenutzer(fremd, [&] { return comServer(i.link(1)).ziel.has_value(); }));
}

TEST(ComServer, TheComFunctionsGoThroughTheNetworkPortAndTheOpenNeverWaits) {
    Installation i;
    i.verweisen(1, "rfc2217://tk-server:2000");
    KeinPort lokal;
    FakeNetzPort netz;
    ComFunktionen com(lokal, [&] { return i.programm(); });
    com.netzPortSetzen(&netz);

    // The handle is -1 although nothing went wrong yet: EINPROGRESS tells the caller to open again
    // later.
    const Geoeffnet aufbau = com._lopen(QStringLiteral("COM1"), 2);
    EXPECT_EQ(aufbau.handle, -1);
    EXPECT_EQ(aufbau.ergebnis.fehler, EINPROGRESS);
    EXPECT_EQ(aufbau.ergebnis.text, QStringLiteral("Verbindung wird aufgebaut: h:1"));

    // An empty answer means success, so the same open repeated now yields the handle.
    netz.verbindenAntwort = {};
    const int h = com._lopen(QStringLiteral("COM1"), 2).handle;
    ASSERT_EQ(h, 9);
    EXPECT_EQ(com.oeffnungsBericht(h), QStringLiteral("RFC 2217 ausgehandelt"));
    COMMTIMEOUTS zeiten;
    // With these values the single byte written below gets 10 * 1 + 10 = 20, the "schreiben 1 in
    // 20" of the list.
    zeiten.WriteTotalTimeoutMultiplier = 10;
    zeiten.WriteTotalTimeoutConstant = 10;
    EXPECT_TRUE(com.SetCommTimeouts(h, zeiten).gut());
    DCB dcb;
    dcb.BaudRate = 19200;
    EXPECT_TRUE(com.SetCommState(h, dcb).gut());
    EXPECT_TRUE(com.EscapeCommFunction(h, SETDTR).gut());
    EXPECT_EQ(com._lwrite(h, "\x06", 1).anzahl, 1);
    EXPECT_TRUE(com.EscapeCommFunction(h, CLRDTR).gut());
    EXPECT_TRUE(com.EscapeCommFunction(h, SETXOFF).gut());
    EXPECT_TRUE(com.verbindungPruefen(h).gut());
    EXPECT_EQ(com.geraetName(h), QStringLiteral("rfc2217://tk-server:2000"));
    EXPECT_TRUE(com._lclose(h).gut());
    com.aufbauAbbrechen();
    // The order is checked too. Both opens appear, the pending one and the successful one, and
    // "pruefen" is the probe made by SetCommTimeouts.
    EXPECT_EQ(netz.aufrufe, (QStringList{QStringLiteral("verbinden rfc2217://tk-server:2000"),
                                         QStringLiteral("verbinden rfc2217://tk-server:2000"),
                                         QStringLiteral("pruefen"), QStringLiteral("einstellen 19200"),
                                         QStringLiteral("dtr 1"), QStringLiteral("schreiben 1 in 20"),
                                         QStringLiteral("dtr 0"), QStringLiteral("anhalten 1"),
                                         QStringLiteral("schliessen"), QStringLiteral("abbrechen")}));
    EXPECT_EQ(lokal.aufrufe, 0);
    // The description names the port in capitals however it was asked for, then the link, then the
    // server.
    EXPECT_EQ(com.geraetBeschreiben(QStringLiteral("com1")),
              QStringLiteral("COM1 → ") + i.link(1).anzeige() +
                  QStringLiteral(" → rfc2217://tk-server:2000"));

    // Without a network port a server cannot be reached; a malformed target is told as such.
    ComFunktionen ohne(lokal, [&] { return i.programm(); });
    // The link is still well formed here, so ENOSYS can only come from the network port that was
    // not set.
    EXPECT_EQ(ohne._lopen(QStringLiteral("com1"), 2).ergebnis.fehler, ENOSYS);
    // The blank in the host name makes the target malformed; both the open and the description
    // must say so.
    i.verweisen(1, "rfc2217://tk server:2000");
    const Geoeffnet falsch = com._lopen(QStringLiteral("com1"), 2);
    EXPECT_EQ(falsch.ergebnis.fehler, EINVAL);
    EXPECT_TRUE(falsch.ergebnis.text.contains(QStringLiteral("kein Server")))
        << falsch.ergebnis.text.toStdString();
    EXPECT_TRUE(com.geraetBeschreiben(QStringLiteral("com1")).contains(QStringLiteral("kein Server")));
    // Both ComFunktionen objects share this local port, so the count covers the failed opens of
    // each.
    EXPECT_EQ(lokal.aufrufe, 0);
}

TEST(ComServer, TheWatchSeesALossAndALinkPointedElsewhere) {
    Installation i;
    i.verweisen(1, "tcp://tk-server:4001");
    KeinPort lokal;
    FakeNetzPort netz;
    // Connects at once, since this test is about what happens after the open.
    netz.verbindenAntwort = {};
    ComFunktionen com(lokal, [&] { return i.programm(); });
    com.netzPortSetzen(&netz);
    const int h = com._lopen(QStringLiteral("com1"), 2).handle;
    ASSERT_EQ(h, 9);
    EXPECT_TRUE(com.verbindungPruefen(h).gut());
    // Only the port number changes, and the fake connection still reports itself healthy, so the
    // failure comes from comparing the link with the server opened.
    i.verweisen(1, "tcp://tk-server:4002");
    const PortErgebnis anders = com.verbindungPruefen(h);
    EXPECT_EQ(anders.fehler, ENODEV);
    EXPECT_TRUE(anders.text.contains(QStringLiteral("führt jetzt nicht mehr zu tk-server:4001")))
        << anders.text.toStdString();
    // A link that now leads to a local device also counts as pointing elsewhere.
    i.verweisen(1, "/dev/ttyS0");
    EXPECT_FALSE(com.verbindungPruefen(h).gut());
    // Pointing the link back makes the check pass again: a failed check does not give up the
    // handle.
    i.verweisen(1, "tcp://tk-server:4001");
    EXPECT_TRUE(com.verbindungPruefen(h).gut());
    // Now the link is right and the connection is lost; the network port's own text must come
    // through unchanged.
    netz.pruefAntwort =
        PortErgebnis::Fehlschlag(ENOTCONN, QStringLiteral("tk-server:4001: Verbindung vom Server beendet"));
    EXPECT_EQ(com.verbindungPruefen(h).text, QStringLiteral("tk-server:4001: Verbindung vom Server beendet"));
}

} // namespace
} // namespace ostra
