// The real services of the link's retries: the inotify device watch and the Qt timer.
#include "startup/geraetewacht_linux.h"
#include "startup/wecker_qt.h"
#include "support/doubles.h"
#include "support/schleife.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostra {
namespace {

using test::bis;
using test::laufen;
using test::prozessorSekunden;

int offeneDeskriptoren() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d != nullptr && readdir(d) != nullptr)
        ++n;
    if (d != nullptr)
        closedir(d);
    return n;
}

Wachpunkt punkt(const Pfad& ordner, const char* name, bool ohneFall = false) {
    return Wachpunkt{ordner, QByteArray(name), ohneFall, {}};
}

// Only the names on the way count: everything else that comes and goes in the same folder
// (another program's pty, another adapter) calls nothing. A watched name counts when it is
// made, removed, renamed, given other rights or closed by a program; a folder that goes
// counts; nothing counts after the end.
TEST(Geraetewacht, OnlyTheWatchedNamesCountAndEveryKindOfChangeToThem) {
    QTemporaryDir tmp;
    const Pfad a = pfadAus(tmp.path()) / "a";
    const Pfad b = pfadAus(tmp.path()) / "b";
    ASSERT_EQ(::mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(b.c_str(), 0755), 0);
    Sammelmelder sammel;
    InotifyGeraetewacht wacht(sammel);
    int rufe = 0;
    auto nachRuf = [&](const std::function<void()>& tun, const char* was) {
        const int vorher = rufe;
        tun();
        EXPECT_TRUE(bis([&] { return rufe > vorher; }, 2000)) << was;
        bis([] { return false; }, 20);
    };
    auto ohneRuf = [&](const std::function<void()>& tun, const char* was) {
        const int vorher = rufe;
        tun();
        bis([] { return false; }, 100);
        EXPECT_EQ(rufe, vorher) << was;
    };
    EXPECT_TRUE(
        wacht.beobachten({punkt(a, "com1", true), punkt(b, "knoten"), punkt(b, "fehlt")}, [&] { ++rufe; }));
    EXPECT_EQ(wacht.beobachtet(), (std::vector<Pfad>{a, b}));

    ohneRuf([&] { ASSERT_EQ(::symlink("/dev/null", (a / "com2").c_str()), 0); }, "another name in a");
    ohneRuf([&] { ::close(::open((b / "pts7").c_str(), O_CREAT | O_WRONLY, 0600)); }, "another node in b");
    ohneRuf([&] { ::unlink((b / "pts7").c_str()); }, "and it goes");
    nachRuf([&] { ASSERT_EQ(::symlink("/dev/null", (a / "COM1").c_str()), 0); }, "COM1 in any spelling");
    nachRuf([&] { ::close(::open((b / "knoten").c_str(), O_CREAT | O_WRONLY, 0600)); }, "the node appears");
    nachRuf([&] { ::chmod((b / "knoten").c_str(), 0660); }, "its rights change");
    nachRuf([&] { ::close(::open((b / "knoten").c_str(), O_RDONLY)); }, "a holder closes it");
    nachRuf([&] { ::rename((b / "knoten").c_str(), (b / "anders").c_str()); }, "renamed away");
    nachRuf([&] { ::rename((b / "anders").c_str(), (b / "fehlt").c_str()); }, "renamed in");
    nachRuf(
        [&] {
            ::unlink((a / "COM1").c_str());
            ::unlink((a / "com2").c_str());
            ::rmdir(a.c_str());
        },
        "the folder goes");

    wacht.beenden();
    ohneRuf([&] { ::unlink((b / "fehlt").c_str()); }, "after the end");
}

// A node that is there is watched itself, not its folder (where every terminal of the machine
// comes and goes): its rights, a holder's close and its going count, and nothing else in the
// folder even reaches the module.
TEST(Geraetewacht, ANodeThatIsThereIsWatchedItself) {
    QTemporaryDir tmp;
    const Pfad ordner = pfadAus(tmp.path());
    ::close(::open((ordner / "3").c_str(), O_CREAT | O_WRONLY, 0600));
    Sammelmelder sammel;
    InotifyGeraetewacht wacht(sammel);
    int rufe = 0;
    Wachpunkt knoten = punkt(ordner, "3");
    knoten.knoten = true;
    ASSERT_TRUE(wacht.beobachten({knoten}, [&] { ++rufe; }));
    EXPECT_EQ(wacht.beobachtet(), std::vector<Pfad>{ordner / "3"});
    ::close(::open((ordner / "4").c_str(), O_CREAT | O_WRONLY, 0600));
    bis([] { return false; }, 100);
    EXPECT_EQ(rufe, 0);
    for (const auto& [tun, was] : std::vector<std::pair<std::function<void()>, const char*>>{
             {[&] { ::chmod((ordner / "3").c_str(), 0660); }, "rights"},
             {[&] { ::close(::open((ordner / "3").c_str(), O_RDONLY)); }, "a holder's close"},
             {[&] { ::unlink((ordner / "3").c_str()); }, "gone"}}) {
        const int vorher = rufe;
        tun();
        EXPECT_TRUE(bis([&] { return rufe > vorher; }, 2000)) << was;
        bis([] { return false; }, 20);
    }
}

