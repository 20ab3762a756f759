// The link when the telephone system misbehaves: the module with its real port backend and
// real clock on pseudo-terminals, the windows on the offscreen platform. What these show:
// the module never hangs, the window goes on, and no byte that it reports as written, and
// no command it keeps waiting, is lost.
#include "port/port_linux.h"
#include "startup/uhr_linux.h"
#include "support/testmodul.h"
#include "window/fenster.h"
#include "window/frm1.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>

namespace ostra {
namespace {

using test::TestModul;

// A telephone system at the far end of a pseudo-terminal. It keeps a slave descriptor of its
// own, so that the module's closes lose nothing to a hang-up. dosdevices/com1 points at it
// the way a customer's points at an adapter, through a name of the adapter's own
// (dosdevices/com1 -> geraete/adapter -> /dev/pts/N, like /dev/serial/by-id): when the device
// goes, that name goes with it, and the pty's number, which the system hands to the next
// pseudo-terminal that anyone opens, is never reached through the old link.
class Anlage {
public:
    explicit Anlage(const QString& basis) : adapter_(basis + QStringLiteral("/geraete/adapter")) {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        QDir().mkpath(basis + QStringLiteral("/dosdevices"));
        QDir().mkpath(basis + QStringLiteral("/geraete"));
        QFile::remove(adapter_);
        if (symlink(name, QFile::encodeName(adapter_).constData()) != 0)
            return;
        const QString verweis = basis + QStringLiteral("/dosdevices/com1");
        QFile::remove(verweis);
        if (symlink(QFile::encodeName(adapter_).constData(), QFile::encodeName(verweis).constData()) != 0)
            return;
        bereit_ = true;
    }
    ~Anlage() { verschwinden(); }
    bool bereit() const { return bereit_; }

    // The device goes away as an unplugged adapter does: its node and its name are gone, the
    // link dangles.
    void verschwinden() {
        if (master_ < 0)
            return;
        QFile::remove(adapter_);
        ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
        master_ = slave_ = -1;
    }
    void senden(char byte) {
        ASSERT_EQ(::write(master_, &byte, 1), 1);
        poll(nullptr, 0, 100); // the line discipline takes it in asynchronously
    }
    // Everything that has arrived, until the line has been quiet for `ruheMs`.
    QByteArray angekommen(int ruheMs = 100) {
        QByteArray alles;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, ruheMs) <= 0 || (p.revents & POLLIN) == 0)
                return alles;
            char puffer[4096];
            const ssize_t n = ::read(master_, puffer, sizeof puffer);
            if (n <= 0)
                return alles;
            alles.append(puffer, n);
        }
    }

private:
    QString adapter_;
    int master_ = -1;
    int slave_ = -1;
    bool bereit_ = false;
};

struct Stoerung : ::testing::Test {
    TestModul t;
    Modul& m = t.m;
    LinuxSeriell seriell{[this] { return m.s.BasisPfad; }};
    LinuxUhr uhr;

    void SetUp() override {
        m.d.seriell = &seriell;
        m.d.uhr = &uhr;
        m.l.Version = ProgrammVersion();
        m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
        m.s.Endzeichen = 3;
        m.s.AutomReset = true;
        m.s.MonatsDatei = QStringLiteral("2026-07.geb");
    }
    QString status() const { return t.ansicht.status; }
    bool zeitgeberLaufen() const {
        return t.ansicht.an(Takt::TaeglicherReset) && t.ansicht.an(Takt::Empfangsabfrage);
    }
    void befehlWarten(const QString& befehl) {
        INI_ReadWrite(m, 2, QStringLiteral("BEFEHLE"), QStringLiteral("Senden"), befehl,
                      QStringLiteral("ostra_empf"));
    }
    QString wartenderBefehl() { return WartenderBefehl(m); }
    void sitzungFragt() {
        bool abbrechen = false;
        frm1_QueryEndSession(m, abbrechen);
    }
    // The Reset button, and how long it took.
    qint64 reset() {
        QElapsedTimer uhr;
        uhr.start();
        frm1_cmd4_Click(m);
        return uhr.elapsed();
    }
};

// The Reset's own waits; a Reset that costs much more than these has hung on the device.
constexpr qint64 ResetWarten = 275 + 275 + 824;
constexpr qint64 Spielraum = 1500;

