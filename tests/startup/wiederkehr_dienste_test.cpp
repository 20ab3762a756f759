// The real services of the link's retries: the inotify device watch and the Qt timer.
#include "startup/geraetewacht_linux.h"
#include "startup/wecker_qt.h"
#include "support/doubles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ostra {
namespace {

bool bis(const std::function<bool()>& bedingung, int ms) {
    QDeadlineTimer frist(ms);
    while (!bedingung() && !frist.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return bedingung();
}

int offeneDeskriptoren() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d != nullptr && readdir(d) != nullptr)
        ++n;
    if (d != nullptr)
        closedir(d);
    return n;
}

TEST(Geraetewacht, ALinkAppearingOrGoingInAWatchedDirectoryCallsBackAndNothingAfterTheEnd) {
    QTemporaryDir a;
    QTemporaryDir b;
    InotifyGeraetewacht wacht;
    int rufe = 0;
    wacht.beobachten({pfadAus(a.path()), pfadAus(b.path()), pfadAus(a.path()) / "fehlt"}, [&] { ++rufe; });
    EXPECT_EQ(wacht.beobachtet(), (std::vector<Pfad>{pfadAus(a.path()), pfadAus(b.path())}))
        << "a missing directory is skipped";
    QCoreApplication::processEvents();
    EXPECT_EQ(rufe, 0);

    ASSERT_EQ(symlink("/dev/null", QFile::encodeName(b.path() + QStringLiteral("/com1")).constData()), 0);
    EXPECT_TRUE(bis([&] { return rufe > 0; }, 2000));
    const int nachAnlegen = rufe;
    QFile::remove(b.path() + QStringLiteral("/com1"));
    EXPECT_TRUE(bis([&] { return rufe > nachAnlegen; }, 2000));

    wacht.beenden();
    const int vorher = rufe;
    QFile(a.path() + QStringLiteral("/neu")).open(QIODevice::WriteOnly);
    QCoreApplication::processEvents();
    bis([] { return false; }, 100);
    EXPECT_EQ(rufe, vorher);
}

// A network port's connection, made or failed, counts as a change while the watch runs; what
// it says while none runs waits for the next watch.
TEST(Geraetewacht, AServersConnectionEndingIsAChangeWhileTheWatchRuns) {
    QTemporaryDir a;
    const int melder = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(melder, 0);
    const uint64_t eins = 1;
    InotifyGeraetewacht wacht;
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

    wacht.beobachten({pfadAus(a.path())}, [&] { ++rufe; });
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
    InotifyGeraetewacht wacht;
    int rufe = 0;
    wacht.beobachten({ordner}, [&] { ++rufe; });
    EXPECT_EQ(wacht.beobachtet(), std::vector<Pfad>{ordner});
    ASSERT_EQ(symlink("/dev/null", (ordner / "com1").c_str()), 0);
    EXPECT_TRUE(bis([&] { return rufe > 0; }, 2000));
    wacht.beenden();
    // QTemporaryDir cannot name what it would have to remove.
    ::unlink((ordner / "com1").c_str());
    ::rmdir(ordner.c_str());
}

TEST(Geraetewacht, WatchingAgainAndAgainLeaksNoDescriptor) {
    QTemporaryDir a;
    QTemporaryDir b;
    InotifyGeraetewacht wacht;
    wacht.beobachten({pfadAus(a.path())}, [] {}); // the one descriptor of the run
    wacht.beenden();
    const int vorher = offeneDeskriptoren();
    for (int i = 0; i < 200; ++i) {
        wacht.beobachten({pfadAus(i % 2 ? a.path() : b.path())}, [] {});
        if (i % 3 == 0)
            wacht.beenden();
    }
    wacht.beenden();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(offeneDeskriptoren(), vorher);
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
