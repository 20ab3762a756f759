// The attacks of a member of the module's group on another user's (or root's) module: links
// planted in the shared folders, files that must stay as they are, folders that take no new
// file, a full disk. Each test looks at everything outside the module's own files afterwards.
// The tests that need a second user (a link of another owner, a module run by another user)
// need root: they take user ids that no account has (the kernel needs no account for them)
// and skip with a message otherwise.
#include "foundation/dateisystem_posix.h"
#include "foundation/druck.h"
#include "foundation/pfad.h"
#include "foundation/posix.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/benutzer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <random>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostra {
namespace {

#define NUR_ALS_ROOT()                                                                                       \
    if (::geteuid() != 0)                                                                                    \
    GTEST_SKIP() << "needs root (a second user owns the planted links); run the tests as root to see it"

using test::alsBenutzer;

// A user id without an account, different for each n.
uid_t fremdeKennung(int n) {
    return test::fremdeKennung(n, 47110);
}

QByteArray b(const QString& s) {
    return QFile::encodeName(s);
}

// Every entry below a folder with its kind, owner, mode, size and content: what must not
// change.
std::map<QByteArray, QByteArray> abbild(const QByteArray& wurzel) {
    std::map<QByteArray, QByteArray> bild;
    std::function<void(const QByteArray&)> gehen = [&](const QByteArray& ordner) {
        Verzeichnisstrom d = Verzeichnisstrom::oeffnen(ordner.constData());
        while (const dirent* e = d.naechster()) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray voll = ordner + '/' + name;
            struct stat st {};
            ::lstat(voll.constData(), &st);
            QByteArray zeile = QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(st.st_uid) + ' ' +
                               QByteArray::number(static_cast<qlonglong>(st.st_size));
            if (S_ISREG(st.st_mode)) {
                QFile f(QFile::decodeName(voll));
                if (f.open(QIODevice::ReadOnly))
                    zeile += ' ' + f.readAll();
            }
            bild[voll] = zeile;
            if (S_ISDIR(st.st_mode))
                gehen(voll);
        }
    };
    gehen(wurzel);
    return bild;
}

void schreiben(const QByteArray& pfad, const QByteArray& inhalt, mode_t rechte, uid_t eigner) {
    const int fd = ::open(pfad.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, rechte);
    ASSERT_GE(fd, 0) << pfad.constData();
    ASSERT_EQ(::write(fd, inhalt.constData(), static_cast<size_t>(inhalt.size())), inhalt.size());
    ::close(fd);
    ASSERT_EQ(::fchmodat(AT_FDCWD, pfad.constData(), rechte, 0), 0);
    ASSERT_EQ(::lchown(pfad.constData(), eigner, eigner), 0);
}

void verweis(const QByteArray& ziel, const QByteArray& pfad, uid_t eigner) {
    ASSERT_EQ(::symlink(ziel.constData(), pfad.constData()), 0) << pfad.constData();
    ASSERT_EQ(::lchown(pfad.constData(), eigner, eigner), 0);
}

// A victim's home with the files an attacker wants, and a shared folder kunde/ with empfang/
// that every user may write (as the group's folders are for its members).
struct Anlage {
    QTemporaryDir tmp;
    uid_t taeter = fremdeKennung(1);
    uid_t opfer = fremdeKennung(2);
    QByteArray wurzel = b(tmp.path());
    QByteArray heim = wurzel + "/opfer";
    QByteArray kunde = wurzel + "/kunde";
    QByteArray empfang = kunde + "/empfang";

    Anlage() {
        ::chmod(wurzel.constData(), 0755);
        ::mkdir(heim.constData(), 0755);
        EXPECT_EQ(::chown(heim.constData(), opfer, opfer), 0);
        schreiben(heim + "/.profile", "PATH=/usr/bin\n", 0644, opfer);
        schreiben(heim + "/.bashrc", "alias ll='ls -l'\n", 0644, opfer);
        ::mkdir(kunde.constData(), 0777);
        ::chmod(kunde.constData(), 0777);
        ::mkdir(empfang.constData(), 0777);
        ::chmod(empfang.constData(), 0777);
    }
    Pfad p(const QByteArray& pfad) const { return Pfad(pfad); }
};

