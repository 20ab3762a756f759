// The settings file when a write cannot finish: the module killed in the middle, a customer
// directory that is read-only, a full file system. The link's settings live in these files,
// so a broken file would cost the next start its port; the old file must stay whole.
//
// Read-only and full file systems are made with mounts of the test's own: in a child
// process with a mount namespace of its own (as root, or as a user where user namespaces are
// allowed), so nothing is left mounted if the test dies. Where neither is possible the tests
// are skipped and say why.
#include "foundation/profil.h"
#include "support/testmodul.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>

namespace ostra {
namespace {

using test::TestModul;

const QByteArray Urfassung = "; Einstellungen des Empfangsmoduls\r\n"
                             "[ANZEIGE]\r\nStartX=1507\r\nStartY=1000\r\nDebug=0\r\n\r\n"
                             "[OPTIONEN]\r\nHinweiston=-1\r\nEndzeichen=13\r\nAutomReset=0\r\n"
                             "[FREMD]\r\nSchluessel=bleibt\r\n";

QStringList reste(const QString& verzeichnis) {
    return QDir(verzeichnis).entryList({QStringLiteral("ostra_empf.ini.*")}, QDir::Files | QDir::Hidden);
}

TEST(StoerungEinstellungen, KilledAgainAndAgainWhileWritingAnOptionTheFileIsAlwaysOldOrNew) {
    TestModul t;
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), Urfassung);
    const char* werte[] = {"3", "10", "13"};
    std::set<QByteArray> gueltig{Urfassung};
    for (const char* w : werte)
        gueltig.insert(profilSchreiben(Urfassung, "OPTIONEN", "Endzeichen", w));

