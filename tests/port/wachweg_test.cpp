// The names on the way from a COM name to its device: what the watch is given.
#include "port/com_funktionen.h"
#include "port/port_linux.h"
#include "port/wachweg.h"
#include "support/doubles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace ostra {
namespace {

// The names of a way, without what each entry is now: "ordner|name" (and "~" for any spelling).
QStringList namen(const Wachweg& weg) {
    QStringList liste;
    for (const Wachpunkt& p : weg)
        liste << pfadAnzeige(p.ordner.bytes()) + QStringLiteral("|") + pfadAnzeige(p.name) +
                     (p.ohneFall ? QStringLiteral("~") : QString());
    return liste;
}

struct Weg : ::testing::Test {
    QTemporaryDir tmp;
    Pfad t = pfadAus(tmp.path());
    void ordner(const char* relativ) { ASSERT_EQ(::mkdir((t / relativ).c_str(), 0755), 0); }
    void verweis(const QByteArray& ziel, const char* relativ) {
        ASSERT_EQ(::symlink(ziel.constData(), (t / relativ).c_str()), 0);
    }
    void knoten(const char* relativ) { ::close(::open((t / relativ).c_str(), O_CREAT | O_WRONLY, 0600)); }
    QString a(const char* relativ = "") const { return (relativ[0] ? t / relativ : t).anzeige(); }
};

TEST_F(Weg, EveryLinkAndTheNodeInTheFolderThatHoldsIt) {
    ordner("dosdevices");
    ordner("dev");
    ordner("dev/serial");
    ordner("dev/serial/by-id");
    knoten("dev/ttyUSB0");
    verweis("../../ttyUSB0", "dev/serial/by-id/usb-FTDI-if00");
    verweis((t / "dev/serial/by-id/usb-FTDI-if00").bytes(), "dosdevices/com1");
    const Wachweg weg = wegVerfolgen(t / "dosdevices/com1");
    EXPECT_EQ(namen(weg), (QStringList{a("dosdevices") + "|com1", a("dev/serial/by-id") + "|usb-FTDI-if00",
                                       a("dev") + "|ttyUSB0"}));
    EXPECT_EQ(std::count_if(weg.begin(), weg.end(), [](const Wachpunkt& p) { return p.knoten; }), 1);
    EXPECT_TRUE(weg.back().knoten) << "the node the way ends at";
    // While the node is held, its descriptor tells of its loss: the rest of the way is watched.
    EXPECT_EQ(namen(ohneKnoten(weg)),
              (QStringList{a("dosdevices") + "|com1", a("dev/serial/by-id") + "|usb-FTDI-if00"}));
}

// /dev/serial/by-id goes with the last adapter: the way ends at the nearest folder there is,
// with the name of the one that is gone; a link that leads nowhere ends where its target would
// be.
TEST_F(Weg, WhereANameIsGoneTheWayEndsInTheNearestFolderThatIs) {
    ordner("dosdevices");
    ordner("dev");
    verweis((t / "dev/serial/by-id/usb-FTDI-if00").bytes(), "dosdevices/com1");
    EXPECT_EQ(namen(wegVerfolgen(t / "dosdevices/com1")),
              (QStringList{a("dosdevices") + "|com1", a("dev") + "|serial"}));
    const Wachweg weg = wegVerfolgen(t / "dosdevices/com1");
    EXPECT_FALSE(weg[0].merkmal.isEmpty());
    EXPECT_TRUE(weg[1].merkmal.isEmpty()) << "missing";
    EXPECT_EQ(namen(wegVerfolgen(t / "dosdevices/com2")), QStringList{a("dosdevices") + "|com2"});
}

// Two walks tell whether anything on the way changed between them, a change of rights too.
TEST_F(Weg, TwoWalksDifferWhenAnythingOnTheWayChanged) {
    ordner("dev");
    knoten("dev/ttyUSB0");
    verweis("dev/ttyUSB0", "com1");
    const Wachweg vorher = wegVerfolgen(t / "com1");
    EXPECT_EQ(wegVerfolgen(t / "com1"), vorher);
    ASSERT_EQ(::chmod((t / "dev/ttyUSB0").c_str(), 0660), 0);
    EXPECT_NE(wegVerfolgen(t / "com1"), vorher);
}

TEST_F(Weg, ALoopOfLinksEndsAndADotDotAtTheRootStaysThere) {
    verweis("b", "a");
    verweis("a", "b");
    EXPECT_LE(wegVerfolgen(t / "a").size(), 42u);
    EXPECT_EQ(namen(wegVerfolgen(Pfad("/../dev/null"))), QStringList{"/dev|null"});
    EXPECT_TRUE(wegVerfolgen(Pfad("relativ")).empty());
}

// The COM name's own part of the way: DOSDEVICES/COM1 in any spelling (a mapping made later
// takes the fallback's place), or the folder where there is none; then the way of the entry the
// open takes. A program directory named in Latin-1 is walked by its bytes.
TEST_F(Weg, TheComNameWatchesItsEntryInAnySpellingThenTheWayToTheDevice) {
    const Pfad basis = t / "Gr\xe4"
                           "fe";
    ASSERT_EQ(::mkdir(basis.c_str(), 0755), 0);
    LinuxPort port;
    ComFunktionen com(port, [&] { return basis; });
    EXPECT_EQ(namen(com.wachWeg(QStringLiteral("com1"))),
              (QStringList{basis.anzeige() + "|dosdevices~", "/dev|ttyS0"}))
        << "no dosdevices: the folder it would be in, and the fallback";

    ASSERT_EQ(::mkdir((basis / "DOSDEVICES").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((t / "ger\xe4te").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((t / "ger\xe4te/adapter").c_str(), (basis / "DOSDEVICES/COM1").c_str()), 0);
    EXPECT_EQ(
        namen(com.wachWeg(QStringLiteral("com1"))),
        (QStringList{(basis / "DOSDEVICES").anzeige() + "|com1~", (basis / "DOSDEVICES").anzeige() + "|COM1",
                     (t / "ger\xe4te").anzeige() + "|adapter"}));
    EXPECT_TRUE(com.wachWeg(QStringLiteral("com0")).empty());
    // A link that names a server leads into no folder: the link is all there is to watch.
    ASSERT_EQ(::symlink("rfc2217://tk-server:2000", (basis / "DOSDEVICES/COM2").c_str()), 0);
    EXPECT_EQ(namen(com.wachWeg(QStringLiteral("com2"))),
              (QStringList{(basis / "DOSDEVICES").anzeige() + "|com2~", (basis / "DOSDEVICES").anzeige() + "|COM2"}));
    // QTemporaryDir cannot name what it would have to remove.
    std::filesystem::remove_all(basis.bytes().toStdString());
    std::filesystem::remove_all((t / "ger\xe4te").bytes().toStdString());
}

} // namespace
} // namespace ostra