// Each planted link, tried by the victim's own module and by root's: the write is refused
// with its reason and nothing outside the shared folder changes or appears.
TEST(Angriff, LinksOfAnotherUserAreNeverWrittenThroughNorCreatedThrough) {
    NUR_ALS_ROOT();
    struct Fall {
        const char* name;
        std::function<void(Anlage&)> pflanzen;
        const char* datei; // below kunde/
        bool anhaengen;
        const char* grund;
    };
    const Fall faelle[] = {
        {"ostra_empf.ini -> ~/.profile",
         [](Anlage& a) { verweis(a.heim + "/.profile", a.kunde + "/ostra_empf.ini", a.taeter); },
         "ostra_empf.ini", false, "anderen Benutzers"},
        {"debug.geb -> ~/.bashrc",
         [](Anlage& a) { verweis(a.heim + "/.bashrc", a.empfang + "/debug.geb", a.taeter); },
         "empfang/debug.geb", true, "anderen Benutzers"},
        {"debug.geb -> a file that is not there yet",
         [](Anlage& a) { verweis(a.heim + "/.ssh_rc", a.empfang + "/debug.geb", a.taeter); },
         "empfang/debug.geb", true, "anderen Benutzers"},
        {"empfang/ -> the victim's home",
         [](Anlage& a) {
             ::rmdir(a.empfang.constData());
             verweis(a.heim, a.empfang, a.taeter);
         },
         "empfang/debug.geb", true, "anderen Benutzers"},
        {"kunde.ini -> a relative way into the home",
         [](Anlage& a) { verweis("../opfer/.profile", a.kunde + "/kunde.ini", a.taeter); }, "kunde.ini",
         false, "anderen Benutzers"},
    };
    for (const Fall& f : faelle) {
        for (const bool alsRoot : {false, true}) {
            SCOPED_TRACE(std::string(f.name) +
                         (alsRoot ? ", module run by root" : ", module run by the victim"));
            Anlage a;
            f.pflanzen(a);
            const auto vorher = abbild(a.wurzel);
            const Pfad datei = a.p(a.kunde + '/' + f.datei);
            auto versuch = [&] {
                PosixDateisystem fs;
                const bool gut = f.anhaengen ? fs.anhaengen(datei, "13.12.2026 10:00:00  x\r\n")
                                             : fs.ersetzen(datei, "[ANZEIGE]\r\nStartX=10\r\n");
                EXPECT_FALSE(gut);
                EXPECT_TRUE(fs.letzterFehler().contains(QLatin1String(f.grund)))
                    << fs.letzterFehler().toStdString();
                EXPECT_TRUE(fs.letzterFehler().startsWith(datei.anzeige()));
                EXPECT_EQ(fs.lesen(datei), std::nullopt); // nor read through it
                return !gut;
            };
            EXPECT_TRUE(alsRoot ? versuch() : alsBenutzer(a.opfer, versuch));
            EXPECT_EQ(abbild(a.wurzel), vorher);
        }
    }
}

