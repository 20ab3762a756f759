// The companion telephone system (tools/tk-anlage) against the termios backend: what the
// end-to-end tests and a person trying the module rely on, its output lines, its link and
// its line held with XOFF.
#include "port/port_linux.h"
#include "support/doubles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace ostra {
namespace {

// OSTRA_BAU is the build folder, set at compile time. The companion must have been built there, or
// the child ends with 127.
const std::string Programm = std::string(OSTRA_BAU) + "/tools/tk-anlage/ostra-tk-anlage";

// The companion as a child process, stdin and stdout on pipes.
class Anlage {
public:
    // With `eingabe` (a terminal, say) that is its stdin instead of the pipe.
    explicit Anlage(const std::vector<std::string>& argumente, int eingabe = -1) {
        int ein[2], aus[2];
        // O_CLOEXEC closes the pipe ends in the child at exec. The copies made by dup2 do not
        // carry the flag, so the companion keeps just its stdin and stdout of them.
        if (pipe2(ein, O_CLOEXEC) != 0 || pipe2(aus, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(eingabe >= 0 ? eingabe : ein[0], 0);
            dup2(aus[1], 1);
            // The pointers lead into Programm and argumente, which live until execv replaces the
            // process. The list must end with a null pointer.
            std::vector<char*> argv{const_cast<char*>(Programm.c_str())};
            for (const auto& a : argumente)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(Programm.c_str(), argv.data());
            // Reached when execv fails. _exit skips the exit handlers and the buffered output that
            // the child copied from the test program.
            _exit(127);
        }
        // The parent gives up the child's ends. If it kept the write end of aus, a read would
        // never see the end of output after the companion is gone.
        close(ein[0]);
        close(aus[1]);
        schreiben_ = ein[1];
        lesen_ = aus[0];
    }
    ~Anlage() {
        // A child already waited for by ende() is left alone: its number may belong to another
        // process by now.
        if (pid_ > 0 && !beendet_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(schreiben_);
        close(lesen_);
    }

    // The next line, or "" when none comes within `ms`.
    std::string zeile(int ms = 3000) {
        // Fixed once for the whole call, so output that trickles in does not extend the wait.
        const auto frist = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // The buffer is searched before any read, since one read may bring several lines and
            // they are handed out one by one.
            const auto ende = puffer_.find('\n');
            if (ende != std::string::npos) {
                std::string z = puffer_.substr(0, ende);
                puffer_.erase(0, ende + 1);
                return z;
            }
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                frist - std::chrono::steady_clock::now());
            pollfd p{lesen_, POLLIN, 0};
            if (rest.count() <= 0 || poll(&p, 1, static_cast<int>(rest.count())) <= 0)
                return {};
            char b[512];
            const ssize_t n = read(lesen_, b, sizeof b);
            if (n <= 0)
                return {};
            puffer_.append(b, static_cast<size_t>(n));
        }
    }
    // The event of the next line, without its time stamp (which is checked on the way).
    std::string ereignis(int ms = 3000) {
        const std::string z = zeile(ms);
        static const std::regex zeit(R"(^\d\d:\d\d:\d\d\.\d\d\d (.*)$)");
        std::smatch m;
        if (!std::regex_match(z, m, zeit))
            return "(no line or no time stamp: " + z + ")";
        return m[1];
    }
    void befehl(const std::string& text) {
        const std::string z = text + "\n";
        EXPECT_EQ(write(schreiben_, z.data(), z.size()), static_cast<ssize_t>(z.size()));
    }
    void signal(int nummer) { kill(pid_, nummer); }
    // Its exit status; -1 for a signal, -2 when it is still running after 5 s (then killed).
    int ende() {
        int status = 0;
        // Up to 500 rounds of 10 ms. The round in which waitpid returns the child fills status and
        // ends the loop; the call after it then fails with -1, not 0, and leaves status as it is.
        for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            poll(nullptr, 0, 10);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            beendet_ = true;
            return -2;
        }
        beendet_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int schreiben_ = -1;
    int lesen_ = -1;
    // Output read past the last line handed out.
    std::string puffer_;
    // Set once the child has been waited for, after which pid_ must not be signalled any more.
    bool beendet_ = false;
};

// Qt gives the target as an absolute path, and an empty string where pfad is no link.
QString verweisZiel(const QString& pfad) {
    return QFileInfo(pfad).symLinkTarget();
}

TEST(TkAnlage, ShowsWhatTheModuleSendsAndKeepsTheLinkAcrossAReopen) {
    QTemporaryDir basis;
    Anlage anlage({"--programm", basis.path().toStdString(), "--port", "2"});
    // Wait for this line before opening the port: it names the terminal and the link, and the link
    // is in place by then.
    const std::string bereit = anlage.ereignis();
    const QString verweis = basis.path() + QStringLiteral("/dosdevices/com2");
    ASSERT_EQ(bereit, "BEREIT " + verweisZiel(verweis).toStdString() + " " + verweis.toStdString());

    LinuxSeriell port([&] { return pfadAus(basis.path()); });
    // The second round opens the same link after a close, which shows that both the link and the
    // companion outlive the module's hold on the port.
    for (int runde = 0; runde < 2; ++runde) {
        const Geoeffnet offen = port._lopen(QStringLiteral("com2"), 2);
        const int h = offen.handle;
        ASSERT_GE(h, 0) << offen.ergebnis.text.toStdString();
        port.SetCommTimeouts(h, COMMTIMEOUTS{0xFFFFFFFF, 0xFFFFFFFF, 1000, 10, 10});
        DCB dcb;
        // Two stop bits show below as CSTOPB=1, even parity as PARODD=0. fOutX appears as IXON and
        // fInX as IXOFF.
        ASSERT_TRUE(BuildCommDCBA(QStringLiteral("19200,e,7,2"), dcb));
        dcb.fOutX = dcb.fInX = true;
        port.SetCommState(h, dcb);

        anlage.befehl("einstellungen");
        EXPECT_EQ(anlage.ereignis(),
                  "EINSTELLUNGEN speed=19200 CSTOPB=1 PARODD=0 CMSPAR=0 IXON=1 IXOFF=1 IXANY=0 "
                  "CLOCAL=1 HUPCL=0 EXKLUSIV=1");
        port._lwrite(h, QByteArray("\x06", 1), 1);
        EXPECT_EQ(anlage.ereignis(), "ACK");
        // Twelve bytes with CR LF. The companion leaves out the line end and escapes the quotation
        // marks, the backslash and the byte 0xE4, so the event is plain ASCII.
        port.WriteFile(h, QByteArray("DIAL \"7\"\\\xE4\r\n"), 12);
        EXPECT_EQ(anlage.ereignis(), R"(ZEILE "DIAL \"7\"\\\xE4")");
        port.WriteFile(h, QByteArray("\r\n"), 2);
        EXPECT_EQ(anlage.ereignis(), R"(ZEILE "")");
        port.WriteFile(h, QByteArray("x\n\x06"), 3); // no CR LF: bytes, once the line is quiet
        EXPECT_EQ(anlage.ereignis(), "BYTES 78 0A 06");
        port._lwrite(h, QByteArray("\x0F", 1), 1);
        EXPECT_EQ(anlage.ereignis(), "SI");
        port._lclose(h);

        anlage.befehl("einstellungen"); // as the companion left it, no longer held
        EXPECT_EQ(anlage.ereignis(),
                  "EINSTELLUNGEN speed=9600 CSTOPB=0 PARODD=0 CMSPAR=0 IXON=0 IXOFF=0 IXANY=0 "
                  "CLOCAL=1 HUPCL=0 EXKLUSIV=0");
    }

    anlage.befehl("ende");
    EXPECT_EQ(anlage.ereignis(), "ENDE");
    // Waits for the process to end, so the link is looked at after the companion has cleaned up.
    EXPECT_EQ(anlage.ende(), 0);
    EXPECT_FALSE(QFileInfo(verweis).isSymLink());
}

TEST(TkAnlage, HoldsTheLineWithXoffUntilXon) {
    QTemporaryDir basis;
    Anlage anlage({"--programm", basis.path().toStdString()});
    // rfind from position 0 can match at the very start alone, so this is a test for the prefix.
    ASSERT_EQ(anlage.ereignis().rfind("BEREIT ", 0), 0u);
    LinuxSeriell port([&] { return pfadAus(basis.path()); });
    const Geoeffnet offen = port._lopen(QStringLiteral("com1"), 2);
    const int h = offen.handle;
    ASSERT_GE(h, 0) << offen.ergebnis.text.toStdString();
    // By the Win32 rule the last two values give a write 10 ms per byte and 10 ms on top: 60 ms
    // for the five bytes below.
    port.SetCommTimeouts(h, COMMTIMEOUTS{0, 0, 0, 10, 10});
    DCB dcb;
    BuildCommDCBA(QStringLiteral("9600,n,8,1"), dcb);
    dcb.fOutX = dcb.fInX = true;
    port.SetCommState(h, dcb);

    anlage.befehl("xoff");
    EXPECT_EQ(anlage.ereignis(), "GESENDET XOFF");
    poll(nullptr, 0, 100); // the line discipline takes the byte in asynchronously
    int n = -1;
    // The line is held, so the write runs into its time limit and reports that nothing went out,
    // instead of blocking until XON.
    n = port.WriteFile(h, QByteArray("ATH\r\n"), 5).anzahl;
    EXPECT_EQ(n, 0);
    // The companion stays silent for 200 ms as well: no byte slipped past the hold.
    EXPECT_EQ(anlage.zeile(200), "");
    anlage.befehl("xon");
    EXPECT_EQ(anlage.ereignis(), "GESENDET XON");
    poll(nullptr, 0, 100);
    n = port.WriteFile(h, QByteArray("ATH\r\n"), 5).anzahl;
    EXPECT_EQ(n, 5);
    EXPECT_EQ(anlage.ereignis(), R"(ZEILE "ATH")");
    // An unknown command is answered with an error line that quotes it.
    anlage.befehl("gibtsnicht");
    EXPECT_EQ(anlage.ereignis(), R"(FEHLER unbekannter Befehl "gibtsnicht")");
}

// The customer's mapping that the companion finds comes back as it was, however the companion
// ends; without one its own link goes; a mapping someone made meanwhile stays.
TEST(TkAnlage, PutsBackTheLinkItFoundHoweverItEnds) {
    enum class Ende { Befehl, Sigterm, Sigint, Sighup, TerminalWeg };
    const struct {
        const char* was;
        Ende ende;
    } wege[] = {{"ende", Ende::Befehl},
                {"SIGTERM", Ende::Sigterm},
                {"SIGINT", Ende::Sigint},
                {"SIGHUP", Ende::Sighup},
                {"its terminal hangs up", Ende::TerminalWeg}};
    for (const auto& weg : wege) {
        // Five ways to end with three findings each make fifteen runs. The second finding points
        // to a terminal that does not exist: the link must come back by its text, whether or not
        // its target is there.
        for (const char* vorher : {"/dev/serial/by-id/usb-FTDI_A1-if00-port0", "/dev/pts/gibtsnicht", ""}) {
            SCOPED_TRACE(std::string(weg.was) + ", found: " + (*vorher ? vorher : "(none)"));
            QTemporaryDir basis;
            const QString verweis = basis.path() + QStringLiteral("/dosdevices/com1");
            ASSERT_TRUE(QDir().mkpath(basis.path() + QStringLiteral("/dosdevices")));
            if (*vorher) {
                ASSERT_TRUE(QFile::link(QString::fromUtf8(vorher), verweis));
            }
            // Stays -1 except when the terminal is to hang up; Anlage then uses its pipe for
            // stdin.
            int terminal = -1, seite = -1;
            if (weg.ende == Ende::TerminalWeg) {
                ASSERT_EQ(openpty(&terminal, &seite, nullptr, nullptr, nullptr), 0);
                // If the child inherited this end too, closing it in the test would hang nothing
                // up.
                fcntl(terminal, F_SETFD, FD_CLOEXEC); // the terminal's own end stays the test's
            }
            // The slash at the end is deliberate: the link is still expected to be printed without
            // a doubled one.
            Anlage anlage({"--programm", basis.path().toStdString() + "/"}, seite);
            // The child has its own copy since the fork; the test's copy is not needed any more.
            if (seite >= 0)
                close(seite);
            const std::string bereit = anlage.ereignis();
            ASSERT_EQ(bereit.rfind("BEREIT /dev/pts/", 0), 0u) << bereit;
            EXPECT_EQ(bereit.substr(bereit.rfind(' ') + 1), verweis.toStdString());
            // The device stands between "BEREIT ", seven characters, and the last space. In
            // "BEREIT /dev/pts/5 /tmp/a/dosdevices/com1" that space is at 17, which leaves ten
            // characters, "/dev/pts/5". This holds as long as the link's path has no space.
            EXPECT_EQ(verweisZiel(verweis).toStdString(), bereit.substr(7, bereit.rfind(' ') - 7));
            switch (weg.ende) {
            case Ende::Befehl:
                anlage.befehl("ende");
                break;
            case Ende::Sigterm:
                anlage.signal(SIGTERM);
                break;
            case Ende::Sigint:
                anlage.signal(SIGINT);
                break;
            case Ende::Sighup:
                anlage.signal(SIGHUP);
                break;
            case Ende::TerminalWeg:
                // Closes the master side, so the terminal that is the companion's stdin hangs up.
                close(terminal);
                break;
            }
            EXPECT_EQ(anlage.ereignis(), "ENDE");
            // Status 0 for the signals too: a companion killed by one without cleaning up would
            // give -1.
            EXPECT_EQ(anlage.ende(), 0);
            if (*vorher) {
                EXPECT_EQ(QFile::symLinkTarget(verweis), QString::fromUtf8(vorher))
                    << "the customer's mapping is back";
            } else {
                EXPECT_FALSE(QFileInfo(verweis).isSymLink()) << "the companion's own link is gone";
            }
            // QDir::System is needed to list links whose target does not exist; without it a
            // leftover of that kind would go unseen.
            EXPECT_EQ(QDir(basis.path() + QStringLiteral("/dosdevices"))
                          .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                          .size(),
                      *vorher ? 1 : 0)
                << "nothing else is left behind";
        }
    }

    // What the technician mapped while the companion ran is not undone.
    QTemporaryDir basis;
    const QString verweis = basis.path() + QStringLiteral("/dosdevices/com1");
    ASSERT_TRUE(QDir().mkpath(basis.path() + QStringLiteral("/dosdevices")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ttyUSB0"), verweis));
    Anlage anlage({"--programm", basis.path().toStdString()});
    ASSERT_EQ(anlage.ereignis().rfind("BEREIT ", 0), 0u);
    ASSERT_TRUE(QFile::remove(verweis));
    // The entry has the same name but is no longer the companion's link. At its end it must see
    // that and neither remove it nor put the old /dev/ttyUSB0 back over it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ttyUSB1"), verweis));
    anlage.befehl("ende");
    EXPECT_EQ(anlage.ereignis(), "ENDE");
    EXPECT_EQ(anlage.ende(), 0);
    EXPECT_EQ(QFile::symLinkTarget(verweis), QStringLiteral("/dev/ttyUSB1"));
}

// The companion stands in for COMn where the module opens it: the entry found by the module's
// lookup, in the folder as a Windows installation spells it, and no second folder beside it.
TEST(TkAnlage, TakesTheEntryTheModuleOpensInAnyCase) {
    const struct {
        const char* ordner;  // the installation's folder, or none
        const char* eintrag; // its entry for COM2 (the customer's mapping), or none
    } faelle[] = {{"DOSDEVICES", "COM2"}, {"DOSDEVICES", ""}, {"Dosdevices", "com2"}, {"", ""}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(*f.ordner ? f.ordner : "(none)") + "/" + f.eintrag);
        QTemporaryDir basis;
        // With no folder given, this is the base path with a slash, and the companion has to make
        // the folder itself.
        const QString ordner = basis.path() + QLatin1Char('/') + QString::fromLatin1(f.ordner);
        if (*f.ordner) {
            ASSERT_TRUE(QDir().mkpath(ordner));
        }
        const QString kunde = ordner + QLatin1Char('/') + QString::fromLatin1(f.eintrag);
        if (*f.eintrag) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ttyUSB0"), kunde));
        }
        Anlage anlage({"--programm", basis.path().toStdString(), "--port", "2"});
        const std::string bereit = anlage.ereignis();
        ASSERT_EQ(bereit.rfind("BEREIT /dev/pts/", 0), 0u) << bereit;
        // Looked up after BEREIT, so the module's own search finds the entry as the companion left
        // it, in whatever case it is spelled.
        const QString verweis = comPfad(pfadAus(basis.path()), 2).anzeige();
        EXPECT_EQ(bereit.substr(bereit.rfind(' ') + 1), verweis.toStdString());
        EXPECT_EQ(verweisZiel(verweis).toStdString(), bereit.substr(7, bereit.rfind(' ') - 7));
        // An existing folder must be used under its own spelling; a new "dosdevices" beside
        // "DOSDEVICES" would fail here and in the count below.
        if (*f.ordner) {
            EXPECT_TRUE(verweis.startsWith(ordner + QLatin1Char('/'))) << verweis.toStdString();
        }
        EXPECT_EQ(QDir(basis.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
                  1)
            << "no second folder";
        anlage.befehl("ende");
        EXPECT_EQ(anlage.ereignis(), "ENDE");
        EXPECT_EQ(anlage.ende(), 0);
        if (*f.eintrag) {
            // The mapping is back under the spelling it had, COM2 as well as com2.
            EXPECT_EQ(QFile::symLinkTarget(kunde), QStringLiteral("/dev/ttyUSB0"));
        }
    }
}

TEST(TkAnlage, RejectsBadArguments) {
    QTemporaryDir basis;
    const std::string dir = basis.path().toStdString();
    // A port is a plain decimal number: 0 and 256 lie outside the range, and a leading zero, a
    // trailing letter or a path is refused. The folder after --programm must be given.
    const std::vector<std::vector<std::string>> faelle = {
        {},
        {"--port", "1"},
        {"--programm"},
        {"--programm", dir, "--port", "0"},
        {"--programm", dir, "--port", "256"},
        {"--programm", dir, "--port", "01"},
        {"--programm", dir, "--port", "1x"},
        {"--programm", dir, "--port", "../x"},
        {"--programm", dir, "--gibtsnicht"},
    };
    for (const auto& argumente : faelle) {
        Anlage anlage(argumente);
        // Each case has to end by itself with status 2; a companion that started after all would
        // give -2 after 5 s.
        EXPECT_EQ(anlage.ende(), 2) << (argumente.empty() ? "(none)" : argumente.back());
    }
    // Arguments are checked before anything is created, so a refused start leaves no folder
    // behind.
    EXPECT_FALSE(QFileInfo::exists(basis.path() + QStringLiteral("/dosdevices")));
}

} // namespace
} // namespace ostra
