#include "foundation/dateisystem_posix.h"
#include "foundation/druck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostra {
namespace {

struct Ordner {
    QTemporaryDir tmp;
    QString pfad(const char* name) const {
        return tmp.path() + QStringLiteral("/") + QString::fromUtf8(name);
    }
    QByteArray lokal(const char* name) const { return QFile::encodeName(pfad(name)); }
    QStringList eintraege() const {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
    mode_t rechte(const char* name) const {
        struct stat st {};
        return ::stat(lokal(name).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST(PosixDateisystem, ReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
    Ordner o;
    PosixDateisystem fs;
    ASSERT_TRUE(fs.ersetzen(o.pfad("a.ini"), "alt"));
    ASSERT_EQ(::chmod(o.lokal("a.ini").constData(), 0604), 0);
    ASSERT_TRUE(fs.ersetzen(o.pfad("a.ini"), QByteArray("neu\0\xFF", 5)));
    EXPECT_EQ(fs.lesen(o.pfad("a.ini")), QByteArray("neu\0\xFF", 5));
    EXPECT_EQ(o.rechte("a.ini"), 0604u);
    EXPECT_EQ(o.eintraege(), QStringList{QStringLiteral("a.ini")});
}

TEST(PosixDateisystem, ReplaceClearsAwayTemporaryFilesOfKilledWritesOnly) {
    Ordner o;
    PosixDateisystem fs;
    auto liegenLassen = [&](const char* name, int alterSekunden) {
        QFile f(o.pfad(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("halb");
        f.close();
        const timespec zeit[2] = {{::time(nullptr) - alterSekunden, 0}, {::time(nullptr) - alterSekunden, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, o.lokal(name).constData(), zeit, 0), 0);
    };
    liegenLassen("a.ini.ostra-tmp.Xy12ab", 120); // left by a write killed two minutes ago
    liegenLassen("a.ini.ostra-tmp.Qw34cd", 0);   // a write that may still be running
    liegenLassen("a.ini.backup", 120);           // the customer's own copies
    liegenLassen("a.ini.240101", 120);
    liegenLassen("a.ini.Xy12ab", 120);
    liegenLassen("b.ini.ostra-tmp.Er56ef", 120); // another file's
    ASSERT_TRUE(fs.ersetzen(o.pfad("a.ini"), "neu"));
    QStringList erwartet{"a.ini",        "a.ini.240101",           "a.ini.Xy12ab",
                         "a.ini.backup", "a.ini.ostra-tmp.Qw34cd", "b.ini.ostra-tmp.Er56ef"};
    QStringList ist = o.eintraege();
    ist.sort();
    EXPECT_EQ(ist, erwartet);
}

TEST(PosixDateisystem, ANewFileGetsTheUsualPermissions) {
    Ordner o;
    PosixDateisystem fs;
    const mode_t alt = ::umask(022);
    const bool gut = fs.ersetzen(o.pfad("n.ini"), "x");
    ::umask(alt);
    ASSERT_TRUE(gut);
    EXPECT_EQ(o.rechte("n.ini"), 0644u);
}

TEST(PosixDateisystem, ReplaceInAMissingDirectoryFailsAndCreatesNothing) {
    Ordner o;
    PosixDateisystem fs;
    EXPECT_FALSE(fs.ersetzen(o.pfad("fehlt/a.ini"), "x"));
    EXPECT_EQ(o.eintraege(), QStringList());
    EXPECT_EQ(fs.lesen(o.pfad("fehlt/a.ini")), std::nullopt);
}

TEST(PosixDateisystem, ReplaceThroughALinkWritesItsTargetAndKeepsTheLink) {
    Ordner o;
    PosixDateisystem fs;
    ASSERT_TRUE(fs.ersetzen(o.pfad("ziel.ini"), "alt"));
    ASSERT_EQ(::symlink(o.lokal("ziel.ini").constData(), o.lokal("link.ini").constData()), 0);
    ASSERT_TRUE(fs.ersetzen(o.pfad("link.ini"), "neu"));
    struct stat st {};
    ASSERT_EQ(::lstat(o.lokal("link.ini").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fs.lesen(o.pfad("ziel.ini")), QByteArray("neu"));
}

// A full disk in the middle of the write: the old file stays whole, the half-written
// temporary goes.
TEST(PosixDateisystem, AWriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    Ordner o;
    PosixDateisystem fs;
    const QByteArray alt = "[A]\r\nk=alt\r\n";
    ASSERT_TRUE(fs.ersetzen(o.pfad("a.ini"), alt));

    struct rlimit vorher {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &vorher), 0);
    const auto signalVorher = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit eng = vorher;
    eng.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &eng), 0);
    const bool gut = fs.ersetzen(o.pfad("a.ini"), QByteArray(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &vorher);
    std::signal(SIGXFSZ, signalVorher);

    EXPECT_FALSE(gut);
    EXPECT_EQ(fs.lesen(o.pfad("a.ini")), alt);
    EXPECT_EQ(o.eintraege(), QStringList{QStringLiteral("a.ini")});
}

TEST(PosixDateisystem, AppendCreatesAndAppends) {
    Ordner o;
    PosixDateisystem fs;
    EXPECT_TRUE(fs.anhaengen(o.pfad("log"), "a\r\n"));
    EXPECT_TRUE(fs.anhaengen(o.pfad("log"), "b\r\n"));
    EXPECT_EQ(fs.lesen(o.pfad("log")), QByteArray("a\r\nb\r\n"));
    EXPECT_TRUE(fs.existiert(o.pfad("log")));
    EXPECT_FALSE(fs.existiert(o.tmp.path()));
    EXPECT_TRUE(fs.verzeichnisExistiert(o.tmp.path()));
    EXPECT_TRUE(fs.loeschen(o.pfad("log")));
    EXPECT_FALSE(fs.existiert(o.pfad("log")));
    EXPECT_FALSE(fs.anhaengen(o.pfad("fehlt/log"), "x"));
}

} // namespace
} // namespace ostra