// A network port's connection, made or failed, counts as a change while the watch runs; what
// it says while none runs waits for the next watch.
TEST(Geraetewacht, AServersConnectionEndingIsAChangeWhileTheWatchRuns) {
    QTemporaryDir a;
    const int melder = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(melder, 0);
    const uint64_t eins = 1;
    Sammelmelder sammel;
    InotifyGeraetewacht wacht(sammel);
    int quittiert = 0;
    wacht.auchBeobachten(melder, [&] {
        uint64_t n = 0;
        if (::read(melder, &n, sizeof n) == sizeof n)
            ++quittiert;
    });
    int rufe = 0;
    ASSERT_EQ(::write(melder, &eins, sizeof eins), ssize_t(sizeof eins));
    bis([] { return false; }, 100);
    EXPECT_EQ(quittiert, 0) << "no watch runs yet";

    wacht.beobachten({punkt(pfadAus(a.path()), "com1")}, [&] { ++rufe; });
    EXPECT_TRUE(bis([&] { return rufe == 1; }, 2000)) << "what came before the watch is heard now";
    EXPECT_EQ(quittiert, 1);
    ASSERT_EQ(::write(melder, &eins, sizeof eins), ssize_t(sizeof eins));
    EXPECT_TRUE(bis([&] { return rufe == 2; }, 2000));

    wacht.beenden();
    ASSERT_EQ(::write(melder, &eins, sizeof eins), ssize_t(sizeof eins));
    bis([] { return false; }, 100);
    EXPECT_EQ(rufe, 2);
    ::close(melder);
}

// A program directory copied from an old disk, named in Latin-1: its dosdevices/ is watched
// by its bytes, so a mapping made there is seen (a watch by a decoded name would watch nothing).
TEST(Geraetewacht, AFolderNamedInLatin1IsWatchedByItsBytes) {
    QTemporaryDir tmp;
    const Pfad ordner = pfadAus(tmp.path()) / "Gr\xe4"
                                              "fe";
    ASSERT_EQ(::mkdir(ordner.c_str(), 0755), 0);
    Sammelmelder sammel;
    InotifyGeraetewacht wacht(sammel);
    int rufe = 0;
    wacht.beobachten({punkt(ordner, "com1", true)}, [&] { ++rufe; });
    EXPECT_EQ(wacht.beobachtet(), std::vector<Pfad>{ordner});
    ASSERT_EQ(symlink("/dev/null", (ordner / "com1").c_str()), 0);
    EXPECT_TRUE(bis([&] { return rufe > 0; }, 2000));
    wacht.beenden();
    // QTemporaryDir cannot name what it would have to remove.
    ::unlink((ordner / "com1").c_str());
    ::rmdir(ordner.c_str());
}

// The owner's own open and close of the device, just before it watches again, are no news:
// what was queued before a watch is forgotten.
TEST(Geraetewacht, WhatHappenedBeforeTheWatchIsNoNews) {
    QTemporaryDir tmp;
    const Pfad ordner = pfadAus(tmp.path());
    ::close(::open((ordner / "knoten").c_str(), O_CREAT | O_WRONLY, 0600));
    Sammelmelder sammel;
    InotifyGeraetewacht wacht(sammel);
    int rufe = 0;
    wacht.beobachten({punkt(ordner, "knoten")}, [&] { ++rufe; });
    ::close(::open((ordner / "knoten").c_str(), O_RDWR)); // an attempt of ours
    wacht.beobachten({punkt(ordner, "knoten")}, [&] { ++rufe; });
    bis([] { return false; }, 100);
    EXPECT_EQ(rufe, 0);
}

TEST(Geraetewacht, TheLossDescriptorCallsOnceWhenItBecomesReadable) {
    int paar[2] = {-1, -1};
    ASSERT_EQ(::pipe2(paar, O_CLOEXEC | O_NONBLOCK), 0);
    Sammelmelder sammel;
    InotifyGeraetewacht wacht(sammel);
    int rufe = 0;
    ASSERT_TRUE(wacht.verbindungBeobachten(paar[0], [&] { ++rufe; }));
    bis([] { return false; }, 50);
    EXPECT_EQ(rufe, 0);
    ASSERT_EQ(::write(paar[1], "x", 1), 1);
    EXPECT_TRUE(bis([&] { return rufe == 1; }, 2000));
    // Still readable, it must not keep the event loop awake either: a descriptor left watched
    // would wake it at once, again and again, and the 300 ms would be spent turning.
    const double vorher = prozessorSekunden();
    laufen(300);
    EXPECT_EQ(rufe, 1) << "once, though it stays readable";
    EXPECT_LT(prozessorSekunden() - vorher, 0.15)
        << "seconds of processor time: the event loop does not sleep";
    wacht.verbindungBeenden();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(wacht.verbindungBeobachten(-1, [&] { ++rufe; }));
    ::close(paar[0]);
    ::close(paar[1]);
}

