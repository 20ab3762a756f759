// The Reset as the telephone system sees it: the module with its real port backend and real
// clock on a pseudo-terminal, the device end watched in packet mode (TIOCPKT) by a thread of
// its own, every event stamped on the monotonic clock.
//
// What the device end can see of a Reset: the transmission hold (TIOCPKT_STOP), the close
// (the hold released and the output flushed: TIOCPKT_START, TIOCPKT_FLUSHWRITE) and, after
// the reopen, the ACK byte. DTR has no line on a pty and the beep goes to the desktop, so the
// beep is stamped on the module's side, through its dialog service. The waits then are:
//   first  = close - hold            (275 ms)
//   second = beep - close            (275 ms, and the pending events)
//   third  = ACK - beep              (824 ms, and the open with its configuration)
//   whole  = ACK - click
//
//   bench_reset [--runden N]
#include "diagnostics/diagnose.h"
#include "kontext/version.h"
#include "programm/programm.h"
#include "window/frm1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace ostra;
using Uhr = std::chrono::steady_clock;

namespace {

enum class Art { Halt, Schluss, Ack, Piep };

struct Ereignis {
    Art art;
    Uhr::time_point zeit;
};

std::mutex sperre;
std::vector<Ereignis> ereignisse;

void notiere(Art art) {
    const auto jetzt = Uhr::now();
    std::lock_guard<std::mutex> l(sperre);
    ereignisse.push_back({art, jetzt});
}

// The desktop side: only the beep is of interest, and the pending events must run.
class StempelOberflaeche : public QtOberflaeche {
public:
    void piep() override { notiere(Art::Piep); }
};

// Reads the master in packet mode until `ende`; every read starts with a status byte.
void beobachten(int master, const std::atomic<bool>& ende) {
    while (!ende) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        unsigned char puffer[512];
        const ssize_t n = ::read(master, puffer, sizeof puffer);
        if (n <= 0)
            continue;
        if (puffer[0] == TIOCPKT_DATA) {
            for (ssize_t i = 1; i < n; ++i)
                if (puffer[i] == 0x06)
                    notiere(Art::Ack);
        } else {
            if (puffer[0] & TIOCPKT_STOP)
                notiere(Art::Halt);
            if (puffer[0] & (TIOCPKT_FLUSHWRITE | TIOCPKT_START))
                notiere(Art::Schluss);
        }
    }
}

double ms(Uhr::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> w) {
    std::sort(w.begin(), w.end());
    return w.empty() ? 0 : w.size() % 2 ? w[w.size() / 2] : (w[w.size() / 2 - 1] + w[w.size() / 2]) / 2;
}

// The first event of `art` at or after `ab`.
const Ereignis* erstes(const std::vector<Ereignis>& e, Art art, Uhr::time_point ab) {
    for (const auto& x : e)
        if (x.art == art && x.zeit >= ab)
            return &x;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    int runden = 10;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--runden") == 0)
            runden = std::atoi(argv[i + 1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir basis;
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    int an = 1;
    ioctl(master, TIOCPKT, &an);
    QDir().mkpath(basis.path() + QStringLiteral("/dosdevices"));
    if (symlink(name, QFile::encodeName(basis.path() + QStringLiteral("/dosdevices/com1")).constData()) !=
        0) {
        std::perror("symlink");
        return 1;
    }

    // The module as its program puts it together, with the beep stamped and the port found
    // below the trial directory.
    Verdrahtung v;
    Modul& m = v.m;
    Fenster& fenster = v.fenster;
    StempelOberflaeche oberflaeche;
    m.d.oberflaeche = &oberflaeche;
    ComFunktionen seriell(v.port, [&] { return Pfad(QFile::encodeName(basis.path())); });
    m.d.seriell = &seriell;
    m.l.Version = ProgrammVersion();
    m.s.BasisPfad = Pfad(QFile::encodeName(basis.path()));
    m.s.KundenPfad = m.s.BasisPfad / "kunde/";
    m.s.EmpfangsPfad = m.s.KundenPfad / "empfang/";
    m.s.ComDaten = QStringLiteral("|1|9600|n,8,1|");
    m.s.Endzeichen = 3;
    m.s.MonatsDatei = QStringLiteral("2026-07.geb");
    m.s.BildschirmBreite = v.umgebung.bildschirmBreite();
    Formular_Aufbau(fenster, 0);

    std::atomic<bool> ende{false};
    std::thread beobachter(beobachten, master, std::cref(ende));
    Schnittstelle(m, 1);
    if (!m.leitung->PortOffen()) {
        std::fprintf(stderr, "the port did not open: %s\n", qPrintable(m.leitung->grund()));
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<double> erste, zweite, dritte, ganz;
    int fehlend = 0;
    for (int r = 0; r < runden; ++r) {
        const auto klick = Uhr::now();
        frm1_cmd4_Click(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the ACK's way through the pty
        std::vector<Ereignis> e;
        {
            std::lock_guard<std::mutex> l(sperre);
            e = ereignisse;
        }
        const Ereignis* halt = erstes(e, Art::Halt, klick);
        const Ereignis* schluss = halt ? erstes(e, Art::Schluss, halt->zeit) : nullptr;
        const Ereignis* piep = schluss ? erstes(e, Art::Piep, schluss->zeit) : nullptr;
        const Ereignis* ack = piep ? erstes(e, Art::Ack, piep->zeit) : nullptr;
        if (!ack) {
            ++fehlend;
            continue;
        }
        erste.push_back(ms(schluss->zeit - halt->zeit));
        zweite.push_back(ms(piep->zeit - schluss->zeit));
        dritte.push_back(ms(ack->zeit - piep->zeit));
        ganz.push_back(ms(ack->zeit - klick));
    }
    ende = true;
    beobachter.join();
    if (fehlend)
        std::fprintf(stderr, "%d of %d Resets left an event unseen\n", fehlend, runden);
    std::printf("reset_runden %zu Resets\n", ganz.size());
    std::printf("reset_warten1 %.1f ms\n", median(erste));
    std::printf("reset_warten2 %.1f ms\n", median(zweite));
    std::printf("reset_warten3 %.1f ms\n", median(dritte));
    std::printf("reset_ganz %.1f ms\n", median(ganz));
    std::printf("reset_ganz_max %.1f ms\n", ganz.empty() ? 0.0 : *std::max_element(ganz.begin(), ganz.end()));
    ::close(slave);
    return fehlend ? 1 : 0;
}
