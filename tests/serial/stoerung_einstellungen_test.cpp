// The settings file when the module is killed while it writes an option. The link's
// settings live in it, so a broken file would cost the next start its port.
#include "foundation/profil.h"
#include "support/testmodul.h"

#include <QDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <set>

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
            ADD_FAILURE() << "round " << runde << " (seed " << saat << "): the file reads\n" << jetzt.toStdString();
    }
    std::printf("%d kills during %ld completed writes (seed %u), %lld temporary files left behind\n", Runden,
                geschafft->load(), saat, static_cast<long long>(reste(t.kunde(QString())).size()));
    EXPECT_EQ(kaputt, 0);
    EXPECT_GT(geschafft->load(), Runden) << "the kills did not fall among the writes";
    munmap(geschafft, sizeof(std::atomic<long>));
}

} // namespace
} // namespace ostra