TEST(Geraetewacht, WatchingAgainAndAgainLeaksNoDescriptor) {
    QTemporaryDir a;
    QTemporaryDir b;
    Sammelmelder sammel;
    InotifyGeraetewacht wacht(sammel);
    wacht.beobachten({punkt(pfadAus(a.path()), "com1")}, [] {}); // the one descriptor of the run
    wacht.beenden();
    int paar[2] = {-1, -1};
    ASSERT_EQ(::pipe2(paar, O_CLOEXEC), 0);
    const int vorher = offeneDeskriptoren();
    for (int i = 0; i < 200; ++i) {
        wacht.beobachten({punkt(pfadAus(i % 2 ? a.path() : b.path()), "com1")}, [] {});
        wacht.verbindungBeobachten(paar[0], [] {});
        if (i % 3 == 0) {
            wacht.beenden();
            wacht.verbindungBeenden();
        }
    }
    wacht.beenden();
    wacht.verbindungBeenden();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(offeneDeskriptoren(), vorher);
    ::close(paar[0]);
    ::close(paar[1]);
}

TEST(Wecker, CallsOnceAfterItsTimeAndMaySetItselfAgainFromTheCall) {
    QtWecker wecker;
    const int64_t anfang = wecker.monotonMs();
    int rufe = 0;
    std::function<void()> nochmal = [&] {
        if (++rufe < 3)
            wecker.stellen(10, nochmal);
    };
    wecker.stellen(30, nochmal);
    EXPECT_TRUE(wecker.gestellt());
    EXPECT_TRUE(bis([&] { return rufe == 3; }, 5000));
    EXPECT_GE(wecker.monotonMs() - anfang, 30);
    EXPECT_FALSE(wecker.gestellt());

    wecker.stellen(10, [&] { rufe = 100; });
    wecker.abstellen();
    bis([] { return false; }, 60);
    EXPECT_EQ(rufe, 3) << "a timer taken back does not call";
}

// The receive poll's kind: set again from its call for the same wait, it keeps its pace (no
// call comes sooner than a wait less 5 % after the one before, none much later), takes a
// new wait, and stops once a call does not set it again. Set from elsewhere while it runs,
// its wait counts from then.
TEST(Wecker, ATimerThatMayComeEarlyKeepsItsPaceFromItsOwnCallsAndStopsWhenNotSetAgain) {
    QtWecker wecker(Qt::CoarseTimer, QtWecker::Frueh::Erlaubt);
    QElapsedTimer gemessen;
    int64_t nach = -1;
    wecker.stellen(200, [&] { nach = 0; });
    bis([] { return false; }, 100);
    gemessen.start();
    wecker.stellen(200, [&] { nach = gemessen.elapsed(); });
    ASSERT_TRUE(bis([&] { return nach >= 0; }, 5000));
    EXPECT_GE(nach, 150) << "the wait counts from the second setting, not from the first";

    gemessen.restart();
    std::vector<int64_t> zeiten;
    bool imRufGestellt = false;
    std::function<void()> nochmal = [&] {
        imRufGestellt = imRufGestellt || wecker.gestellt();
        zeiten.push_back(gemessen.elapsed());
        if (zeiten.size() < 5)
            wecker.stellen(100, nochmal);
        else if (zeiten.size() == 5)
            wecker.stellen(40, nochmal);
    };
    wecker.stellen(100, nochmal);
    ASSERT_TRUE(bis([&] { return zeiten.size() == 6; }, 5000));
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_GE(zeiten[i] - zeiten[i - 1], 90) << "call " << i;
        EXPECT_LE(zeiten[i] - zeiten[i - 1], 350) << "call " << i;
    }
    EXPECT_GE(zeiten[5] - zeiten[4], 35) << "the new wait";
    EXPECT_LE(zeiten[5] - zeiten[4], 90) << "the new wait";
    EXPECT_FALSE(wecker.gestellt());
    EXPECT_FALSE(imRufGestellt) << "not set while its call runs, until the call sets it again";
    bis([] { return false; }, 250);
    EXPECT_EQ(zeiten.size(), 6u) << "no call after one that did not set it again";
}

TEST(Wecker, NeverCallsBeforeItsTimeThoughTheCoarseTimerMayFireEarly) {
    // A coarse timer lands on a rounder moment within 5 % of its interval, earlier as often
    // as later; the task must still not run before it is due, nor much after.
    QtWecker wecker;
    for (const int ms : {437, 613, 389, 521, 457, 733, 401, 587}) {
        QElapsedTimer gemessen;
        gemessen.start();
        int64_t nach = -1;
        wecker.stellen(ms, [&] { nach = gemessen.elapsed(); });
        ASSERT_TRUE(bis([&] { return nach >= 0; }, 5000));
        EXPECT_GE(nach, ms);
        EXPECT_LE(nach, ms + 250) << "no longer than its wait";
    }
}

} // namespace
} // namespace ostra
