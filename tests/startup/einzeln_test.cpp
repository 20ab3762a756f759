// One module per program directory and user, on real folders, locks and sockets: the second
// Einzelstart of a test stands for the second start of the module.
#include "foundation/startort.h"
#include "startup/einzeln_linux.h"
#include "support/benutzer.h"
#include "support/testmodul.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>

namespace ostra {
namespace {

using test::TestModul;

struct Einzeln : ::testing::Test {
    QTemporaryDir wurzel;
    QByteArray laufzeit;    // the user's runtime directory, 0700
    QByteArray cache;       // stands in for ~/.cache; made by the module when it needs it
    QByteArray sperrordner; // the lock's folder in it
    // A program directory of this test's own: a lock in the abstract namespace is seen by
    // every test that runs at the same time.
    QByteArray programm;
    Sammelmelder sammel; // the running module's, for its socket
    void SetUp() override {
        ASSERT_TRUE(wurzel.isValid());
        laufzeit = QFile::encodeName(wurzel.path()) + "/run";
        cache = QFile::encodeName(wurzel.path()) + "/cache";
        sperrordner = cache + "/ostra-empfang-start";
        programm = QFile::encodeName(wurzel.path()) + "/programm";
        ASSERT_EQ(::mkdir(laufzeit.constData(), 0700), 0);
    }
    // Waits (generously) until the view was asked to come to the front `n` times.
    bool hervorgeholt(TestModul& t, int n) {
        QDeadlineTimer frist(5000);
        while (t.ansicht.hervorgeholt < n && !frist.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return t.ansicht.hervorgeholt == n;
    }
};

TEST_F(Einzeln, SecondStartFromTheSameDirectoryFindsTheFirstAndRaisesIt) {
    TestModul t;
    t.m.s.Debug = true;
    auto erster = std::make_unique<Einzelstart>("/opt/ostra", laufzeit, cache);
    ASSERT_FALSE(erster->andererLaeuft());
    EXPECT_EQ(erster->ordner(), laufzeit);
    erster->hoeren(t.m, sammel);

    // The request waits in the socket's queue also while the first is still starting.
    Einzelstart zweiter("/opt/ostra", laufzeit, cache);
    EXPECT_TRUE(zweiter.andererLaeuft());
    EXPECT_TRUE(hervorgeholt(t, 1));
    ASSERT_EQ(t.ansicht.logZeilen.size(), 1);
    EXPECT_TRUE(t.ansicht.logZeilen[0].contains(QStringLiteral("Zweiter Start")));

    // Other program directories, also ones that differ in a byte that is no UTF-8, are modules
    // of their own.
    for (const QByteArray& anderer :
         {QByteArray("/opt/ostra2"), QByteArray("/opt/ostr\xe4"), QByteArray("/opt/ostr\xc3\xa4")}) {
        Einzelstart e(anderer, laufzeit, cache);
        EXPECT_FALSE(e.andererLaeuft()) << anderer.toStdString();
    }
    EXPECT_EQ(t.ansicht.hervorgeholt, 1);

    // Once the first has ended (a crash leaves its socket: replaced), the next start is first.
    erster.reset();
    Einzelstart dritter("/opt/ostra", laufzeit, cache);
    EXPECT_FALSE(dritter.andererLaeuft());
    TestModul t3;
    dritter.hoeren(t3.m, sammel);
    Einzelstart vierter("/opt/ostra", laufzeit, cache);
    EXPECT_TRUE(vierter.andererLaeuft());
    EXPECT_TRUE(hervorgeholt(t3, 1));
}

// A running module that hangs takes no request; second starts still end at once (a full queue
// must not block them).
TEST_F(Einzeln, SecondStartsEndAlsoWhenTheFirstTakesNoRequest) {
    Einzelstart erster("/opt/ostra", laufzeit, cache);
    ASSERT_FALSE(erster.andererLaeuft());
    for (int i = 0; i < 40; ++i) {
        Einzelstart zweiter("/opt/ostra", laufzeit, cache);
        EXPECT_TRUE(zweiter.andererLaeuft());
    }
}

// A module that was killed keeps its lock and its socket for as long as the kernel takes to
// tear it down: a start in that moment (a supervisor's restart) finds its request reset, waits
// for the lock to be let go, and is the first, in the folder as with a name in the abstract
// namespace.
TEST_F(Einzeln, AStartRightAfterTheFirstWasKilledWaitsForItToLetGoAndIsFirst) {
    const QByteArray name = startort::name(programm);
    for (const bool imOrdner : {true, false}) {
        SCOPED_TRACE(imOrdner ? "in the folder" : "in the abstract namespace");
        if (!imOrdner) { // a lock's folder that is not ours: the name in the namespace
            ASSERT_EQ(::mkdir(cache.constData(), 0700), 0);
            ASSERT_EQ(::symlink("/", sperrordner.constData()), 0);
        }
        // The dying module: its lock and its listening socket, nothing that answers.
        Deskriptor sperre;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        socklen_t laenge = 0;
        if (imOrdner) {
            sperre = Deskriptor(
                ::open((laufzeit + "/" + name + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_EQ(::flock(sperre.fd(), LOCK_EX | LOCK_NB), 0);
            const QByteArray pfad = laufzeit + "/" + name + startort::SocketEndung;
            std::memcpy(a.sun_path, pfad.constData(), size_t(pfad.size()));
            laenge = sizeof a;
        } else {
            const QByteArray abstrakt = name + "-" + QByteArray::number(::getuid());
            std::memcpy(a.sun_path + 1, abstrakt.constData(), size_t(abstrakt.size()));
            laenge = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + abstrakt.size());
        }
        Deskriptor hoerer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::bind(hoerer.fd(), reinterpret_cast<sockaddr*>(&a), laenge), 0);
        ASSERT_EQ(::listen(hoerer.fd(), 8), 0);
        std::thread sterben([&] {
            pollfd p{hoerer.fd(), POLLIN, 0};
            ::poll(&p, 1, 5000); // the start's request waits
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            hoerer.schliessen(); // the request is reset ...
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            sperre.schliessen(); // ... and the lock goes a little later
        });
        {
            Einzelstart e(programm, imOrdner ? laufzeit : QByteArray(), cache);
            sterben.join();
            EXPECT_FALSE(e.andererLaeuft());
            EXPECT_EQ(e.ordner(), imOrdner ? laufzeit : QByteArray());
            // It holds now: the next start is turned away.
            Einzelstart zweiter(programm, imOrdner ? laufzeit : QByteArray(), cache);
            EXPECT_TRUE(zweiter.andererLaeuft());
        }
    }
}

// Not the user's alone: group access, a link to a folder of our own, a missing one, a
// relative one. Then the lock is in a 0700 folder in the user's cache folder, and the start
// says why; without a runtime directory it is there without a word.
TEST_F(Einzeln, ARuntimeDirectoryNotTheUsersAloneGivesWayToTheCacheFolderAndIsTold) {
    const QByteArray offen = QFile::encodeName(wurzel.path()) + "/offen";
    ASSERT_EQ(::mkdir(offen.constData(), 0700), 0);
    ::chmod(offen.constData(), 0750);
    const QByteArray verweis = QFile::encodeName(wurzel.path()) + "/verweis";
    ASSERT_EQ(::symlink(laufzeit.constData(), verweis.constData()), 0);
    for (const QByteArray& schlecht :
         {offen, verweis, laufzeit + "/fehlt", QByteArray("run"), QByteArray()}) {
        SCOPED_TRACE(schlecht.toStdString());
        Einzelstart e("/opt/ostra", schlecht, cache);
        EXPECT_EQ(e.ordner(), sperrordner);
        for (const QByteArray& ordner : {cache, sperrordner}) {
            struct stat st {};
            ASSERT_EQ(::lstat(ordner.constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u) << ordner.toStdString();
        }
        if (schlecht.isEmpty())
            EXPECT_TRUE(e.hinweis().isEmpty());
        else
            EXPECT_TRUE(e.hinweis().contains(QFile::decodeName(schlecht))) << e.hinweis().toStdString();
        // The cache folder holds like the runtime directory does.
        Einzelstart zweiter("/opt/ostra", schlecht, cache);
        EXPECT_TRUE(zweiter.andererLaeuft());
    }
    EXPECT_TRUE(QDir(QFile::decodeName(offen)).isEmpty());
}

// A lock's folder that is not the user's alone (a link planted under its name, a folder
// others may write in, one another user made first) is never used nor created through, and
// the start says so, in the journal and among the start's notices. The module still starts,
// and a second start is still turned away: the lock is then a name in the abstract
// namespace.
TEST_F(Einzeln, ALocksFolderNotTheUsersIsToldAndASecondStartIsStillTurnedAway) {
    const QByteArray fremd = QFile::encodeName(wurzel.path()) + "/fremd";
    ASSERT_EQ(::mkdir(fremd.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(cache.constData(), 0700), 0);
    std::vector<std::function<void()>> faelle = {
        [&] { ASSERT_EQ(::symlink(fremd.constData(), sperrordner.constData()), 0); },
        [&] {
            ASSERT_EQ(::mkdir(sperrordner.constData(), 0700), 0);
            ::chmod(sperrordner.constData(), 0777);
        },
    };
    if (::geteuid() == 0) // another user made it first, in a cache folder it may write in
        faelle.push_back([&] {
            ::chmod(QFile::encodeName(wurzel.path()).constData(), 0755);
            ::chmod(cache.constData(), 01777);
            const uid_t anderer = test::fremdeKennung(2);
            ASSERT_TRUE(
                test::alsBenutzer(anderer, [&] { return ::mkdir(sperrordner.constData(), 0700) == 0; }));
        });
    for (size_t fall = 0; fall < faelle.size(); ++fall) {
        SCOPED_TRACE(fall);
        faelle[fall]();
        {
            TestModul t;
            Einzelstart e(programm, QByteArray(), cache);
            EXPECT_FALSE(e.andererLaeuft());
            EXPECT_TRUE(e.ordner().isEmpty());
            EXPECT_TRUE(e.hinweis().contains(QFile::decodeName(sperrordner))) << e.hinweis().toStdString();
            t.m.s.Debug = true;
            e.hoeren(t.m, sammel);
            EXPECT_TRUE(t.journal.zeilen.contains(e.hinweis()));
            ASSERT_FALSE(t.ansicht.logZeilen.empty());
            EXPECT_TRUE(t.ansicht.logZeilen.back().endsWith(e.hinweis()));
            EXPECT_TRUE(t.m.l.StartHinweise.contains(e.hinweis()));
            Einzelstart zweiter(programm, QByteArray(), cache);
            EXPECT_TRUE(zweiter.andererLaeuft());
            EXPECT_TRUE(hervorgeholt(t, 1));
        }
        // The lock went with the first: the next start is first again.
        Einzelstart dritter(programm, QByteArray(), cache);
        EXPECT_FALSE(dritter.andererLaeuft());
        EXPECT_TRUE(QDir(QFile::decodeName(fremd)).isEmpty()) << "created through the link";
        EXPECT_TRUE(QDir(QFile::decodeName(sperrordner)).isEmpty());
        QDir(QFile::decodeName(sperrordner)).removeRecursively();
        ::unlink(sperrordner.constData());
    }
}

// Another user may take the name in the abstract namespace first, and even listen on it: that
// neither stops the module nor makes it ask that user's process anything.
TEST_F(Einzeln, ANameAnotherUserTookFirstStopsNoModule) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user; run the tests as root to see it";
    ASSERT_EQ(::mkdir(cache.constData(), 0700), 0);
    ASSERT_EQ(::symlink("/", sperrordner.constData()), 0);
    const QByteArray name = "ostra-empfang-" +
                            QCryptographicHash::hash(programm, QCryptographicHash::Sha256).toHex().left(32) +
                            "-" + QByteArray::number(::getuid());
    int bereit[2];
    int ende[2];
    ASSERT_EQ(::pipe(bereit), 0);
    ASSERT_EQ(::pipe(ende), 0);
    std::thread anderer([&] {
        test::alsBenutzer(test::fremdeKennung(3), [&] {
            // The test's ends of the pipes are its own: the end of the test is seen.
            ::close(ende[1]);
            ::close(bereit[0]);
            Deskriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path + 1, name.constData(), size_t(name.size()));
            const auto laenge = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            const bool gebunden =
                ::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), laenge) == 0 && ::listen(s.fd(), 8) == 0;
            [[maybe_unused]] ssize_t n = ::write(bereit[1], gebunden ? "j" : "n", 1);
            char c;
            n = ::read(ende[0], &c, 1); // until the test is done
            // Nothing the module sent was a request to come to the front.
            Deskriptor v(::accept4(s.fd(), nullptr, nullptr, SOCK_NONBLOCK));
            char b[8] = {};
            return !v || ::recv(v.fd(), b, sizeof b, 0) <= 0;
        });
    });
    char gebunden = 0;
    ASSERT_EQ(::read(bereit[0], &gebunden, 1), 1);
    EXPECT_EQ(gebunden, 'j');
    {
        Einzelstart e(programm, QByteArray(), cache);
        EXPECT_FALSE(e.andererLaeuft()) << "another user's name stopped the module";
        EXPECT_TRUE(e.hinweis().contains(QStringLiteral("nicht abgewiesen"))) << e.hinweis().toStdString();
    }
    ::close(ende[1]);
    anderer.join();
    for (int fd : {bereit[0], bereit[1], ende[0]})
        ::close(fd);
}

// What `ostra-com status` does: connect, ask, read what comes until the module closes.
// While it waits, the module's event loop runs (in the test, on this thread).
struct Frage {
    Deskriptor s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    bool verbunden = false;
    explicit Frage(const QByteArray& pfad) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, pfad.constData(), size_t(pfad.size()));
        verbunden = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void senden(QByteArrayView bitte) const {
        ASSERT_EQ(::send(s.fd(), bitte.data(), size_t(bitte.size()), MSG_NOSIGNAL), bitte.size());
    }
    // The answer, and whether the module closed within `ms`.
    std::pair<QByteArray, bool> antwort(int ms) const {
        QByteArray alles;
        QDeadlineTimer frist(ms);
        while (!frist.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char b[65536];
            const ssize_t n = ::recv(s.fd(), b, sizeof b, 0);
            if (n == 0)
                return {alles, true};
            if (n > 0)
                alles.append(b, n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {alles, false};
    }
};

QByteArray sockelPfad(const Einzelstart& e) {
    QDir ordner(QFile::decodeName(e.ordner()));
    const QStringList socks = ordner.entryList({QStringLiteral("*.sock")}, QDir::System);
    return socks.size() == 1 ? e.ordner() + "/" + QFile::encodeName(socks[0]) : QByteArray();
}

TEST_F(Einzeln, TheSocketAnswersAStatusRequestBoundedAndOnlyWhatIsAsked) {
    TestModul t;
    Einzelstart e("/opt/ostra", laufzeit, cache);
    const QByteArray bericht =
        statusZeile("programm", "/opt/ostra") + statusZeile("zustand", "COM1 aktiv...");
    int gefragt = 0;
    e.hoeren(t.m, sammel, [&] {
        ++gefragt;
        return bericht;
    });
    const QByteArray pfad = sockelPfad(e);
    ASSERT_FALSE(pfad.isEmpty());
    {
        Frage f(pfad);
        ASSERT_TRUE(f.verbunden);
        f.senden("status\n");
        const auto [antwort, zu] = f.antwort(3000);
        EXPECT_EQ(antwort, bericht);
        EXPECT_TRUE(zu);
        EXPECT_EQ(t.ansicht.hervorgeholt, 0);
    }
    // Another word, or too many bytes without a line end: closed without a word.
    for (const QByteArray& bitte : {QByteArray("statusx\n"), QByteArray(40, 's'), QByteArray("sta\ntus\n")}) {
        Frage f(pfad);
        f.senden(bitte);
        const auto [antwort, zu] = f.antwort(3000);
        EXPECT_TRUE(antwort.isEmpty()) << bitte.toStdString();
        EXPECT_TRUE(zu) << bitte.toStdString();
    }
    EXPECT_EQ(gefragt, 1);
    EXPECT_EQ(t.ansicht.hervorgeholt, 0);

    // An asker that says nothing is let go after the request's deadline. The deadline is a
    // coarse timer, which Qt moves to a rounder moment up to 5 % early, that 5 % counted from
    // the whole millisecond below the moment asked for: up to one more millisecond early.
    {
        Frage f(pfad);
        const auto t0 = std::chrono::steady_clock::now();
        const auto [antwort, zu] = f.antwort(5000);
        EXPECT_TRUE(zu);
        EXPECT_TRUE(antwort.isEmpty());
        EXPECT_GE(std::chrono::steady_clock::now() - t0,
                  std::chrono::milliseconds(Einzelstart::AnfrageFrist - Einzelstart::AnfrageFrist / 20 - 1));
    }

    // A report that would be too long is cut.
    e.hoeren(t.m, sammel, [] { return QByteArray(100000, 'x'); });
    Frage f(pfad);
    f.senden("status\n");
    EXPECT_EQ(f.antwort(3000).first.size(), Einzelstart::AntwortGrenze);
}

TEST_F(Einzeln, AnotherUserIsNotAnswered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to ask as another user; run the tests as root to see it";
    TestModul t;
    Einzelstart e("/opt/ostra", laufzeit, cache);
    e.hoeren(t.m, sammel, [] { return statusZeile("programm", "/opt/ostra"); });
    const QByteArray pfad = sockelPfad(e);
    ASSERT_FALSE(pfad.isEmpty());
    // The folder is the user's alone; opened here, so that only the module's own check stands
    // in the way.
    ::chmod(QFile::encodeName(wurzel.path()).constData(), 0755);
    ::chmod(laufzeit.constData(), 0755);
    ::chmod(pfad.constData(), 0777);
    const uid_t fremd = test::fremdeKennung(1);
    std::atomic<int> ergebnis{-1};
    std::thread frager([&] {
        ergebnis = test::alsBenutzer(fremd, [&] {
            Deskriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path, pfad.constData(), size_t(pfad.size()));
            if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                return false;
            ::send(s.fd(), "status\n", 7, MSG_NOSIGNAL);
            pollfd p{s.fd(), POLLIN, 0};
            if (::poll(&p, 1, 3000) != 1)
                return false;
            // Closed without a word (reset, with the request unread).
            char b[64];
            const ssize_t n = ::recv(s.fd(), b, sizeof b, 0);
            return n == 0 || (n < 0 && errno == ECONNRESET);
        });
    });
    // The module's event loop runs here, where its socket was made.
    QDeadlineTimer frist(6000);
    while (ergebnis < 0 && !frist.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    frager.join();
    EXPECT_EQ(ergebnis, 1);
    ::chmod(laufzeit.constData(), 0700);
}

TEST(Statuszeile, KeepsEveryAnswerOneLineAValue) {
    EXPECT_EQ(statusZeile("grund", "a\tb\nc\rd\\e"), QByteArray("grund\ta\\tb\\nc\\rd\\\\e\n"));
    EXPECT_EQ(statusZeile("x", QByteArray(2000, 'y')), "x\t" + QByteArray(1024, 'y') + "\n");
    EXPECT_EQ(statusZeile("ziel", QByteArray("\x1b[31m\xff", 6)), QByteArray("ziel\t\x1b[31m\xff\n", 12));
}

} // namespace
} // namespace ostra