    // Writes done by the children, counted where the parent can see them.
    auto* geschafft = static_cast<std::atomic<long>*>(
        mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(geschafft, MAP_FAILED);
    new (geschafft) std::atomic<long>(0);

    const unsigned saat = std::random_device{}();
    std::mt19937 zufall(saat);
    std::uniform_int_distribution<int> verzoegerung(0, 20000); // microseconds
    constexpr int Runden = 150;
    int kaputt = 0;
    for (int runde = 0; runde < Runden; ++runde) {
        const pid_t kind = fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            for (long i = runde;; ++i) {
                INI_ReadWrite(t.m, 2, QStringLiteral("OPTIONEN"), QStringLiteral("Endzeichen"),
                              QString::fromLatin1(werte[i % 3]), QStringLiteral("ostra_empf"));
                geschafft->fetch_add(1);
            }
        }
        usleep(static_cast<useconds_t>(verzoegerung(zufall)));
        kill(kind, SIGKILL);
        int status = 0;
        waitpid(kind, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const QByteArray jetzt = t.lies(QStringLiteral("kunde/ostra_empf.ini"));
        if (gueltig.count(jetzt) == 0 && ++kaputt <= 3)
            ADD_FAILURE() << "round " << runde << " (seed " << saat << "): the file reads\n"
                          << jetzt.toStdString();
    }
    std::printf("%d kills during %ld completed writes (seed %u), %lld temporary files left behind\n", Runden,
                geschafft->load(), saat, static_cast<long long>(reste(qtPfad(t.kunde(""))).size()));
    EXPECT_EQ(kaputt, 0);
    EXPECT_GT(geschafft->load(), 0) << "no child ever finished a write: the kills fell before the writes";
    munmap(geschafft, sizeof(std::atomic<long>));
}

bool schreibeDatei(const char* pfad, const std::string& text) {
    const int fd = ::open(pfad, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool gut = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && gut;
}

// Runs `szene` in a child with a mount namespace of its own. The result is what went wrong
// (empty when nothing did); it starts with "skip: " when the namespace cannot be had.
std::string imEigenenNamensraum(const std::function<std::string()>& szene) {
    int rohr[2];
    if (pipe2(rohr, O_CLOEXEC) != 0)
        return "pipe failed";
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const pid_t kind = fork();
    if (kind == 0) {
        std::string ergebnis;
        if (uid == 0 && unshare(CLONE_NEWNS) == 0) {
        } else if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // Root inside, the same user outside.
            schreibeDatei("/proc/self/setgroups", "deny");
            schreibeDatei("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            schreibeDatei("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        } else {
            ergebnis = std::string("skip: no mount namespace of our own (") + strerror(errno) + ")";
        }
        if (ergebnis.empty() && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ergebnis = std::string("skip: mounts cannot be made private (") + strerror(errno) + ")";
        if (ergebnis.empty())
            ergebnis = szene();
        [[maybe_unused]] const ssize_t n = ::write(rohr[1], ergebnis.data(), ergebnis.size());
        _exit(0);
    }
    ::close(rohr[1]);
    std::string ergebnis;
    char puffer[4096];
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;)
        ergebnis.append(puffer, static_cast<size_t>(n));
    ::close(rohr[0]);
    int status = 0;
    waitpid(kind, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally, status " + std::to_string(status);
    return ergebnis;
}

#define SZENE_PRUEFEN(ergebnis)                                                                              \
    do {                                                                                                     \
        const std::string e = (ergebnis);                                                                    \
        if (e.rfind("skip: ", 0) == 0)                                                                       \
            GTEST_SKIP() << e.substr(6);                                                                     \
        EXPECT_EQ(e, "");                                                                                    \
    } while (0)

// The checks of both scenes: a write that cannot be done leaves the file byte for byte,
// leaves no temporary file, reports nothing; reads go on giving the stored values.
std::string schreibenScheitert(TestModul& t) {
    INI_ReadWrite(t.m, 2, QStringLiteral("OPTIONEN"), QStringLiteral("Endzeichen"), QStringLiteral("3"),
                  QStringLiteral("ostra_empf"));
    if (t.lies(QStringLiteral("kunde/ostra_empf.ini")) != Urfassung)
        return "the file changed: " + t.lies(QStringLiteral("kunde/ostra_empf.ini")).toStdString();
    if (!reste(qtPfad(t.kunde(""))).isEmpty())
        return "temporary files left: " + reste(qtPfad(t.kunde(""))).join(u' ').toStdString();
    if (!t.oberflaeche.meldungen.empty())
        return "a failure was reported: " + t.oberflaeche.meldungen.front().text.toStdString();
    const QString gelesen = INI_ReadWrite(t.m, 1, QStringLiteral("OPTIONEN"), QStringLiteral("Endzeichen"),
                                          QStringLiteral("0"), QStringLiteral("ostra_empf"));
    if (gelesen != QStringLiteral("13"))
        return "the stored value reads as " + gelesen.toStdString();
    return {};
}

TEST(StoerungEinstellungen, ReadOnlyCustomerDirectoryKeepsTheOldFileWhole) {
    TestModul t;
    t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), Urfassung);
    const QByteArray kunde = t.kunde("").bytes();
    SZENE_PRUEFEN(imEigenenNamensraum([&]() -> std::string {
        if (mount(kunde.constData(), kunde.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, kunde.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no read-only bind mount (") + strerror(errno) + ")";
        return schreibenScheitert(t);
    }));
}

TEST(StoerungEinstellungen, FullFileSystemKeepsTheOldFileWholeAndTheNextWriteSucceeds) {
    TestModul t;
    const QByteArray kunde = t.kunde("").bytes();
    SZENE_PRUEFEN(imEigenenNamensraum([&]() -> std::string {
        if (mount("ostra-test", kunde.constData(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: no tmpfs could be mounted (") + strerror(errno) + ")";
        t.schreibe(QStringLiteral("kunde/ostra_empf.ini"), Urfassung);
        const QByteArray fuellung = kunde + "fuellung";
        const int fd = ::open(fuellung.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        if (errno != ENOSPC)
            return std::string("filling the file system ended with ") + strerror(errno);
        ::close(fd);
        if (std::string fehler = schreibenScheitert(t); !fehler.empty())
            return fehler;
        // Room again: the write goes through, and only the one value changed.
        ::unlink(fuellung.constData());
        INI_ReadWrite(t.m, 2, QStringLiteral("OPTIONEN"), QStringLiteral("Endzeichen"), QStringLiteral("3"),
                      QStringLiteral("ostra_empf"));
        if (t.lies(QStringLiteral("kunde/ostra_empf.ini")) !=
            profilSchreiben(Urfassung, "OPTIONEN", "Endzeichen", "3"))
            return "after freeing space the file reads " +
                   t.lies(QStringLiteral("kunde/ostra_empf.ini")).toStdString();
        return {};
    }));
}

} // namespace
} // namespace ostra
