#include "foundation/dateisystem_posix.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostra {
namespace {

QByteArray lokal(const QString& pfad) {
    return QFile::encodeName(pfad);
}

bool allesSchreiben(int fd, const QByteArray& inhalt) {
    const char* p = inhalt.constData();
    qsizetype rest = inhalt.size();
    while (rest > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(rest));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        rest -= n;
    }
    return true;
}

} // namespace

bool PosixDateisystem::existiert(const QString& pfad) {
    struct stat st {};
    return ::stat(lokal(pfad).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixDateisystem::verzeichnisExistiert(const QString& pfad) {
    struct stat st {};
    return ::stat(lokal(pfad).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixDateisystem::loeschen(const QString& pfad) {
    return ::unlink(lokal(pfad).constData()) == 0;
}

namespace {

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

} // namespace

std::optional<QByteArray> PosixDateisystem::lesen(const QString& pfad) {
    // Plain files only: a FIFO or a device under a settings file's name must neither hang the
    // start nor pour endless bytes into it, and opening a device could already act on it.
    const QByteArray name = lokal(pfad);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Schliessen {
        int fd;
        ~Schliessen() { ::close(fd); }
    } schliessen{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt; // replaced between the look and the open
    // Read straight into a buffer of the file's size; a file that grows meanwhile is read on.
    QByteArray inhalt(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
    vorbelegen(inhalt);
    qsizetype gelesen = 0;
    for (;;) {
        if (gelesen == inhalt.size())
            inhalt.resize(inhalt.size() + 65536);
        const ssize_t n = ::read(fd, inhalt.data() + gelesen, static_cast<size_t>(inhalt.size() - gelesen));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        gelesen += n;
    }
    inhalt.truncate(gelesen);
    return inhalt;
}

namespace {

// A write that was killed leaves its temporary file ("name.ostra-tmp.XXXXXX") behind. Those
// more than a minute older than our own fresh one belong to no write that is still running;
// comparing file times with each other keeps a file server's clock out of it.
constexpr char kTemporaer[] = ".ostra-tmp.";

void alteResteEntfernen(const QByteArray& ziel, const QByteArray& eigene, time_t jetzt) {
    const qsizetype schnitt = ziel.lastIndexOf('/');
    const QByteArray verzeichnis = schnitt > 0 ? ziel.left(schnitt) : QByteArray(schnitt == 0 ? "/" : ".");
    const QByteArray praefix = ziel.mid(schnitt + 1) + kTemporaer;
    const QByteArray eigenerName = eigene.mid(eigene.lastIndexOf('/') + 1);
    DIR* d = ::opendir(verzeichnis.constData());
    if (d == nullptr)
        return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArrayView name(e->d_name);
        if (name.size() != praefix.size() + 6 || !name.startsWith(praefix) || name == eigenerName)
            continue;
        const QByteArray voll = verzeichnis + '/' + name.toByteArray();
        struct stat st {};
        if (::lstat(voll.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < jetzt - 60)
            ::unlink(voll.constData());
    }
    ::closedir(d);
}

} // namespace

bool PosixDateisystem::ersetzen(const QString& pfad, const QByteArray& inhalt) {
    QByteArray ziel = lokal(pfad);
    // Through a symbolic link the file it points to is replaced, and the link stays.
    if (char* echt = ::realpath(ziel.constData(), nullptr)) {
        ziel = echt;
        std::free(echt);
    }
    struct stat alt {};
    const bool gabEs = ::stat(ziel.constData(), &alt) == 0;
    // A file that may not be written stays as it is, although its directory would let the
    // rename through.
    if (gabEs && ::access(ziel.constData(), W_OK) != 0)
        return false;
    QByteArray vorlage = ziel + kTemporaer + "XXXXXX";
    const int fd = ::mkostemp(vorlage.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat eigen {};
    if (::fstat(fd, &eigen) == 0)
        alteResteEntfernen(ziel, vorlage, eigen.st_mtime);
    mode_t rechte = 0;
    if (gabEs) {
        rechte = alt.st_mode & 07777;
        // Keeps the owner when we may (as root); otherwise the file becomes ours.
        [[maybe_unused]] const int egal = ::fchown(fd, alt.st_uid, alt.st_gid);
    } else {
        const mode_t maske = ::umask(0);
        ::umask(maske);
        rechte = 0666 & ~maske;
    }
    bool gut = ::fchmod(fd, rechte) == 0 && allesSchreiben(fd, inhalt) && ::fsync(fd) == 0;
    gut = (::close(fd) == 0) && gut;
    if (!gut || ::rename(vorlage.constData(), ziel.constData()) != 0) {
        ::unlink(vorlage.constData());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    const qsizetype schnitt = ziel.lastIndexOf('/');
    const QByteArray verzeichnis = schnitt > 0 ? ziel.left(schnitt) : QByteArray(schnitt == 0 ? "/" : ".");
    const int dfd = ::open(verzeichnis.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool PosixDateisystem::anhaengen(const QString& pfad, const QByteArray& inhalt) {
    const int fd = ::open(lokal(pfad).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool gut = allesSchreiben(fd, inhalt);
    return (::close(fd) == 0) && gut;
}

} // namespace ostra