// Links that root or the running user made are followed, as before: an administrator may put
// the settings elsewhere. A link that points nowhere creates nothing, whoever made it.
TEST(Angriff, LinksOfRootAndOfTheUserWorkButNoneCreatesAFile) {
    NUR_ALS_ROOT();
    Anlage a;
    const QByteArray ablage = a.wurzel + "/ablage";
    ::mkdir(ablage.constData(), 0755);
    ASSERT_EQ(::chown(ablage.constData(), a.opfer, a.opfer), 0);
    schreiben(ablage + "/ostra_empf.ini", "[ANZEIGE]\r\nStartX=1\r\n", 0664, a.opfer);
    schreiben(ablage + "/debug.geb", "", 0664, a.opfer);
    verweis(ablage + "/ostra_empf.ini", a.kunde + "/ostra_empf.ini", 0);
    verweis(ablage + "/debug.geb", a.empfang + "/debug.geb", a.opfer);
    verweis(ablage + "/fehlt.ini", a.kunde + "/kunde.ini", 0);
    verweis(ablage + "/fehlt.geb", a.empfang + "/alt.geb", a.opfer);
    // Folder links as the package makes them (/opt/ostra-empfang/kunde -> /var/opt/...), one
    // absolute of root's, one relative of the user's.
    verweis(a.kunde, a.wurzel + "/kunde_root", 0);
    verweis("kunde/empfang", a.wurzel + "/empfang_eigen", a.opfer);
    EXPECT_TRUE(alsBenutzer(a.opfer, [&] {
        PosixDateisystem fs;
        EXPECT_TRUE(fs.anhaengen(a.p(a.wurzel + "/kunde_root/empfang/neu.geb"), "a\r\n"))
            << fs.letzterFehler().toStdString();
        EXPECT_TRUE(fs.anhaengen(a.p(a.wurzel + "/empfang_eigen/neu.geb"), "b\r\n"))
            << fs.letzterFehler().toStdString();
        EXPECT_EQ(fs.lesen(a.p(a.empfang + "/neu.geb")), QByteArray("a\r\nb\r\n"));
        EXPECT_TRUE(fs.ersetzen(a.p(a.kunde + "/ostra_empf.ini"), "[ANZEIGE]\r\nStartX=2\r\n"));
        EXPECT_TRUE(fs.anhaengen(a.p(a.empfang + "/debug.geb"), "zeile\r\n"));
        EXPECT_FALSE(fs.ersetzen(a.p(a.kunde + "/kunde.ini"), "x"));
        EXPECT_TRUE(fs.letzterFehler().contains(QLatin1String("ins Leere")));
        EXPECT_FALSE(fs.anhaengen(a.p(a.empfang + "/alt.geb"), "x"));
        EXPECT_TRUE(fs.letzterFehler().contains(QLatin1String("ins Leere")));
        return true;
    }));
    PosixDateisystem fs;
    EXPECT_EQ(fs.lesen(a.p(ablage + "/ostra_empf.ini")), QByteArray("[ANZEIGE]\r\nStartX=2\r\n"));
    EXPECT_EQ(fs.lesen(a.p(ablage + "/debug.geb")), QByteArray("zeile\r\n"));
    struct stat st {};
    ASSERT_EQ(::lstat((a.kunde + "/ostra_empf.ini").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(::lstat((ablage + "/fehlt.ini").constData(), &st), 0);
    EXPECT_NE(::lstat((ablage + "/fehlt.geb").constData(), &st), 0);
}

// Only regular files are written: a FIFO must not hang the module, a device must not be
// opened. Neither needs a second user.
TEST(Angriff, OnlyRegularFilesAreWritten) {
    QTemporaryDir tmp;
    const QByteArray o = b(tmp.path());
    ASSERT_EQ(::mkfifo((o + "/debug.geb").constData(), 0666), 0);
    ASSERT_EQ(::symlink("/dev/null", (o + "/null.geb").constData()), 0);
    ASSERT_EQ(::mkdir((o + "/ordner.ini").constData(), 0755), 0);
    PosixDateisystem fs;
    for (const char* name : {"debug.geb", "null.geb", "ordner.ini"}) {
        const Pfad pfad = Pfad(o + '/' + name);
        EXPECT_FALSE(fs.anhaengen(pfad, "x")) << name;
        EXPECT_FALSE(fs.letzterFehler().isEmpty()) << name;
        EXPECT_FALSE(fs.ersetzen(pfad, "x")) << name;
        EXPECT_FALSE(fs.letzterFehler().isEmpty()) << name;
    }
    struct stat st {};
    ASSERT_EQ(::lstat((o + "/debug.geb").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat((o + "/null.geb").constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A name with a second link (where the kernel's protected hard links are off, a member may
// give any file or link a second name in a shared folder) is trusted for nothing, whoever owns
// it: a file is neither read nor appended to nor written; a link is not followed, also when
// root made it.
TEST(Angriff, ANameWithASecondLinkIsNeitherReadNorWritten) {
    Anlage a;
    schreiben(a.heim + "/.bashrc", "alias ll='ls -l'\n", 0644, ::geteuid());
    ASSERT_EQ(::link((a.heim + "/.bashrc").constData(), (a.empfang + "/debug.geb").constData()), 0);
    ASSERT_EQ(::link((a.heim + "/.bashrc").constData(), (a.kunde + "/ostra_empf.ini").constData()), 0);
    const auto vorher = abbild(a.wurzel);
    PosixDateisystem fs;
    for (const char* name : {"/empfang/debug.geb", "/ostra_empf.ini"}) {
        const Pfad pfad = a.p(a.kunde + name);
        EXPECT_EQ(fs.lesen(pfad), std::nullopt) << name;
        EXPECT_TRUE(fs.leseHindernis(pfad).contains(QStringLiteral("harte Verknüpfung"))) << name;
        EXPECT_FALSE(fs.anhaengen(pfad, "id > /tmp/x\r\n")) << name;
        EXPECT_TRUE(fs.letzterFehler().contains(QStringLiteral("harte Verknüpfung"))) << name;
        EXPECT_FALSE(fs.ersetzen(pfad, "neu")) << name;
        EXPECT_TRUE(fs.letzterFehler().contains(QStringLiteral("harte Verknüpfung"))) << name;
    }
    // Nor in a row of reads: the reads end at it.
    schreiben(a.kunde + "/kunde.ini", "[SERIELL]\r\n", 0644, ::geteuid());
    std::vector<QByteArray> gelesen;
    EXPECT_EQ(fs.lesenNacheinander({a.p(a.kunde + "/kunde.ini"), a.p(a.kunde + "/ostra_empf.ini"),
                                    a.p(a.kunde + "/kunde.ini")},
                                   -1, [&](size_t, QByteArray inhalt) { gelesen.push_back(inhalt); }),
              1u);
    EXPECT_EQ(gelesen, std::vector<QByteArray>{"[SERIELL]\r\n"});
    ::unlink((a.kunde + "/kunde.ini").constData());
    EXPECT_EQ(abbild(a.wurzel), vorher);
}

// The hard link of a root-owned link: root's link to a file in a root-only folder, given a
// second name in the shared folder. Root's module and the victim's follow neither, for a read
// or a write, and nothing outside the shared folder changes. Where the kernel's protected hard
// links are on, a member cannot make such a name (root can, for the test).
TEST(Angriff, TheHardLinkOfRootsLinkIsNotFollowed) {
    NUR_ALS_ROOT();
    Anlage a;
    const QByteArray geheim = a.wurzel + "/nur_root";
    ASSERT_EQ(::mkdir(geheim.constData(), 0700), 0);
    schreiben(geheim + "/dienst.ini", "[ANZEIGE]\r\nStartX=1\r\n", 0644, 0);
    const QByteArray rootsVerweis = a.wurzel + "/roots_verweis";
    verweis(geheim + "/dienst.ini", rootsVerweis, 0);
    verweis(geheim, a.wurzel + "/roots_ordner", 0);
    if (::linkat(AT_FDCWD, rootsVerweis.constData(), AT_FDCWD, (a.kunde + "/ostra_empf.ini").constData(),
                 0) != 0)
        GTEST_SKIP() << "this machine gives a link no second name: " << std::strerror(errno);
    ASSERT_EQ(::linkat(AT_FDCWD, (a.wurzel + "/roots_ordner").constData(), AT_FDCWD,
                       (a.kunde + "/unter").constData(), 0),
              0);
    const auto vorher = abbild(a.wurzel);
    for (const bool alsRoot : {false, true}) {
        SCOPED_TRACE(alsRoot ? "module run by root" : "module run by the victim");
        auto versuch = [&] {
            PosixDateisystem fs;
            for (const QByteArray& name : {a.kunde + "/ostra_empf.ini", a.kunde + "/unter/dienst.ini"}) {
                const Pfad pfad = a.p(name);
                EXPECT_EQ(fs.lesen(pfad), std::nullopt) << name.constData();
                EXPECT_TRUE(fs.leseHindernis(pfad).contains(QStringLiteral("mehreren Namen")))
                    << fs.leseHindernis(pfad).toStdString();
                EXPECT_FALSE(fs.ersetzen(pfad, "[ANZEIGE]\r\nStartX=2\r\n")) << name.constData();
                EXPECT_TRUE(fs.letzterFehler().contains(QStringLiteral("mehreren Namen")))
                    << fs.letzterFehler().toStdString();
                EXPECT_FALSE(fs.anhaengen(pfad, "x\r\n")) << name.constData();
            }
            return true;
        };
        EXPECT_TRUE(alsRoot ? versuch() : alsBenutzer(a.opfer, versuch));
        EXPECT_EQ(abbild(a.wurzel), vorher);
    }
    // Under either of its names while it has two; with one name again it is followed as always.
    EXPECT_EQ(PosixDateisystem().lesen(a.p(rootsVerweis)), std::nullopt);
    ASSERT_EQ(::unlink((a.kunde + "/ostra_empf.ini").constData()), 0);
    EXPECT_EQ(PosixDateisystem().lesen(a.p(rootsVerweis)), QByteArray("[ANZEIGE]\r\nStartX=1\r\n"));
}

// Mode 0444 is Windows' read-only flag: root keeps it too.
TEST(Angriff, AFileWithoutAnyWriteBitStaysAsItIsAlsoForRoot) {
    QTemporaryDir tmp;
    const QByteArray o = b(tmp.path());
    schreiben(o + "/ostra_empf.ini", "[ANZEIGE]\r\nStartX=1\r\n", 0444, ::geteuid());
    schreiben(o + "/debug.geb", "alt\r\n", 0444, ::geteuid());
    const auto vorher = abbild(o);
    PosixDateisystem fs;
    EXPECT_FALSE(fs.ersetzen(Pfad(o + "/ostra_empf.ini"), "neu"));
    EXPECT_TRUE(fs.letzterFehler().contains(QStringLiteral("schreibgeschützt")));
    EXPECT_FALSE(fs.anhaengen(Pfad(o + "/debug.geb"), "neu\r\n"));
    EXPECT_TRUE(fs.letzterFehler().contains(QStringLiteral("schreibgeschützt")));
    EXPECT_EQ(abbild(o), vorher);
}

// A customer's read-only folder with a writable file: the file is written in place (as the
// user: root would be let in anyway). Growing, shrinking, and a write that goes past the
// file size limit, which keeps the old content whole.
TEST(Angriff, AFolderThatTakesNoNewFileGetsTheFileWrittenInPlace) {
    QTemporaryDir tmp;
    const uid_t nutzer = ::geteuid() == 0 ? fremdeKennung(3) : ::geteuid();
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    const QByteArray o = b(tmp.path()) + "/nur_lesen";
    ASSERT_EQ(::mkdir(o.constData(), 0755), 0);
    ASSERT_EQ(::chown(o.constData(), nutzer, nutzer), 0);
    schreiben(o + "/ostra_empf.ini", "[OPTIONEN]\r\nHinweiston=0\r\n", 0644, nutzer);
    ASSERT_EQ(::chmod(o.constData(), 0555), 0);
    struct stat vorher {};
    ASSERT_EQ(::stat((o + "/ostra_empf.ini").constData(), &vorher), 0);
    const Pfad datei = Pfad(o + "/ostra_empf.ini");
    auto arbeit = [&] {
        PosixDateisystem fs;
        const QByteArray lang = "[OPTIONEN]\r\nHinweiston=-1\r\nNurZahlen=-1\r\n";
        EXPECT_TRUE(fs.ersetzen(datei, lang)) << fs.letzterFehler().toStdString();
        EXPECT_EQ(fs.lesen(datei), lang);
        EXPECT_TRUE(fs.ersetzen(datei, "[OPTIONEN]\r\n")) << fs.letzterFehler().toStdString();
        EXPECT_EQ(fs.lesen(datei), QByteArray("[OPTIONEN]\r\n"));

        struct rlimit alt {};
        ::getrlimit(RLIMIT_FSIZE, &alt);
        const auto signalVorher = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit eng = alt;
        eng.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &eng);
        const bool gut = fs.ersetzen(datei, QByteArray(100000, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &alt);
        std::signal(SIGXFSZ, signalVorher);
        EXPECT_FALSE(gut);
        EXPECT_TRUE(fs.letzterFehler().endsWith(systemText(EFBIG))) << fs.letzterFehler().toStdString();
        EXPECT_EQ(fs.lesen(datei), QByteArray("[OPTIONEN]\r\n"));
        return true;
    };
    EXPECT_TRUE(nutzer == ::geteuid() ? arbeit() : alsBenutzer(nutzer, arbeit));
    struct stat nachher {};
    ASSERT_EQ(::stat((o + "/ostra_empf.ini").constData(), &nachher), 0);
    EXPECT_EQ(nachher.st_ino, vorher.st_ino);
    EXPECT_EQ(abbild(o).size(), 1u); // no temporary file anywhere
    ::chmod(o.constData(), 0755);
}

// A write killed at any moment, its steps held apart so that the kill falls between them:
// the file holds the old content or the new one, in place (a folder that takes no new file)
// as well as through a temporary file. In place, a shorter new content may stand with blanks
// behind it before the file is cut to its length, which reads as the new content.
TEST(Angriff, AWriteKilledBetweenItsStepsLeavesTheOldOrTheNewContent) {
    QTemporaryDir tmp;
    const bool root = ::geteuid() == 0;
    const uid_t nutzer = root ? fremdeKennung(7) : ::geteuid();
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    const QByteArray frei = b(tmp.path()) + "/frei";
    const QByteArray fest = b(tmp.path()) + "/fest";
    struct Fall {
        const char* name;
        QByteArray alt;
        QByteArray neu;
    };
    const Fall faelle[] = {
        {"longer", "[ANZEIGE]\r\nStartX=700\r\nStartY=300\r\n", "[ANZEIGE]\r\nStartX=1500\r\nStartY=300\r\n"},
        {"shorter", "[ANZEIGE]\r\nStartX=1500\r\nStartY=300\r\n", "[ANZEIGE]\r\nStartX=70\r\nStartY=300\r\n"},
        {"as long", "[ANZEIGE]\r\nStartX=700\r\nStartY=300\r\n", "[ANZEIGE]\r\nStartX=710\r\nStartY=300\r\n"},
    };
    constexpr int kHalt = 4; // ms between two steps
    std::mt19937 zufall(25);
    for (const QByteArray& ordner : {frei, fest}) {
        const bool anOrt = ordner == fest;
        ASSERT_EQ(::mkdir(ordner.constData(), 0755), 0);
        ASSERT_EQ(::chown(ordner.constData(), nutzer, nutzer), 0);
        const QByteArray datei = ordner + "/ostra_empf.ini";
        for (const Fall& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + (anOrt ? ", in place" : ", through a temporary file"));
            std::map<std::string, int> gesehen;
            for (int runde = 0; runde < (anOrt ? 60 : 20); ++runde) {
                ::chmod(ordner.constData(), 0755);
                ::unlink(datei.constData());
                schreiben(datei, f.alt, 0644, nutzer);
                if (anOrt) {
                    ASSERT_EQ(::chmod(ordner.constData(), 0555), 0);
                }
                const pid_t kind = ::fork();
                if (kind == 0) {
                    if (root &&
                        (::setgroups(0, nullptr) != 0 || ::setgid(nutzer) != 0 || ::setuid(nutzer) != 0))
                        ::_exit(3);
                    PosixDateisystem fs;
                    fs.zwischenhaltSetzen([](PosixDateisystem::Schritt) { ::poll(nullptr, 0, kHalt); });
                    ::_exit(fs.ersetzen(Pfad(datei), f.neu) ? 0 : 1);
                }
                ::poll(nullptr, 0, static_cast<int>(zufall() % (3 * kHalt + 2)));
                ::kill(kind, SIGKILL);
                int status = 0;
                ASSERT_EQ(::waitpid(kind, &status, 0), kind);
                ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the write failed: " << status;
                ::chmod(ordner.constData(), 0755);
                const QByteArray ist = PosixDateisystem().lesen(Pfad(datei)).value_or("(nicht lesbar)");
                const auto mitLeerstellen = [&](const QByteArray& vorn) {
                    return anOrt && ist.startsWith(vorn) &&
                           ist.size() <= std::max(f.alt.size(), f.neu.size()) &&
                           ist.mid(vorn.size()).count(' ') == ist.size() - vorn.size();
                };
                if (ist == f.alt)
                    ++gesehen["old"];
                else if (ist == f.neu)
                    ++gesehen["new"];
                else if (mitLeerstellen(f.neu))
                    ++gesehen["new before the cut"];
                else
                    ADD_FAILURE() << "torn after a kill:\n" << ist.constData();
                // What a killed write leaves beside the file is cleared by the next one.
                Verzeichnisstrom d = Verzeichnisstrom::oeffnen(ordner.constData());
                while (const dirent* e = d.naechster())
                    if (QByteArrayView(e->d_name).startsWith("ostra_empf.ini.ostra-tmp."))
                        ::unlinkat(::dirfd(d.get()), e->d_name, 0);
            }
            // The kills fell before, between and after the steps.
            EXPECT_GT(gesehen["old"], 0);
            EXPECT_GT(gesehen["new"] + gesehen["new before the cut"], 0);
        }
    }
    ::chmod(fest.constData(), 0755);
}

// In a sticky folder another user's file cannot be renamed over, though it may be writable
// for us: it is written in place.
TEST(Angriff, AnotherUsersWritableFileInAStickyFolderIsWrittenInPlace) {
    NUR_ALS_ROOT();
    QTemporaryDir tmp;
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    const QByteArray o = b(tmp.path()) + "/klebrig";
    ASSERT_EQ(::mkdir(o.constData(), 0755), 0);
    ASSERT_EQ(::chmod(o.constData(), 01777), 0);
    const uid_t eigner = fremdeKennung(5);
    schreiben(o + "/ostra_empf.ini", "[ANZEIGE]\r\n", 0666, eigner);
    EXPECT_TRUE(alsBenutzer(fremdeKennung(6), [&] {
        PosixDateisystem fs;
        EXPECT_TRUE(fs.ersetzen(Pfad(o + "/ostra_empf.ini"), "[ANZEIGE]\r\nStartX=5\r\n"))
            << fs.letzterFehler().toStdString();
        return true;
    }));
    struct stat st {};
    ASSERT_EQ(::stat((o + "/ostra_empf.ini").constData(), &st), 0);
    EXPECT_EQ(st.st_uid, eigner);
    EXPECT_EQ(PosixDateisystem().lesen(Pfad(o + "/ostra_empf.ini")), QByteArray("[ANZEIGE]\r\nStartX=5\r\n"));
    EXPECT_EQ(abbild(o).size(), 1u);
}

// A real full disk (a small tmpfs): the old file stays whole both when the temporary file
// cannot be filled and when the file is written in place; the reason is the system's.
TEST(Angriff, AFullDiskKeepsTheOldFileWhole) {
    NUR_ALS_ROOT();
    QTemporaryDir tmp;
    const QByteArray o = b(tmp.path());
    if (::mount("tmpfs", o.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Aushaengen {
        QByteArray o;
        ~Aushaengen() { ::umount2(o.constData(), MNT_DETACH); }
    } aushaengen{o};
    const uid_t nutzer = fremdeKennung(4);
    const QByteArray alt = "[ANZEIGE]\r\nStartX=10\r\nStartY=10\r\n";
    const QByteArray frei = o + "/frei";
    const QByteArray fest = o + "/fest";
    for (const QByteArray& ordner : {frei, fest}) {
        ASSERT_EQ(::mkdir(ordner.constData(), 0755), 0);
        ASSERT_EQ(::chown(ordner.constData(), nutzer, nutzer), 0);
        schreiben(ordner + "/ostra_empf.ini", alt, 0644, nutzer);
    }
    ASSERT_EQ(::chmod(fest.constData(), 0555), 0);
    // Fill the disk up to the last byte.
    const int fd = ::open((o + "/fuelle").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
    const auto vorher = abbild(o);
    EXPECT_TRUE(alsBenutzer(nutzer, [&] {
        PosixDateisystem fs;
        for (const QByteArray& ordner : {frei, fest}) {
            const Pfad datei = Pfad(ordner + "/ostra_empf.ini");
            EXPECT_FALSE(fs.ersetzen(datei, alt + QByteArray(20000, ';') + "\r\n")) << ordner.constData();
            EXPECT_TRUE(fs.letzterFehler().endsWith(systemText(ENOSPC))) << fs.letzterFehler().toStdString();
        }
        return true;
    }));
    EXPECT_EQ(abbild(o), vorher);
}

} // namespace
} // namespace ostra
