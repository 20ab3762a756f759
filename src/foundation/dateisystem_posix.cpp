#include "foundation/dateisystem_posix.h"

#include "foundation/pfad.h"
#include "foundation/posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace ostra {
namespace {

// Links followed on one path at most, as the kernel counts them.
constexpr int kVerweisGrenze = 40;

// A refusal of our own, or errno's text.
struct Ablehnung {
    QString grund;
};

QString fremderVerweisText() {
    return QStringLiteral("symbolische Verknüpfung eines anderen Benutzers, nicht gefolgt");
}
QString insLeereText() {
    return QStringLiteral("symbolische Verknüpfung ins Leere, nichts angelegt");
}
QString keineDateiText() {
    return QStringLiteral("keine gewöhnliche Datei");
}
QString schreibgeschuetztText() {
    return QStringLiteral("schreibgeschützt");
}
QString mehrereNamenText() {
    return QStringLiteral("Datei mit mehreren Namen (harte Verknüpfung)");
}
QString verweisMehrereNamenText() {
    return QStringLiteral("symbolische Verknüpfung mit mehreren Namen (harte Verknüpfung), nicht gefolgt");
}
QString vertauschtText() {
    return QStringLiteral("während des Öffnens gegen eine andere Datei getauscht");
}
QString gesperrtText() {
    return QStringLiteral("von einem anderen Programm gesperrt");
}
QString zuGrossText(qint64 grenze) {
    constexpr qint64 kMiB = 1 << 20;
    return grenze > 0 && grenze % kMiB == 0 ? QStringLiteral("größer als %1 MiB").arg(grenze / kMiB)
                                            : QStringLiteral("größer als %1 Bytes").arg(grenze);
}

// Why a link on the way is not followed; empty when it is. Root or we made it: no other user
// can point us elsewhere. And it has one name only: a second name of root's link, placed by
// anyone where the kernel's protected hard links are off, would lend that link's owner to
// whoever placed it.
QString verweisHindernis(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return fremderVerweisText();
    if (st.st_nlink > 1)
        return verweisMehrereNamenText();
    return {};
}

// Why an entry that is there may not be written: it is no plain file, or it has no write
// bit at all (such a file stays as it is also for root). Empty when it may.
QString nichtBeschreibbar(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return keineDateiText();
    if ((st.st_mode & 0222) == 0)
        return schreibgeschuetztText();
    return {};
}

std::deque<QByteArray> teile(QByteArrayView pfad) {
    std::deque<QByteArray> ergebnis;
    for (const QByteArray& t : pfad.toByteArray().split('/'))
        if (!t.isEmpty() && t != ".")
            ergebnis.push_back(t);
    return ergebnis;
}

std::optional<QByteArray> verweisLesen(int fd, const char* name) {
    QByteArray ziel(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(fd, name, ziel.data(), static_cast<size_t>(ziel.size()));
    if (n < 0 || n >= ziel.size())
        return std::nullopt;
    ziel.truncate(n);
    return ziel;
}

// The folder `pfad` (relative to `start`, or absolute), walked one component at a time and
// following only trusted links. `verweise` counts the links followed so far. The result is
// an O_PATH descriptor of the folder, or the reason it cannot be reached.
Deskriptor ordnerErreichen(int start, QByteArrayView pfad, int& verweise, QString& grund) {
    Deskriptor aktuell(ohneUnterbrechung(
        [&] { return ::openat(start, pfad.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (!aktuell) {
        grund = systemText(errno);
        return {};
    }
    std::deque<QByteArray> rest = teile(pfad);
    while (!rest.empty()) {
        const QByteArray teil = rest.front();
        rest.pop_front();
        Deskriptor naechster(ohneUnterbrechung(
            [&] { return ::openat(aktuell.fd(), teil.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
        struct stat st {};
        if (!naechster || ::fstat(naechster.fd(), &st) != 0) {
            grund = systemText(errno);
            return {};
        }
        if (S_ISLNK(st.st_mode)) {
            grund = verweisHindernis(st);
            if (!grund.isEmpty())
                return {};
            const auto ziel = verweisLesen(naechster.fd(), "");
            if (!ziel || ++verweise > kVerweisGrenze) {
                grund = systemText(ziel ? ELOOP : errno);
                return {};
            }
            if (ziel->startsWith('/')) {
                aktuell = Deskriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!aktuell) {
                    grund = systemText(errno);
                    return {};
                }
            }
            std::deque<QByteArray> davor = teile(*ziel);
            rest.insert(rest.begin(), davor.begin(), davor.end());
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            grund = systemText(ENOTDIR);
            return {};
        }
        aktuell = std::move(naechster);
    }
    return aktuell;
}

// Where a path's last component really lies: its folder and its name there, after the
// trusted links on the way. `gibt`: an entry of that name exists (then `st` is its lstat).
struct Ziel {
    Deskriptor ordner;
    QByteArray name;
    bool gibt = false;
    struct stat st {};
};

std::optional<Ziel> zielFinden(const QByteArray& pfad, QString& grund) {
    const qsizetype schnitt = pfad.lastIndexOf('/');
    Ziel z;
    z.name = pfad.mid(schnitt + 1);
    if (z.name.isEmpty() || z.name == "." || z.name == "..") {
        grund = systemText(EISDIR);
        return std::nullopt;
    }
    int verweise = 0;
    const QByteArray ordner =
        schnitt < 0 ? QByteArray(".") : (schnitt == 0 ? QByteArray("/") : pfad.left(schnitt));
    z.ordner = ordnerErreichen(AT_FDCWD, ordner, verweise, grund);
    if (!z.ordner)
        return std::nullopt;
    bool ueberVerweis = false;
    for (;;) {
        if (::fstatat(z.ordner.fd(), z.name.constData(), &z.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                grund = systemText(errno);
                return std::nullopt;
            }
            if (ueberVerweis) {
                grund = insLeereText();
                return std::nullopt;
            }
            z.gibt = false;
            return z;
        }
        if (!S_ISLNK(z.st.st_mode)) {
            z.gibt = true;
            return z;
        }
        grund = verweisHindernis(z.st);
        if (!grund.isEmpty())
            return std::nullopt;
        const auto ziel = verweisLesen(z.ordner.fd(), z.name.constData());
        if (!ziel || ++verweise > kVerweisGrenze) {
            grund = systemText(ziel ? ELOOP : errno);
            return std::nullopt;
        }
        ueberVerweis = true;
        const qsizetype s = ziel->lastIndexOf('/');
        QByteArray name = ziel->mid(s + 1);
        if (name.isEmpty() || name == "." || name == "..") {
            grund = keineDateiText();
            return std::nullopt;
        }
        if (s >= 0) {
            Deskriptor neu =
                ordnerErreichen(z.ordner.fd(), s == 0 ? QByteArrayView("/") : QByteArrayView(*ziel).first(s),
                                verweise, grund);
            if (!neu)
                return std::nullopt;
            z.ordner = std::move(neu);
        }
        z.name = name;
    }
}

// An O_PATH folder descriptor opened for real (to list it, to flush it).
Deskriptor ordnerLesbar(const Deskriptor& ordner) {
    return Deskriptor(::openat(ordner.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool allesSchreiben(int fd, const char* p, qsizetype rest, off_t ab, bool positioniert) {
    while (rest > 0) {
        const ssize_t n = ohneUnterbrechung([&] {
            return positioniert ? ::pwrite(fd, p, static_cast<size_t>(rest), ab)
                                : ::write(fd, p, static_cast<size_t>(rest));
        });
        if (n < 0)
            return false;
        p += n;
        rest -= n;
        ab += n;
    }
    return true;
}

// The whole pages inside a buffer, where asking the kernel for them ahead of a read pays.
struct Seiten {
    char* anfang = nullptr;
    size_t laenge = 0;
};

Seiten ganzeSeiten(QByteArray& puffer) {
    constexpr uintptr_t kSeite = 4096;
    const auto von = (reinterpret_cast<uintptr_t>(puffer.data()) + kSeite - 1) & ~(kSeite - 1);
    const auto bis =
        (reinterpret_cast<uintptr_t>(puffer.data()) + static_cast<uintptr_t>(puffer.size())) & ~(kSeite - 1);
    if (bis <= von)
        return {};
    return {reinterpret_cast<char*>(von), bis - von};
}

// Makes the pages resident and writable in one call, instead of one fault for every 4 KiB
// that read() fills. Nothing is written into them, so it may run while another thread reads
// into the same pages. False where the kernel refuses (before 5.14): the pages then come one
// fault at a time as before.
bool seitenHolen(Seiten s) {
#ifdef MADV_POPULATE_WRITE
    return s.laenge == 0 || ::madvise(s.anfang, s.laenge, MADV_POPULATE_WRITE) == 0;
#else
    (void)s;
    return false;
#endif
}

// A large buffer is freshly mapped memory; its pages asked for at once cost a fifth less.
void vorbelegen(QByteArray& puffer) {
    if (puffer.size() >= (1 << 20))
        seitenHolen(ganzeSeiten(puffer));
}

// The pages of several buffers made resident ahead of the reads that fill them, in pieces, on
// up to three helper threads beside the reading one. On the machines this runs on, taking a
// fresh page costs more than the read that fills it (about 2 us a page in a virtual machine:
// 47 MB in 23 ms, against 5 ms for the reads), and the kernel takes the pages of one process
// on several cores at once. The pieces go in the order of the buffers; before the reading
// thread fills a buffer, it takes the pieces of it that no helper has taken yet and waits for
// those a helper still holds, so no helper touches a buffer once it is being read. Helpers
// only ask for pages; they have ended before any buffer is freed.
class Vorbelegung {
public:
    explicit Vorbelegung(std::vector<QByteArray>& puffer) : fertig_(new std::atomic<size_t>[puffer.size()]) {
        // Pieces end where a page table's 4 MiB (two of them) end: two threads that fill the same
        // page table wait for each other's lock, and small pieces cost more than they spread.
        constexpr uintptr_t kStueck = uintptr_t{4} << 20;
        size_t summe = 0;
        for (size_t i = 0; i < puffer.size(); ++i) {
            fertig_[i].store(0);
            const Seiten s = ganzeSeiten(puffer[i]);
            for (char* p = s.anfang; p < s.anfang + s.laenge;) {
                const auto grenze = (reinterpret_cast<uintptr_t>(p) / kStueck + 1) * kStueck;
                char* bis = std::min(s.anfang + s.laenge, reinterpret_cast<char*>(grenze));
                stuecke_.push_back({{p, static_cast<size_t>(bis - p)}, i});
                p = bis;
            }
            summe += s.laenge;
            bisPuffer_.push_back(stuecke_.size());
        }
        // Below a few megabytes the threads cost about what they save.
        if (summe < (size_t{4} << 20))
            return;
        cpu_set_t kerne;
        CPU_ZERO(&kerne);
        const int anzahl = ::sched_getaffinity(0, sizeof kerne, &kerne) == 0 ? CPU_COUNT(&kerne) : 1;
        const int helfer = std::min(3, anzahl - 1);
        for (int i = 0; i < helfer; ++i) {
            try {
                helfer_.emplace_back([this] { arbeiten(stuecke_.size()); });
            } catch (const std::system_error&) {
                break; // no thread to be had: the reading thread takes the pages itself
            }
        }
    }
    ~Vorbelegung() {
        naechstes_.store(stuecke_.size()); // what is not taken yet stays as it is
        for (std::thread& t : helfer_)
            t.join();
    }
    Vorbelegung(const Vorbelegung&) = delete;
    Vorbelegung& operator=(const Vorbelegung&) = delete;

    // Buffer `p` made ready for its read; called for the buffers in their order.
    void bereit(size_t p) {
        arbeiten(bisPuffer_[p]);
        const size_t stuecke = bisPuffer_[p] - (p == 0 ? 0 : bisPuffer_[p - 1]);
        while (fertig_[p].load(std::memory_order_acquire) < stuecke)
            std::this_thread::yield(); // a helper's last piece of it, a fraction of a millisecond
    }

private:
    struct Stueck {
        Seiten seiten;
        size_t puffer;
    };

    void arbeiten(size_t bis) {
        size_t k = naechstes_.load();
        while (k < bis) {
            if (!naechstes_.compare_exchange_weak(k, k + 1))
                continue;
            // Where the kernel refuses once, it refuses every time: the pages then come with
            // the reads.
            if (!verweigert_.load(std::memory_order_relaxed) && !seitenHolen(stuecke_[k].seiten))
                verweigert_.store(true, std::memory_order_relaxed);
            fertig_[stuecke_[k].puffer].fetch_add(1, std::memory_order_release);
            k = naechstes_.load();
        }
    }

    std::vector<Stueck> stuecke_;
    std::vector<size_t> bisPuffer_;                 // per buffer: the index after its last piece
    std::unique_ptr<std::atomic<size_t>[]> fertig_; // per buffer: its pieces done
    std::atomic<size_t> naechstes_{0};              // the first piece nobody has taken
    std::atomic<bool> verweigert_{false};
    std::vector<std::thread> helfer_;
};

// Reads on to the end, also when the file grows meanwhile; more than `hoechstens` bytes (when
// not negative) make it unreadable (errno EFBIG). `bereit`: a buffer of exactly the file's
// size and one byte more, made ready by the caller; any other is not taken.
std::optional<QByteArray> allesLesen(int fd, off_t groesse, qint64 hoechstens = -1, QByteArray bereit = {}) {
    const auto zuGross = [] {
        errno = EFBIG;
        return std::nullopt;
    };
    if (hoechstens >= 0 && groesse > hoechstens)
        return zuGross();
    QByteArray inhalt;
    if (bereit.size() == static_cast<qsizetype>(groesse) + 1) {
        inhalt = std::move(bereit);
    } else {
        bereit = QByteArray();
        inhalt = QByteArray(static_cast<qsizetype>(groesse) + 1, Qt::Uninitialized);
        vorbelegen(inhalt);
    }
    qsizetype gelesen = 0;
    for (;;) {
        if (hoechstens >= 0 && gelesen > hoechstens)
            return zuGross();
        if (gelesen == inhalt.size())
            inhalt.resize(inhalt.size() + 65536);
        const ssize_t n = ohneUnterbrechung([&] {
            return ::read(fd, inhalt.data() + gelesen, static_cast<size_t>(inhalt.size() - gelesen));
        });
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        gelesen += n;
    }
    inhalt.truncate(gelesen);
    return inhalt;
}

// A write that was killed leaves its temporary file ("name.ostra-tmp.XXXXXX") behind. Those
// more than a minute older than our own fresh one belong to no write that is still running;
// comparing file times with each other keeps a file server's clock out of it.
constexpr char kTemporaer[] = ".ostra-tmp.";

void alteResteEntfernen(const Deskriptor& ordner, const QByteArray& ziel, const QByteArray& eigenerName,
                        time_t jetzt) {
    const QByteArray praefix = ziel + kTemporaer;
    Verzeichnisstrom d = Verzeichnisstrom::aus(ordnerLesbar(ordner));
    while (const dirent* e = d.naechster()) {
        const QByteArrayView name(e->d_name);
        if (name.size() != praefix.size() + 6 || !name.startsWith(praefix) || name == eigenerName)
            continue;
        struct stat st {};
        if (::fstatat(ordner.fd(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_mtime < jetzt - 60)
            ::unlinkat(ordner.fd(), e->d_name, 0);
    }
}

// A fresh, unpredictable temporary file beside `name`, created exclusively (never through
// anything already there). errno tells why when there is none.
Deskriptor temporaerAnlegen(const Deskriptor& ordner, const QByteArray& name, QByteArray& tmpName) {
    static constexpr char kZeichen[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int versuch = 0; versuch < 100; ++versuch) {
        unsigned char zufall[6];
        if (::getrandom(zufall, sizeof zufall, 0) != static_cast<ssize_t>(sizeof zufall))
            return {};
        tmpName = name + kTemporaer;
        for (unsigned char z : zufall)
            tmpName.append(kZeichen[z % (sizeof kZeichen - 1)]);
        Deskriptor fd(ohneUnterbrechung([&] {
            return ::openat(ordner.fd(), tmpName.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (fd || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return {};
}

// The same regular file as looked at before the open (not swapped in the meantime), with one
// name only. A second name may be a member's hard link to someone else's file (where the
// kernel's protected hard links are off): nothing of it is read, and nothing goes into it.
bool gleicheDatei(int fd, const struct stat& vorher, QString& grund, struct stat* jetzt = nullptr) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        grund = systemText(errno);
        return false;
    }
    if (st.st_dev != vorher.st_dev || st.st_ino != vorher.st_ino) {
        grund = vertauschtText();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        grund = keineDateiText();
        return false;
    }
    if (st.st_nlink > 1) {
        grund = mehrereNamenText();
        return false;
    }
    if (jetzt)
        *jetzt = st;
    return true;
}

// The file at `pfad` opened for reading as the module trusts it (trusted links only, a plain
// file with one name, at most `hoechstens` bytes when that is not negative), or why not.
struct ZumLesen {
    Ziel z;
    Deskriptor fd;
    struct stat st {};
};

// Names that change under a read or a write more often than this (someone swapping them on
// purpose) make it give up.
constexpr int kVersuche = 20;

std::optional<ZumLesen> zumLesenOeffnen(const QByteArray& pfad, qint64 hoechstens, QString& grund) {
    // Another module's write may rename a new file over the name between the look and the
    // open: then the new one is looked at.
    for (int versuch = 0; versuch < kVersuche; ++versuch) {
        auto z = zielFinden(pfad, grund);
        if (!z)
            return std::nullopt;
        if (!z->gibt) {
            grund = systemText(ENOENT);
            return std::nullopt;
        }
        // Plain files only: a FIFO or a device under a settings file's name must neither hang
        // the start nor pour endless bytes into it, and opening a device could already act on
        // it.
        if (!S_ISREG(z->st.st_mode)) {
            grund = keineDateiText();
            return std::nullopt;
        }
        ZumLesen l{std::move(*z), {}, {}};
        l.fd = Deskriptor(ohneUnterbrechung([&] {
            return ::openat(l.z.ordner.fd(), l.z.name.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }));
        if (!l.fd && errno == ENOENT)
            continue;
        if (!l.fd) {
            grund = systemText(errno);
            return std::nullopt;
        }
        if (!gleicheDatei(l.fd.fd(), l.z.st, grund, &l.st)) {
            if (grund == vertauschtText())
                continue;
            return std::nullopt;
        }
        if (hoechstens >= 0 && l.st.st_size > hoechstens) {
            grund = zuGrossText(hoechstens);
            return std::nullopt;
        }
        return l;
    }
    grund = vertauschtText();
    return std::nullopt;
}

// The lock that every module takes on a file it changes, held until the descriptor closes.
// Another module's change takes milliseconds; a lock that stays longer is not waited for.
constexpr int kSperrWarten = 2000;

bool sperren(int fd, QString& grund) {
    timespec anfang{};
    ::clock_gettime(CLOCK_MONOTONIC, &anfang);
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        if (ohneUnterbrechung([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0)
            return true;
        if (errno != EWOULDBLOCK) {
            grund = systemText(errno);
            return false;
        }
        timespec jetzt{};
        ::clock_gettime(CLOCK_MONOTONIC, &jetzt);
        if ((jetzt.tv_sec - anfang.tv_sec) * 1000 + (jetzt.tv_nsec - anfang.tv_nsec) / 1000000 >
            kSperrWarten) {
            grund = gesperrtText();
            return false;
        }
        ::poll(nullptr, 0, pause);
    }
}

using Haken = std::function<void(PosixDateisystem::Schritt)>;

void melden(const Haken& haken, PosixDateisystem::Schritt schritt) {
    if (haken)
        haken(schritt);
}

// Writes the file itself, for a folder that takes no new file. `alt` is what it holds (read
// under its lock). The file passes through no state that reads as anything but the old content
// or the new one:
// 1. the bytes that differ go in one write: the new content, with blanks behind it where it is
//    shorter than the old (blanks at a line's end are no part of a value), flushed;
// 2. a shorter content then loses the blanks behind it.
// The kernel stops a write for a kill only between two pages, so step 1 is whole or absent
// when its bytes lie in one page (a settings file of one page always). When it fails, the old
// bytes go back.
bool anOrtSchreiben(const Ziel& z, const QByteArray& alt, const QByteArray& neu, QString& grund,
                    const Haken& haken) {
    Deskriptor fd(ohneUnterbrechung([&] {
        return ::openat(z.ordner.fd(), z.name.constData(),
                        O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }));
    if (!fd) {
        grund = systemText(errno);
        return false;
    }
    if (!gleicheDatei(fd.fd(), z.st, grund))
        return false;
    const qsizetype altLaenge = alt.size();
    const qsizetype neuLaenge = neu.size();
    QByteArray soll = neu;
    if (altLaenge > neuLaenge)
        soll += QByteArray(altLaenge - neuLaenge, ' ');
    qsizetype von = 0;
    while (von < altLaenge && soll[von] == alt[von])
        ++von;
    qsizetype bis = soll.size();
    while (bis > von && bis <= altLaenge && soll[bis - 1] == alt[bis - 1])
        --bis;
    if (bis > von) {
        if (!allesSchreiben(fd.fd(), soll.constData() + von, bis - von, von, true) ||
            (altLaenge > neuLaenge && ::fdatasync(fd.fd()) != 0)) {
            grund = systemText(errno);
            if (von >= altLaenge ||
                allesSchreiben(fd.fd(), alt.constData() + von, std::min(bis, altLaenge) - von, von, true)) {
                [[maybe_unused]] const int egal = ::ftruncate(fd.fd(), altLaenge);
                ::fsync(fd.fd());
            }
            return false;
        }
        melden(haken, PosixDateisystem::Schritt::Geaendert);
    }
    if (altLaenge > neuLaenge) {
        if (::ftruncate(fd.fd(), neuLaenge) != 0) {
            grund = systemText(errno);
            return false;
        }
        melden(haken, PosixDateisystem::Schritt::Gekuerzt);
    }
    if (::fsync(fd.fd()) != 0) {
        grund = systemText(errno);
        return false;
    }
    return true;
}

enum class Ausgang { Gut, Fehler, Erschienen };

// Writes `inhalt` under the name `z` leads to: a temporary file beside it, flushed and renamed
// over it, so that a crash or a full disk leaves the old file whole. `alt`: the file's content
// as read under its lock, nothing when there is no file; a new file is put in place only while
// its name is still free (Erschienen: another one came first, look again). Where the folder
// takes no new file, an existing file is written in place.
Ausgang schreiben(const Ziel& z, const std::optional<QByteArray>& alt, const QByteArray& inhalt,
                  QString& grund, const Haken& haken) {
    const bool anOrtMoeglich = z.gibt && alt;
    QByteArray tmpName;
    Deskriptor tmp = temporaerAnlegen(z.ordner, z.name, tmpName);
    if (!tmp) {
        const int nummer = errno;
        if (anOrtMoeglich && (nummer == EACCES || nummer == EPERM))
            return anOrtSchreiben(z, *alt, inhalt, grund, haken) ? Ausgang::Gut : Ausgang::Fehler;
        grund = systemText(nummer);
        return Ausgang::Fehler;
    }
    struct stat eigen {};
    if (::fstat(tmp.fd(), &eigen) == 0)
        alteResteEntfernen(z.ordner, z.name, tmpName, eigen.st_mtime);
    mode_t rechte = 0;
    if (z.gibt) {
        // The access bits only: a set-user-ID or set-group-ID bit that a member put on the old
        // file would be ours on the new one, which we own where we may not give it away, and a
        // settings file a member filled with a program would run as us.
        rechte = z.st.st_mode & 0777;
        // Keeps the owner when we may (as root), else at least the group; otherwise the file
        // becomes ours.
        if (::fchown(tmp.fd(), z.st.st_uid, z.st.st_gid) != 0) [[maybe_unused]]
            const int egal = ::fchown(tmp.fd(), static_cast<uid_t>(-1), z.st.st_gid);
    } else {
        const mode_t maske = ::umask(0);
        ::umask(maske);
        rechte = 0666 & ~maske;
    }
    bool gut = ::fchmod(tmp.fd(), rechte) == 0 &&
               allesSchreiben(tmp.fd(), inhalt.constData(), inhalt.size(), 0, false) &&
               ::fsync(tmp.fd()) == 0;
    if (!gut)
        grund = systemText(errno);
    if (tmp.schliessen() != 0 && gut) {
        gut = false;
        grund = systemText(errno);
    }
    if (!gut) {
        ::unlinkat(z.ordner.fd(), tmpName.constData(), 0);
        return Ausgang::Fehler;
    }
    melden(haken, PosixDateisystem::Schritt::Vorbereitet);
    int umbenannt = 0;
    if (z.gibt) {
        umbenannt = ::renameat(z.ordner.fd(), tmpName.constData(), z.ordner.fd(), z.name.constData());
    } else {
        umbenannt = ::renameat2(z.ordner.fd(), tmpName.constData(), z.ordner.fd(), z.name.constData(),
                                RENAME_NOREPLACE);
        if (umbenannt != 0 && errno == EEXIST) {
            ::unlinkat(z.ordner.fd(), tmpName.constData(), 0);
            return Ausgang::Erschienen;
        }
        // A file system without the flag (a file server): the free name is taken as it is.
        if (umbenannt != 0 && errno == EINVAL)
            umbenannt = ::renameat(z.ordner.fd(), tmpName.constData(), z.ordner.fd(), z.name.constData());
    }
    if (umbenannt != 0) {
        const int nummer = errno;
        ::unlinkat(z.ordner.fd(), tmpName.constData(), 0);
        // A sticky folder lets nobody but its owner replace another user's file, which may
        // still be writable for us: then into the file itself.
        if (anOrtMoeglich && (nummer == EPERM || nummer == EACCES))
            return anOrtSchreiben(z, *alt, inhalt, grund, haken) ? Ausgang::Gut : Ausgang::Fehler;
        grund = systemText(nummer);
        return Ausgang::Fehler;
    }
    melden(haken, PosixDateisystem::Schritt::Umbenannt);
    // The rename itself reaches the disk with the folder.
    const Deskriptor lesbar = ordnerLesbar(z.ordner);
    if (lesbar)
        ::fsync(lesbar.fd());
    return Ausgang::Gut;
}

} // namespace

bool PosixDateisystem::existiert(const Pfad& pfad) {
    struct stat st {};
    return ::stat(pfad.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixDateisystem::verzeichnisExistiert(const Pfad& pfad) {
    struct stat st {};
    return ::stat(pfad.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixDateisystem::loeschen(const Pfad& pfad) {
    const QByteArray name = pfad.bytes();
    const qsizetype schnitt = name.lastIndexOf('/');
    QString grund;
    int verweise = 0;
    const Deskriptor ordner = ordnerErreichen(
        AT_FDCWD,
        schnitt < 0 ? QByteArrayView(".")
                    : (schnitt == 0 ? QByteArrayView("/") : QByteArrayView(name).first(schnitt)),
        verweise, grund);
    const QByteArray letzter = name.mid(schnitt + 1);
    return ordner && !letzter.isEmpty() && ::unlinkat(ordner.fd(), letzter.constData(), 0) == 0;
}

std::optional<QByteArray> PosixDateisystem::lesen(const Pfad& pfad) {
    return PosixDateisystem::lesenHoechstens(pfad, -1);
}

std::optional<QByteArray> PosixDateisystem::lesenHoechstens(const Pfad& pfad, qint64 hoechstens) {
    QString grund;
    const auto l = zumLesenOeffnen(pfad.bytes(), hoechstens, grund);
    if (!l)
        return std::nullopt;
    return allesLesen(l->fd.fd(), l->st.st_size, hoechstens);
}

size_t PosixDateisystem::lesenNacheinander(const std::vector<Pfad>& pfade, qint64 hoechstens,
                                           const Nehmen& nimm) {
    // Room for each file as large as it is now; the trusted walk of each read decides what is
    // read, this look only how much memory to make ready.
    std::vector<QByteArray> puffer(pfade.size());
    for (size_t i = 0; i < pfade.size(); ++i) {
        struct stat st {};
        if (::stat(pfade[i].c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (hoechstens < 0 || st.st_size <= hoechstens))
            puffer[i] = QByteArray(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
    }
    Vorbelegung vorbelegung(puffer); // ends its helpers before the buffers go
    for (size_t i = 0; i < pfade.size(); ++i) {
        vorbelegung.bereit(i);
        QString grund;
        const auto l = zumLesenOeffnen(pfade[i].bytes(), hoechstens, grund);
        if (!l)
            return i;
        auto inhalt = allesLesen(l->fd.fd(), l->st.st_size, hoechstens, std::move(puffer[i]));
        if (!inhalt)
            return i;
        nimm(i, std::move(*inhalt));
    }
    return pfade.size();
}

QString PosixDateisystem::leseHindernis(const Pfad& pfad, qint64 hoechstens) {
    QString grund;
    return zumLesenOeffnen(pfad.bytes(), hoechstens, grund) ? QString() : grund;
}

bool PosixDateisystem::ersetzen(const Pfad& pfad, const QByteArray& inhalt) {
    const Aenderung a = PosixDateisystem::aendern(pfad, ErsetzenGrenze,
                                                  [&](const std::optional<QByteArray>&) { return inhalt; });
    return a == Aenderung::Geschrieben || a == Aenderung::Unveraendert;
}

IDateisystem::Aenderung PosixDateisystem::aendern(const Pfad& pfad, qint64 hoechstens, const Neuer& neu) {
    fehler_.clear();
    QString grund;
    const auto ende = [&](Aenderung a) {
        fehler_ = pfad.anzeige() + QStringLiteral(": ") + grund;
        return a;
    };
    const QByteArray bytes = pfad.bytes();
    for (int versuch = 0; versuch < kVersuche; ++versuch) {
        auto z = zielFinden(bytes, grund);
        if (!z)
            return ende(Aenderung::Gescheitert);
        if (!z->gibt) {
            const Ausgang a = schreiben(*z, std::nullopt, neu(std::nullopt), grund, zwischenhalt_);
            if (a == Ausgang::Erschienen)
                continue;
            return a == Ausgang::Gut ? Aenderung::Geschrieben : ende(Aenderung::Gescheitert);
        }
        // What cannot be read is not replaced by one that holds only the new change.
        auto l = zumLesenOeffnen(bytes, hoechstens, grund);
        if (!l) {
            if (grund == systemText(ENOENT))
                continue; // gone since the look: as a new file
            return ende(Aenderung::Unlesbar);
        }
        if (!sperren(l->fd.fd(), grund))
            return ende(Aenderung::Gescheitert);
        // The change before ours may have put a new file under the name while we waited.
        struct stat jetzt {};
        if (::fstatat(l->z.ordner.fd(), l->z.name.constData(), &jetzt, AT_SYMLINK_NOFOLLOW) != 0 ||
            jetzt.st_dev != l->st.st_dev || jetzt.st_ino != l->st.st_ino)
            continue;
        if (!gleicheDatei(l->fd.fd(), l->st, grund, &l->st))
            return ende(Aenderung::Unlesbar);
        const std::optional<QByteArray> alt = allesLesen(l->fd.fd(), l->st.st_size, hoechstens);
        if (!alt) {
            grund = errno == EFBIG ? zuGrossText(hoechstens) : systemText(errno);
            return ende(Aenderung::Unlesbar);
        }
        const QByteArray inhalt = neu(alt);
        if (inhalt == *alt)
            return Aenderung::Unveraendert;
        // A file that may not be written stays as it is, although its folder would let the
        // rename through.
        grund = nichtBeschreibbar(l->st);
        if (!grund.isEmpty())
            return ende(Aenderung::Gescheitert);
        if (::faccessat(l->z.ordner.fd(), l->z.name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) !=
            0) {
            grund = systemText(errno);
            return ende(Aenderung::Gescheitert);
        }
        l->z.st = l->st;
        return schreiben(l->z, alt, inhalt, grund, zwischenhalt_) == Ausgang::Gut
                   ? Aenderung::Geschrieben
                   : ende(Aenderung::Gescheitert);
    }
    grund = QStringLiteral("Name wechselt während des Schreibens");
    return ende(Aenderung::Gescheitert);
}

bool PosixDateisystem::anhaengen(const Pfad& pfad, const QByteArray& inhalt) {
    fehler_.clear();
    QString grund;
    const auto gescheitert = [&] {
        fehler_ = pfad.anzeige() + QStringLiteral(": ") + grund;
        return false;
    };
    const QByteArray bytes = pfad.bytes();
    // Twice at most: a file that appears between the look and an exclusive create is looked
    // at once more.
    for (int versuch = 0; versuch < 2; ++versuch) {
        auto z = zielFinden(bytes, grund);
        if (!z)
            return gescheitert();
        Deskriptor fd;
        if (z->gibt) {
            grund = nichtBeschreibbar(z->st);
            if (!grund.isEmpty())
                return gescheitert();
            fd = Deskriptor(ohneUnterbrechung([&] {
                return ::openat(z->ordner.fd(), z->name.constData(),
                                O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            }));
            if (!fd) {
                grund = systemText(errno);
                return gescheitert();
            }
            if (!gleicheDatei(fd.fd(), z->st, grund)) {
                if (grund == vertauschtText())
                    continue;
                return gescheitert();
            }
        } else {
            fd = Deskriptor(ohneUnterbrechung([&] {
                return ::openat(z->ordner.fd(), z->name.constData(),
                                O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                0666);
            }));
            if (!fd && errno == EEXIST)
                continue;
            if (!fd) {
                grund = systemText(errno);
                return gescheitert();
            }
        }
        // A line goes in whole or not at all: what a full disk let through of it is taken
        // back. The lock keeps another module's line from landing behind a part of ours.
        if (!sperren(fd.fd(), grund))
            return gescheitert();
        struct stat vorher {};
        if (::fstat(fd.fd(), &vorher) != 0) {
            grund = systemText(errno);
            return gescheitert();
        }
        bool gut = allesSchreiben(fd.fd(), inhalt.constData(), inhalt.size(), 0, false);
        if (!gut) {
            grund = systemText(errno);
            [[maybe_unused]] const int egal = ::ftruncate(fd.fd(), vorher.st_size);
        }
        if (fd.schliessen() != 0 && gut) {
            gut = false;
            grund = systemText(errno);
        }
        return gut ? true : gescheitert();
    }
    grund = systemText(EEXIST);
    return gescheitert();
}

bool PosixDateisystem::ordnerBelegen(const Pfad& ordner) {
    QString grund;
    int verweise = 0;
    const Deskriptor weg = ordnerErreichen(AT_FDCWD, ordner.bytes(), verweise, grund);
    if (!weg)
        return false;
    Deskriptor d = ordnerLesbar(weg);
    struct stat st {};
    if (!d || ::fstat(d.fd(), &st) != 0)
        return false;
    // A read lock of the open folder itself (not of this process: closing another descriptor
    // of the folder keeps it): every module holds one, none keeps another out, and a test for
    // a write lock sees the others' but not our own.
    const auto schluessel = std::make_pair(st.st_dev, st.st_ino);
    auto it = belegt_.find(schluessel);
    if (it == belegt_.end()) {
        struct flock marke {};
        marke.l_type = F_RDLCK;
        marke.l_whence = SEEK_SET;
        if (::fcntl(d.fd(), F_OFD_SETLK, &marke) != 0)
            return false;
        it = belegt_.emplace(schluessel, std::move(d)).first;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(it->second.fd(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

namespace {

// Which entry of a folder a name stands for, as a Windows installation names it: the entry of
// exactly that name; else, of those that differ from it only in case (several spellings may
// stand side by side), the first in byte order, every time.
class Namenswahl {
public:
    explicit Namenswahl(QByteArrayView name) : name_(name) {}
    void sehen(QByteArrayView eintrag) {
        if (exakt_ || eintrag == "." || eintrag == "..")
            return;
        if (eintrag == name_) {
            exakt_ = true;
            gefunden_ = eintrag.toByteArray();
        } else if (gleicherNameOhneFall(eintrag, name_) &&
                   (!gefunden_ || eintrag < QByteArrayView(*gefunden_))) {
            gefunden_ = eintrag.toByteArray();
        }
    }
    const std::optional<QByteArray>& gefunden() const { return gefunden_; }

private:
    QByteArrayView name_;
    bool exakt_ = false;
    std::optional<QByteArray> gefunden_;
};

} // namespace

Pfad namenFinden(const Pfad& basis, QByteArrayView relativ) {
    QByteArray ergebnis = basis.bytes();
    while (ergebnis.size() > 1 && ergebnis.endsWith('/'))
        ergebnis.chop(1);
    const QByteArray rel = relativ.toByteArray();
    const bool schraegAmEnde = rel.endsWith('/');
    bool fehlt = false; // a component was missing: the rest is only named
    for (const QByteArray& teil : rel.split('/')) {
        if (teil.isEmpty())
            continue;
        const QByteArray davor = ergebnis.isEmpty() ? QByteArray(".") : ergebnis;
        const QByteArray trenner = ergebnis.endsWith('/') ? QByteArray() : QByteArray("/");
        if (fehlt || teil == "." || teil == "..") {
            ergebnis += trenner + (fehlt ? kleinerName(teil) : teil);
            continue;
        }
        struct stat st {};
        if (::lstat((davor + "/" + teil).constData(), &st) == 0) {
            ergebnis += trenner + teil;
            continue;
        }
        Namenswahl wahl(teil);
        Verzeichnisstrom d = Verzeichnisstrom::oeffnen(davor.constData());
        while (const dirent* e = d.naechster())
            wahl.sehen(e->d_name);
        const std::optional<QByteArray>& gefunden = wahl.gefunden();
        if (!gefunden) {
            fehlt = true;
            ergebnis += trenner + kleinerName(teil);
            continue;
        }
        ergebnis += trenner + *gefunden;
    }
    if (schraegAmEnde && !ergebnis.endsWith('/'))
        ergebnis += '/';
    return Pfad(ergebnis);
}

Pfad PosixDateisystem::finden(const Pfad& basis, QByteArrayView relativ) {
    return namenFinden(basis, relativ);
}

std::vector<std::optional<Pfad>> PosixDateisystem::dateienFinden(const Pfad& ordner,
                                                                 const std::vector<QByteArray>& namen) {
    const Verzeichnisstrom d = Verzeichnisstrom::oeffnen(ordner.c_str());
    if (!d)
        return IDateisystem::dateienFinden(ordner, namen);
    std::vector<Namenswahl> wahlen;
    wahlen.reserve(namen.size());
    for (const QByteArray& name : namen)
        wahlen.emplace_back(name);
    while (const dirent* e = d.naechster()) {
        const QByteArrayView eintrag(e->d_name);
        for (Namenswahl& wahl : wahlen)
            wahl.sehen(eintrag);
    }
    std::vector<std::optional<Pfad>> gefunden;
    for (const Namenswahl& wahl : wahlen) {
        std::optional<Pfad> pfad;
        if (wahl.gefunden())
            pfad = ordner / *wahl.gefunden();
        gefunden.push_back(pfad && existiert(*pfad) ? std::move(pfad) : std::nullopt);
    }
    return gefunden;
}

} // namespace ostra
