#include "foundation/dateisystem_posix.h"
#include "foundation/druck.h"
#include "foundation/pfad.h"
#include "foundation/posix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <random>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ostra {
namespace {

struct Ordner {
    QTemporaryDir tmp;
    Pfad wurzel() const { return Pfad(QFile::encodeName(tmp.path())); }
    Pfad pfad(const char* name) const { return wurzel() / name; }
    QByteArray lokal(const char* name) const { return pfad(name).bytes(); }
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
    // Of a mode a member set, the access bits: no set-ID bit passes to the file we own.
    ASSERT_EQ(::chmod(o.lokal("a.ini").constData(), 07775), 0);
    ASSERT_TRUE(fs.ersetzen(o.pfad("a.ini"), "ausführbar"));
    EXPECT_EQ(o.rechte("a.ini"), 0775u);
}

TEST(PosixDateisystem, ReplaceClearsAwayTemporaryFilesOfKilledWritesOnly) {
    Ordner o;
    PosixDateisystem fs;
    auto liegenLassen = [&](const char* name, int alterSekunden) {
        QFile f(QFile::decodeName(o.lokal(name)));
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

// A change and an append wait while another module holds the file's lock (its change under
// way), and go through once it lets go: neither writes into the middle of another's.
TEST(PosixDateisystem, AChangeAndAnAppendWaitForAnotherModulesLock) {
    struct Fall {
        const char* was;
        std::function<bool(PosixDateisystem&, const Pfad&)> schreiben;
        QByteArray danach;
    };
    const Fall faelle[] = {
        {"aendern",
         [](PosixDateisystem& fs, const Pfad& p) {
             return fs.aendern(p, 1 << 20, [](const std::optional<QByteArray>& alt) {
                 return alt.value_or("") + "neu\r\n";
             }) == IDateisystem::Aenderung::Geschrieben;
         },
         "alt\r\nneu\r\n"},
        {"anhaengen", [](PosixDateisystem& fs, const Pfad& p) { return fs.anhaengen(p, "neu\r\n"); },
         "alt\r\nneu\r\n"},
    };
    for (const Fall& f : faelle) {
        Ordner o;
        ASSERT_TRUE(PosixDateisystem().ersetzen(o.pfad("datei"), "alt\r\n"));
        Deskriptor anderer(::open(o.lokal("datei").constData(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(anderer.fd(), LOCK_EX), 0);
        constexpr auto kGehalten = std::chrono::milliseconds(300);
        std::thread loslassen([&] {
            std::this_thread::sleep_for(kGehalten);
            ::flock(anderer.fd(), LOCK_UN);
        });
        PosixDateisystem fs;
        const auto anfang = std::chrono::steady_clock::now();
        const bool gut = f.schreiben(fs, o.pfad("datei"));
        const auto gewartet = std::chrono::steady_clock::now() - anfang;
        loslassen.join();
        EXPECT_TRUE(gut) << f.was << ": " << fs.letzterFehler().toStdString();
        EXPECT_GE(gewartet, kGehalten - std::chrono::milliseconds(20)) << f.was << " did not wait";
        EXPECT_EQ(fs.lesen(o.pfad("datei")), f.danach) << f.was;
    }
}

// The bound holds while the file is read, not only by the size the file gave before: a file
// that grows under the read (a member appending to it; /proc's files, which say they are
// empty, stand in for one) is not read past it.
TEST(PosixDateisystem, AReadStopsAtItsBoundAlsoWhereTheFileGrowsPastIt) {
    PosixDateisystem fs;
    const Pfad wachsend("/proc/self/maps");
    const auto ganz = fs.lesenHoechstens(wachsend, 1 << 20);
    ASSERT_TRUE(ganz.has_value());
    ASSERT_GT(ganz->size(), 200);
    EXPECT_FALSE(fs.lesenHoechstens(wachsend, 100).has_value());
}

TEST(PosixDateisystem, AppendCreatesAndAppends) {
    Ordner o;
    PosixDateisystem fs;
    EXPECT_TRUE(fs.anhaengen(o.pfad("log"), "a\r\n"));
    EXPECT_TRUE(fs.anhaengen(o.pfad("log"), "b\r\n"));
    EXPECT_EQ(fs.lesen(o.pfad("log")), QByteArray("a\r\nb\r\n"));
    EXPECT_TRUE(fs.existiert(o.pfad("log")));
    EXPECT_FALSE(fs.existiert(o.wurzel()));
    EXPECT_TRUE(fs.verzeichnisExistiert(o.wurzel()));
    EXPECT_TRUE(fs.loeschen(o.pfad("log")));
    EXPECT_FALSE(fs.existiert(o.pfad("log")));
    EXPECT_FALSE(fs.anhaengen(o.pfad("fehlt/log"), "x"));
}

// Names as a Windows installation brings them: found regardless of case, the exact name
// first; what is missing gets the lower-case name.
TEST(PosixDateisystem, NamesAreFoundRegardlessOfCase) {
    Ordner o;
    const QByteArray w = o.lokal("");
    for (const char* ordner : {"Kunde", "Kunde/FIRMEN", "Kunde/Empfang", "Beide", "Beide/kunde"})
        ASSERT_EQ(::mkdir((w + ordner).constData(), 0755), 0) << ordner;
    PosixDateisystem fs;
    for (const char* datei : {"Kunde/KUNDE.INI", "Kunde/OSTRA_EMPF.INI", "Kunde/FIRMEN/FILTER02.DAT",
                              "KOL_2.HLP", "Beide/KUNDE.INI", "Beide/kunde.ini", "Beide/Kunde.Ini"})
        ASSERT_TRUE(fs.ersetzen(o.pfad(datei), datei)) << datei;
    const Pfad basis = o.wurzel();
    struct Fall {
        const char* gesucht;
        const char* gefunden;
    };
    const Fall faelle[] = {
        {"kunde/kunde.ini", "Kunde/KUNDE.INI"},
        {"kunde/ostra_empf.ini", "Kunde/OSTRA_EMPF.INI"},
        {"kunde/firmen/filter02.dat", "Kunde/FIRMEN/FILTER02.DAT"},
        {"kunde/firmen/filter03.dat", "Kunde/FIRMEN/filter03.dat"}, // missing: lower case
        {"kol_2.hlp", "KOL_2.HLP"},
        {"kunde/", "Kunde/"},
        {"kunde/empfang/debug.geb", "Kunde/Empfang/debug.geb"},
        {"beide/kunde.ini", "Beide/kunde.ini"}, // the exact name wins over the others
        {"beide/KUNDE.ini", "Beide/KUNDE.INI"}, // else the first in byte order
        {"beide/KUNDE/x.ini", "Beide/kunde/x.ini"},
        {"Neu/Unter/Datei.INI", "neu/unter/datei.ini"}, // nothing there: every name lower case
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(fs.finden(basis, f.gesucht), basis / f.gefunden) << f.gesucht;
    EXPECT_EQ(fs.finden(basis + "/", "kol_2.hlp"), basis / "KOL_2.HLP");
    // The found name is the one written: no second, lower-case file beside it.
    const Pfad ini = fs.finden(basis, "kunde/ostra_empf.ini");
    ASSERT_TRUE(fs.ersetzen(ini, "[ANZEIGE]\r\n"));
    EXPECT_EQ(fs.lesen(o.pfad("Kunde/OSTRA_EMPF.INI")), QByteArray("[ANZEIGE]\r\n"));
    EXPECT_FALSE(fs.existiert(o.pfad("Kunde/ostra_empf.ini")));
}

// The numbered files of a folder looked up at once: the same files as finden and existiert
// name by name, found in one read of the folder.
TEST(PosixDateisystem, FilesLookedUpTogetherAreThoseFoundOneByOne) {
    Ordner o;
    ASSERT_EQ(::mkdir(o.lokal("FIRMEN").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(o.lokal("FIRMEN/filter05.dat").constData(), 0755), 0); // a folder
    PosixDateisystem fs;
    for (const char* datei : {"FIRMEN/filter01.dat", "FIRMEN/FILTER02.DAT", "FIRMEN/Filter03.Dat",
                              "FIRMEN/filter03.DAT", "FIRMEN/FILTER04.dat", "FIRMEN/filter04.dat"})
        ASSERT_TRUE(fs.ersetzen(o.pfad(datei), datei)) << datei;
    ASSERT_EQ(::symlink("filter01.dat", o.lokal("FIRMEN/filter07.dat").constData()), 0);
    ASSERT_EQ(::symlink("fehlt.dat", o.lokal("FIRMEN/FILTER06.DAT").constData()), 0); // leads nowhere
    std::vector<QByteArray> namen;
    for (int nn = 1; nn <= 9; ++nn)
        namen.push_back("filter0" + QByteArray::number(nn) + ".dat");
    for (const Pfad& ordner : {o.pfad("FIRMEN"), o.pfad("firmen"), o.pfad("FIRMEN/")}) {
        SCOPED_TRACE(ordner.anzeige().toStdString());
        const std::vector<std::optional<Pfad>> zusammen = fs.dateienFinden(ordner, namen);
        ASSERT_EQ(zusammen.size(), namen.size());
        for (size_t i = 0; i < namen.size(); ++i) {
            const Pfad einzeln = fs.finden(ordner, namen[i]);
            EXPECT_EQ(zusammen[i], fs.existiert(einzeln) ? std::optional<Pfad>(einzeln) : std::nullopt)
                << namen[i].toStdString();
        }
    }
    const std::vector<std::optional<Pfad>> gefunden = fs.dateienFinden(o.pfad("FIRMEN"), namen);
    EXPECT_EQ(gefunden[1], o.pfad("FIRMEN/FILTER02.DAT"));
    EXPECT_EQ(gefunden[2], o.pfad("FIRMEN/Filter03.Dat")); // the first of two spellings in byte order
    EXPECT_EQ(gefunden[3], o.pfad("FIRMEN/filter04.dat")); // the exact name before the others
    EXPECT_EQ(gefunden[4], std::nullopt);
    EXPECT_EQ(gefunden[5], std::nullopt);
    EXPECT_EQ(gefunden[6], o.pfad("FIRMEN/filter07.dat"));
    EXPECT_EQ(gefunden[8], std::nullopt);
    EXPECT_EQ(fs.dateienFinden(o.pfad("leer"), namen), std::vector<std::optional<Pfad>>(namen.size()));
}

// A program folder copied from an old disk, its name in Latin-1: every access works and
// lands in that folder, not in one of a decoded name.
TEST(PosixDateisystem, AFolderWhoseNameIsNotUtf8WorksLikeAnyOther) {
    Ordner o;
    const QByteArray latin1 = o.lokal("") + "Gr\xe4"
                                            "fe";
    ASSERT_EQ(::mkdir(latin1.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((latin1 + "/KUNDE").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((latin1 + "/KUNDE/empfang").constData(), 0755), 0);
    const Pfad basis(latin1);
    PosixDateisystem fs;
    EXPECT_TRUE(fs.verzeichnisExistiert(basis));
    const Pfad ini = fs.finden(basis, "kunde/kunde.ini");
    EXPECT_EQ(ini.bytes(), latin1 + "/KUNDE/kunde.ini");
    ASSERT_TRUE(fs.ersetzen(ini, "[SERIELL]\r\nComDaten=|2|19200|e,7,1|\r\n"))
        << fs.letzterFehler().toStdString();
    EXPECT_EQ(fs.lesen(ini), QByteArray("[SERIELL]\r\nComDaten=|2|19200|e,7,1|\r\n"));
    EXPECT_TRUE(fs.existiert(ini));
    const Pfad log = fs.finden(basis, "kunde/empfang/debug.geb");
    EXPECT_TRUE(fs.anhaengen(log, "a\r\n"));
    struct stat st {};
    EXPECT_EQ(::stat((latin1 + "/KUNDE/empfang/debug.geb").constData(), &st), 0);
    EXPECT_TRUE(fs.loeschen(log));
    QByteArrayList namen;
    Verzeichnisstrom d = Verzeichnisstrom::oeffnen(o.lokal("").constData());
    while (const dirent* e = d.naechster())
        if (QByteArrayView(e->d_name) != "." && QByteArrayView(e->d_name) != "..")
            namen.append(e->d_name);
    EXPECT_EQ(namen, QByteArrayList{"Gr\xe4"
                                    "fe"});
    // QTemporaryDir cannot name what it would have to remove.
    EXPECT_TRUE(fs.loeschen(ini));
    for (const char* ordner : {"/KUNDE/empfang", "/KUNDE", ""})
        EXPECT_EQ(::rmdir((latin1 + ordner).constData()), 0) << ordner;
}

// Files read one after another give what each read alone gives: sizes at every page edge and
// several megabytes (where helpers make the memory ready ahead), also when a file grows,
// shrinks or goes between the look that sized its buffer and its read. Each content is handed
// on before the next file is opened; an unreadable file, or a failure raised by the taker,
// ends the reads.
TEST(PosixDateisystem, FilesReadOneAfterAnotherGiveWhatEachReadGives) {
    Ordner o;
    PosixDateisystem fs;
    std::mt19937 zufall(24);
    auto inhalt = [&](qsizetype n) {
        QByteArray b(n, Qt::Uninitialized);
        for (char& c : b)
            c = static_cast<char>(zufall());
        return b;
    };
    const QByteArray wachsen = inhalt(3 << 20); // what the file of index 6 holds at its read
    const qsizetype groessen[] = {0, 1, 4095, 4096, 4097, 5 << 20, 3 << 20, 3 << 20, 2 << 20, 4096};
    std::vector<Pfad> pfade;
    std::vector<QByteArray> soll;
    for (const qsizetype n : groessen) {
        pfade.push_back(o.pfad(QByteArray("f" + QByteArray::number(pfade.size())).constData()));
        soll.push_back(inhalt(n));
        ASSERT_TRUE(fs.ersetzen(pfade.back(), soll.back()));
    }
    std::vector<QByteArray> gelesen;
    const size_t ende = fs.lesenNacheinander(pfade, -1, [&](size_t i, QByteArray b) {
        ASSERT_EQ(i, gelesen.size());
        gelesen.push_back(b);
        if (i == 5) { // before the next ones are opened: one grows, one shrinks
            ASSERT_TRUE(fs.ersetzen(pfade[6], soll[6] + wachsen));
            ASSERT_TRUE(fs.ersetzen(pfade[7], soll[7].first(1000)));
        }
    });
    EXPECT_EQ(ende, pfade.size());
    soll[6] += wachsen;
    soll[7].truncate(1000);
    ASSERT_EQ(gelesen.size(), soll.size());
    for (size_t i = 0; i < soll.size(); ++i)
        EXPECT_TRUE(gelesen[i] == soll[i])
            << i << ": " << gelesen[i].size() << " bytes, not " << soll[i].size();
    EXPECT_LT(gelesen[7].capacity(), 64 << 10) << "the shrunk file keeps no room of its old size";

    // A file gone since the look ends the reads there; so does one past the bound.
    gelesen.clear();
    EXPECT_EQ(fs.lesenNacheinander(pfade, -1,
                                   [&](size_t i, QByteArray b) {
                                       gelesen.push_back(b);
                                       if (i == 1) {
                                           ASSERT_TRUE(fs.loeschen(pfade[2]));
                                       }
                                   }),
              2u);
    EXPECT_EQ(gelesen.size(), 2u);
    EXPECT_EQ(fs.lesenNacheinander({pfade[0], pfade[5], pfade[1]}, 4 << 20, [](size_t, QByteArray) {}), 1u);

    // What the taker raises comes through, and nothing after it is read.
    gelesen.clear();
    EXPECT_THROW(fs.lesenNacheinander({pfade[5], pfade[6], pfade[8]}, -1,
                                      [&](size_t i, QByteArray b) {
                                          gelesen.push_back(b);
                                          if (i == 1)
                                              throw std::runtime_error("zu viele");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(gelesen.size(), 2u);
}

// A failed write tells why, with the path and the system's text.
TEST(PosixDateisystem, AFailedWriteTellsWhy) {
    Ordner o;
    PosixDateisystem fs;
    EXPECT_FALSE(fs.ersetzen(o.pfad("fehlt/a.ini"), "x"));
    EXPECT_EQ(fs.letzterFehler(),
              o.pfad("fehlt/a.ini").anzeige() + QStringLiteral(": ") + systemText(ENOENT));
    EXPECT_FALSE(fs.anhaengen(o.pfad("fehlt/log"), "x"));
    EXPECT_EQ(fs.letzterFehler(), o.pfad("fehlt/log").anzeige() + QStringLiteral(": ") + systemText(ENOENT));
    EXPECT_TRUE(fs.anhaengen(o.pfad("log"), "x"));
    EXPECT_EQ(fs.letzterFehler(), QString());
}

} // namespace
} // namespace ostra