TEST_F(Stoerung, VanishedDeviceWritesNothingTheResetFailsAndALaterResetOpensItAgain) {
    auto anlage = std::make_unique<Anlage>(qtPfad(m.s.BasisPfad));
    ASSERT_TRUE(anlage->bereit());
    Schnittstelle(m, 1);
    ASSERT_EQ(status(), QStringLiteral("COM1 aktiv..."));
    EXPECT_EQ(anlage->angekommen(), QByteArray("\x06", 1));
    befehlWarten(QStringLiteral("|ATZ|"));

    anlage->verschwinden();
    int geschrieben = -1;
    EXPECT_TRUE(BefelSenden(m, QStringLiteral("|ATD|"), &geschrieben));
    EXPECT_EQ(geschrieben, 0);
    frm1_cmd3_Click(m);
    EXPECT_EQ(status(), QStringLiteral("COM1 ACK nicht gesendet!"));
    sitzungFragt();
    EXPECT_EQ(wartenderBefehl(), QStringLiteral("|ATZ|")) << "a command that did not go out stays waiting";
    // The window goes on as it was: the link still counts as open until someone resets it.
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_TRUE(zeitgeberLaufen());

    const qint64 dauer = reset();
    EXPECT_LT(dauer, ResetWarten + Spielraum);
    EXPECT_EQ(status(), QStringLiteral("COM1 Fehler..."));
    EXPECT_FALSE(t.ansicht.grund.isEmpty()) << "the reason is there for a person to read";
    EXPECT_FALSE(m.leitung->PortOffen());
    EXPECT_EQ(m.leitung->PortHandle(), -1);
    EXPECT_FALSE(t.ansicht.an(Takt::Empfangsabfrage));
    EXPECT_FALSE(t.ansicht.ackFrei);
    EXPECT_TRUE(t.oberflaeche.meldungen.empty()) << "a missing device is no program error";
    EXPECT_TRUE(BefelSenden(m, QStringLiteral("|ATD|"), &geschrieben));
    EXPECT_EQ(geschrieben, 0);

    // The adapter is plugged in again (a new device behind the same name).
    anlage.reset();
    anlage = std::make_unique<Anlage>(qtPfad(m.s.BasisPfad));
    ASSERT_TRUE(anlage->bereit());
    reset();
    EXPECT_EQ(status(), QStringLiteral("COM1 aktiv..."));
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_TRUE(zeitgeberLaufen());
    EXPECT_EQ(anlage->angekommen(), QByteArray("\x06", 1)) << "exactly one ACK, nothing stale";
    sitzungFragt();
    EXPECT_EQ(anlage->angekommen(), QByteArray("ATZ\r\n")) << "the waiting command is delivered now";
    EXPECT_EQ(wartenderBefehl(), QString());
}

TEST_F(Stoerung, CommandHeldByXoffReturnsByItsDeadlineAndTheTimersKeepTicking) {
    Anlage anlage(qtPfad(m.s.BasisPfad));
    ASSERT_TRUE(anlage.bereit());
    // The real windows, for the receive-poll timer that has to tick on.
    Fenster fenster(m);
    m.ansicht = &fenster;
    Formular_Aufbau(fenster, 0);
    Schnittstelle(m, 1);
    ASSERT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(anlage.angekommen(), QByteArray("\x06", 1));

    int takte = 0;
    const auto takt = fenster.frm1->frm1_Timer2.beiTakt;
    fenster.frm1->frm1_Timer2.beiTakt = [&] {
        ++takte;
        takt();
    };
    // The event loop runs `ms`; meanwhile a click handler sends `befehl` after 100 ms.
    const auto laufen = [&](int ms, const QString& befehl, int& geschrieben, qint64& dauer) {
        QEventLoop schleife;
        QTimer::singleShot(100, [&] {
            QElapsedTimer u;
            u.start();
            BefelSenden(m, befehl, &geschrieben);
            dauer = u.elapsed();
        });
        QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
        schleife.exec();
    };

    anlage.senden(0x13);
    const QString lang = QStringLiteral("|") + QString(98, u'Z') + QStringLiteral("|");
    const qint64 frist = 10 * 100 + 10; // 98 characters and CR LF
    int geschrieben = -1;
    qint64 dauer = -1;
    laufen(3500, lang, geschrieben, dauer);
    std::printf("command of 100 bytes held by XOFF: returned after %lld ms (deadline %lld ms), %d written; "
                "%d receive-poll ticks in 3.5 s\n",
                static_cast<long long>(dauer), static_cast<long long>(frist), geschrieben, takte);
    EXPECT_GE(dauer, frist - 20);
    EXPECT_LT(dauer, frist + Spielraum);
    EXPECT_LT(geschrieben, 100);
    EXPECT_GE(takte, 2) << "the receive-poll timer ticked on around the held call";
    EXPECT_TRUE((fenster.frm1->frm1_Timer1.isEnabled() && fenster.frm1->frm1_Timer2.isEnabled()));
    EXPECT_TRUE(m.leitung->PortOffen());
    EXPECT_EQ(fenster.frm1->panel(4)->text(), QStringLiteral("Sende (98): ") + QString(98, u'Z'));

    QElapsedTimer u;
    u.start();
    frm1_cmd3_Click(m);
    EXPECT_LT(u.elapsed(), 20 + Spielraum);
    EXPECT_EQ(fenster.frm1->ui.frm1_Text20->text(), QStringLiteral("COM1 ACK nicht gesendet!"));

    // XON: the line takes the next command whole; of the held one exactly what was counted
    // arrived, nothing more.
    anlage.senden(0x11);
    const QByteArray angekommenVorher = anlage.angekommen();
    EXPECT_EQ(angekommenVorher, QByteArray(qMax(geschrieben, 0), 'Z'));
    laufen(300, QStringLiteral("|ATZ|"), geschrieben, dauer);
    EXPECT_EQ(geschrieben, 5);
    EXPECT_EQ(anlage.angekommen(), QByteArray("ATZ\r\n"));
}

TEST_F(Stoerung, ResetWhileTheTelephoneSystemHoldsXoffEndsInTime) {
    Anlage anlage(qtPfad(m.s.BasisPfad));
    ASSERT_TRUE(anlage.bereit());
    Schnittstelle(m, 1);
    EXPECT_EQ(anlage.angekommen(), QByteArray("\x06", 1));
    anlage.senden(0x13);
    EXPECT_LT(reset(), ResetWarten + Spielraum);
    EXPECT_EQ(status(), QStringLiteral("COM1 aktiv..."));
    EXPECT_TRUE(zeitgeberLaufen());
}

} // namespace
} // namespace ostra
