#include "foundation/dateisystem_posix.h"

#include "foundation/pfad.h"
#include "foundation/posix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A link is followed when root or we made it: no other user can point us elsewhere.
bool vertraut(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == ::geteuid();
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
            if (!vertraut(st)) {
                grund = fremderVerweisText();
                return {};
            }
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
        if (!vertraut(z.st)) {
            grund = fremderVerweisText();
            return std::nullopt;
        }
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

// A large buffer is freshly mapped memory: one page fault for every 4 KiB that read() fills.
// Asking for its pages at once costs a fifth less. Kernels before 5.14 refuse, and the pages
// then come one fault at a time as before.
void vorbelegen(QByteArray& puffer) {
    constexpr uintptr_t kSeite = 4096;
    if (puffer.size() < (1 << 20))
        return;
    const auto anfang = (reinterpret_cast<uintptr_t>(puffer.data()) + kSeite - 1) & ~(kSeite - 1);
    const auto ende =
        (reinterpret_cast<uintptr_t>(puffer.data()) + static_cast<uintptr_t>(puffer.size())) & ~(kSeite - 1);
#ifdef MADV_POPULATE_WRITE
    if (ende > anfang)
        ::madvise(reinterpret_cast<void*>(anfang), ende - anfang, MADV_POPULATE_WRITE);
#else
    (void)anfang;
    (void)ende;
#endif
}

// Reads on to the end, also when the file grows meanwhile; more than `hoechstens` bytes (when
// not negative) make it unreadable.
std::optional<QByteArray> allesLesen(int fd, off_t groesse, qint64 hoechstens = -1) {
    if (hoechstens >= 0 && groesse > hoechstens)
        return std::nullopt;
    QByteArray inhalt(static_cast<qsizetype>(groesse) + 1, Qt::Uninitialized);
    vorbelegen(inhalt);
    qsizetype gelesen = 0;
    for (;;) {
        if (hoechstens >= 0 && gelesen > hoechstens)
            return std::nullopt;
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

// The same regular file as looked at before the open (not swapped in the meantime).
bool gleicheDatei(int fd, const struct stat& vorher, QString& grund) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        grund = systemText(errno);
        return false;
    }
    if (st.st_dev != vorher.st_dev || st.st_ino != vorher.st_ino) {
        grund = keineDateiText();
        return false;
    }
    grund = nichtBeschreibbar(st);
    if (!grund.isEmpty())
        return false;
    // A second name for the file may be a member's hard link to someone else's file (where
    // the kernel's protected hard links are off): what goes into the file itself must not
    // reach it.
    if (st.st_nlink > 1) {
        grund = QStringLiteral("Datei mit mehreren Namen (harte Verknüpfung)");
        return false;
    }
    return true;
}

// Writes the file itself, for a folder that takes no new file. Room for the new content is
// taken first (fallocate), so a full disk mostly fails before a byte has changed; when a
// write still fails, the old content goes back. A crash in the middle leaves the new bytes
// over the front of the old content: the file may then hold the new content followed by
// the old content's tail (when the new one is shorter and the truncation did not happen),
// or the new content's front followed by the old content's rest.
bool anOrtSchreiben(const Ziel& z, const QByteArray& inhalt, QString& grund) {
    bool lesbar = true;
    Deskriptor fd(ohneUnterbrechung([&] {
        return ::openat(z.ordner.fd(), z.name.constData(),
                        O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }));
    if (!fd && errno == EACCES) {
        lesbar = false;
        fd = Deskriptor(ohneUnterbrechung([&] {
            return ::openat(z.ordner.fd(), z.name.constData(),
                            O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }));
    }
    if (!fd) {
        grund = systemText(errno);
        return false;
    }
    if (!gleicheDatei(fd.fd(), z.st, grund))
        return false;
    std::optional<QByteArray> alt;
    if (lesbar)
        alt = allesLesen(fd.fd(), z.st.st_size);
    const off_t altGroesse = alt ? static_cast<off_t>(alt->size()) : z.st.st_size;
    const off_t neuGroesse = static_cast<off_t>(inhalt.size());
    if (neuGroesse > altGroesse && ::fallocate(fd.fd(), 0, 0, neuGroesse) != 0 && errno != EOPNOTSUPP) {
        grund = systemText(errno);
        [[maybe_unused]] const int egal = ::ftruncate(fd.fd(), altGroesse);
        return false;
    }
    if (allesSchreiben(fd.fd(), inhalt.constData(), inhalt.size(), 0, true) &&
        ::ftruncate(fd.fd(), neuGroesse) == 0 && ::fsync(fd.fd()) == 0)
        return true;
    grund = systemText(errno);
    if (alt && allesSchreiben(fd.fd(), alt->constData(), alt->size(), 0, true)) {
        [[maybe_unused]] const int egal = ::ftruncate(fd.fd(), altGroesse);
        ::fsync(fd.fd());
    }
    return false;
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
    // Plain files only: a FIFO or a device under a settings file's name must neither hang the
    // start nor pour endless bytes into it, and opening a device could already act on it.
    QString grund;
    const auto z = zielFinden(pfad.bytes(), grund);
    if (!z || !z->gibt || !S_ISREG(z->st.st_mode))
        return std::nullopt;
    Deskriptor fd(ohneUnterbrechung([&] {
        return ::openat(z->ordner.fd(), z->name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }));
    struct stat st {};
    if (!fd || ::fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt; // replaced between the look and the open
    return allesLesen(fd.fd(), st.st_size, hoechstens);
}

bool PosixDateisystem::ersetzen(const Pfad& pfad, const QByteArray& inhalt) {
    fehler_.clear();
    QString grund;
    const auto gescheitert = [&] {
        fehler_ = pfad.anzeige() + QStringLiteral(": ") + grund;
        return false;
    };
    auto z = zielFinden(pfad.bytes(), grund);
    if (!z)
        return gescheitert();
    if (z->gibt) {
        // A file that may not be written stays as it is, although its folder would let the
        // rename through.
        grund = nichtBeschreibbar(z->st);
        if (!grund.isEmpty())
            return gescheitert();
        if (::faccessat(z->ordner.fd(), z->name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            grund = systemText(errno);
            return gescheitert();
        }
    }
    QByteArray tmpName;
    Deskriptor tmp = temporaerAnlegen(z->ordner, z->name, tmpName);
    if (!tmp) {
        const int nummer = errno;
        if (z->gibt && (nummer == EACCES || nummer == EPERM)) {
            if (anOrtSchreiben(*z, inhalt, grund))
                return true;
            return gescheitert();
        }
        grund = systemText(nummer);
        return gescheitert();
    }
    struct stat eigen {};
    if (::fstat(tmp.fd(), &eigen) == 0)
        alteResteEntfernen(z->ordner, z->name, tmpName, eigen.st_mtime);
    mode_t rechte = 0;
    if (z->gibt) {
        rechte = z->st.st_mode & 07777;
        // Keeps the owner when we may (as root), else at least the group; otherwise the file
        // becomes ours.
        if (::fchown(tmp.fd(), z->st.st_uid, z->st.st_gid) != 0) [[maybe_unused]]
            const int egal = ::fchown(tmp.fd(), static_cast<uid_t>(-1), z->st.st_gid);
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
    if (gut && ::renameat(z->ordner.fd(), tmpName.constData(), z->ordner.fd(), z->name.constData()) != 0) {
        const int nummer = errno;
        ::unlinkat(z->ordner.fd(), tmpName.constData(), 0);
        // A sticky folder lets nobody but its owner replace another user's file, which may
        // still be writable for us: then into the file itself.
        if (z->gibt && (nummer == EPERM || nummer == EACCES))
            return anOrtSchreiben(*z, inhalt, grund) || gescheitert();
        grund = systemText(nummer);
        return gescheitert();
    }
    if (!gut) {
        ::unlinkat(z->ordner.fd(), tmpName.constData(), 0);
        return gescheitert();
    }
    // The rename itself reaches the disk with the folder.
    const Deskriptor lesbar = ordnerLesbar(z->ordner);
    if (lesbar)
        ::fsync(lesbar.fd());
    return true;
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
            if (!gleicheDatei(fd.fd(), z->st, grund))
                return gescheitert();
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
        bool gut = allesSchreiben(fd.fd(), inhalt.constData(), inhalt.size(), 0, false);
        if (!gut)
            grund = systemText(errno);
        if (fd.schliessen() != 0 && gut) {
            gut = false;
            grund = systemText(errno);
        }
        return gut ? true : gescheitert();
    }
    grund = systemText(EEXIST);
    return gescheitert();
}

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
        // Several spellings may stand side by side: the first in byte order wins, every time.
        std::optional<QByteArray> gefunden;
        Verzeichnisstrom d = Verzeichnisstrom::oeffnen(davor.constData());
        while (const dirent* e = d.naechster()) {
            const QByteArrayView name(e->d_name);
            if (name == "." || name == "..")
                continue;
            if (gleicherNameOhneFall(name, teil) && (!gefunden || name < QByteArrayView(*gefunden)))
                gefunden = name.toByteArray();
        }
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

} // namespace ostra
