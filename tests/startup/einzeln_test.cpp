// One module per program directory and user, on real folders, locks and sockets: the second
// Einzelstart of a test stands for the second start of the module.
#include "startup/einzeln_linux.h"
#include "support/testmodul.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ostra {
namespace {

using test::TestModul;

struct Einzeln : ::testing::Test {
    QTemporaryDir wurzel;
    QByteArray laufzeit; // the user's runtime directory, 0700
    QByteArray tmp;      // stands in for /tmp
    void SetUp() override {
        ASSERT_TRUE(wurzel.isValid());
        laufzeit = QFile::encodeName(wurzel.path()) + "/run";
        tmp = QFile::encodeName(wurzel.path()) + "/tmp";
        ASSERT_EQ(::mkdir(laufzeit.constData(), 0700), 0);
        ASSERT_EQ(::mkdir(tmp.constData(), 01777), 0);
        ::chmod(tmp.constData(), 01777);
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
    auto erster = std::make_unique<Einzelstart>("/opt/ostra", laufzeit, tmp);
    ASSERT_FALSE(erster->andererLaeuft());
    EXPECT_EQ(erster->ordner(), laufzeit);
    erster->hoeren(t.m);

    // The request waits in the socket's queue also while the first is still starting.
    Einzelstart zweiter("/opt/ostra", laufzeit, tmp);
    EXPECT_TRUE(zweiter.andererLaeuft());
    EXPECT_TRUE(hervorgeholt(t, 1));
    ASSERT_EQ(t.ansicht.logZeilen.size(), 1);
    EXPECT_TRUE(t.ansicht.logZeilen[0].contains(QStringLiteral("Zweiter Start")));

    // Other program directories, also ones that differ in a byte that is no UTF-8, are modules
    // of their own.
    for (const QByteArray& anderer :
         {QByteArray("/opt/ostra2"), QByteArray("/opt/ostr\xe4"), QByteArray("/opt/ostr\xc3\xa4")}) {
        Einzelstart e(anderer, laufzeit, tmp);
        EXPECT_FALSE(e.andererLaeuft()) << anderer.toStdString();
    }
    EXPECT_EQ(t.ansicht.hervorgeholt, 1);

    // Once the first has ended (a crash leaves its socket: replaced), the next start is first.
    erster.reset();
    Einzelstart dritter("/opt/ostra", laufzeit, tmp);
    EXPECT_FALSE(dritter.andererLaeuft());
    TestModul t3;
    dritter.hoeren(t3.m);
    Einzelstart vierter("/opt/ostra", laufzeit, tmp);
    EXPECT_TRUE(vierter.andererLaeuft());
    EXPECT_TRUE(hervorgeholt(t3, 1));
}

// A running module that hangs takes no request; second starts still end at once (a full queue
// must not block them).
TEST_F(Einzeln, SecondStartsEndAlsoWhenTheFirstTakesNoRequest) {
    Einzelstart erster("/opt/ostra", laufzeit, tmp);
    ASSERT_FALSE(erster.andererLaeuft());
    for (int i = 0; i < 40; ++i) {
        Einzelstart zweiter("/opt/ostra", laufzeit, tmp);
        EXPECT_TRUE(zweiter.andererLaeuft());
    }
}

TEST_F(Einzeln, RuntimeDirectoryNotTheUsersAloneIsNotUsed) {
    // Group access, a link to a folder of our own, a missing one, a relative one, none.
    const QByteArray offen = QFile::encodeName(wurzel.path()) + "/offen";
    ASSERT_EQ(::mkdir(offen.constData(), 0700), 0);
    ::chmod(offen.constData(), 0750);
    const QByteArray verweis = QFile::encodeName(wurzel.path()) + "/verweis";
    ASSERT_EQ(::symlink(laufzeit.constData(), verweis.constData()), 0);
    const QByteArray ersatz = tmp + "/ostra-empfang-" + QByteArray::number(::getuid());
    for (const QByteArray& schlecht :
         {offen, verweis, laufzeit + "/fehlt", QByteArray("run"), QByteArray()}) {
        SCOPED_TRACE(schlecht.toStdString());
        Einzelstart e("/opt/ostra", schlecht, tmp);
        EXPECT_EQ(e.ordner(), ersatz);
        struct stat st {};
        ASSERT_EQ(::lstat(ersatz.constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The fallback holds like the runtime directory does.
        Einzelstart zweiter("/opt/ostra", schlecht, tmp);
        EXPECT_TRUE(zweiter.andererLaeuft());
    }
}

TEST_F(Einzeln, FallbackThatIsNotOursIsNeverUsedNorCreatedThrough) {
    const QByteArray ersatz = tmp + "/ostra-empfang-" + QByteArray::number(::getuid());
    const QByteArray fremd = QFile::encodeName(wurzel.path()) + "/fremd";
    ASSERT_EQ(::mkdir(fremd.constData(), 0700), 0);
    // A link planted under the fallback's name, and a folder others may write in.
    ASSERT_EQ(::symlink(fremd.constData(), ersatz.constData()), 0);
    {
        Einzelstart e("/opt/ostra", QByteArray(), tmp);
        EXPECT_TRUE(e.ordner().isEmpty());
        EXPECT_FALSE(e.andererLaeuft());
        EXPECT_TRUE(QDir(QFile::decodeName(fremd)).isEmpty()) << "created through the link";
    }
    ASSERT_EQ(::unlink(ersatz.constData()), 0);
    ASSERT_EQ(::mkdir(ersatz.constData(), 0700), 0);
    ::chmod(ersatz.constData(), 0777);
    Einzelstart e("/opt/ostra", QByteArray(), tmp);
    EXPECT_TRUE(e.ordner().isEmpty());
    EXPECT_TRUE(QDir(QFile::decodeName(ersatz)).isEmpty());
    // Without the check, every start runs: none of them is turned away.
    Einzelstart zweiter("/opt/ostra", QByteArray(), tmp);
    EXPECT_FALSE(zweiter.andererLaeuft());
}

} // namespace
} // namespace ostra
