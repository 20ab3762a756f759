// POSIX plumbing shared by every file that talks to the system directly.
//
// One holder for descriptors, one for directory streams, one loop for calls that a signal
// can interrupt, one function that turns errno into the system's text for a person, and one
// answer to whether two nodes lead to the same device.
// Nothing here knows the module; every layer may include it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ostra {

// Retries `aufruf` while it fails with EINTR; returns its last result (errno stays set).
template <typename Aufruf> auto ohneUnterbrechung(Aufruf&& aufruf) -> decltype(aufruf()) {
    decltype(aufruf()) ergebnis;
    do {
        ergebnis = aufruf();
    } while (ergebnis == -1 && errno == EINTR);
    return ergebnis;
}

// The same for calls that return their error number rather than setting errno
// (clock_nanosleep and the pthread calls); returns the last error number, 0 on success.
template <typename Aufruf> int ohneUnterbrechungNummer(Aufruf&& aufruf) {
    int nummer = 0;
    do {
        nummer = aufruf();
    } while (nummer == EINTR);
    return nummer;
}

// The system's text for an error number ("No such file or directory").
inline QString systemText(int fehler) {
    return QString::fromLocal8Bit(std::strerror(fehler));
}

// A Unix98 pseudo-terminal slave (/dev/pts/N) by its device number: the eight majors 136 to
// 143 that the kernel gives them. The one place that knows them.
inline bool pseudoTerminal(dev_t geraet) {
    return major(geraet) >= 136 && major(geraet) <= 143;
}

// Whether two nodes (stat of a path or of a process's descriptor) lead to the same device.
// Character devices by their device number, whichever node names it; a pseudo-terminal also
// by its devpts, since every devpts counts its terminals from 0 on its own: /dev/pts/3 of a
// container, a sandbox or a test's private devpts has the number and even the inode of ours.
// Anything else by its node.
inline bool gleichesGeraet(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))
        return a.st_rdev == b.st_rdev && (!pseudoTerminal(a.st_rdev) || a.st_dev == b.st_dev);
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Owns one file descriptor; closes it when it goes.
class Deskriptor {
public:
    Deskriptor() = default;
    explicit Deskriptor(int fd) : fd_(fd) {}
    ~Deskriptor() { schliessen(); }
    Deskriptor(Deskriptor&& anderer) noexcept : fd_(std::exchange(anderer.fd_, -1)) {}
    Deskriptor& operator=(Deskriptor&& anderer) noexcept {
        if (this != &anderer) {
            schliessen();
            fd_ = std::exchange(anderer.fd_, -1);
        }
        return *this;
    }
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;

    int fd() const { return fd_; }
    bool gueltig() const { return fd_ >= 0; }
    explicit operator bool() const { return gueltig(); }
    // Gives the descriptor up without closing it.
    int loslassen() { return std::exchange(fd_, -1); }
    // Closes now; returns close()'s result (0 when nothing was held). An EINTR from close()
    // is not retried: the descriptor is gone either way on Linux.
    int schliessen() {
        if (fd_ < 0)
            return 0;
        return ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

// Owns one directory stream.
class Verzeichnisstrom {
public:
    explicit Verzeichnisstrom(DIR* d = nullptr) : d_(d) {}
    ~Verzeichnisstrom() {
        if (d_)
            ::closedir(d_);
    }
    Verzeichnisstrom(Verzeichnisstrom&& anderer) noexcept : d_(std::exchange(anderer.d_, nullptr)) {}
    Verzeichnisstrom& operator=(Verzeichnisstrom&& anderer) noexcept {
        if (this != &anderer) {
            if (d_)
                ::closedir(d_);
            d_ = std::exchange(anderer.d_, nullptr);
        }
        return *this;
    }
    Verzeichnisstrom(const Verzeichnisstrom&) = delete;
    Verzeichnisstrom& operator=(const Verzeichnisstrom&) = delete;

    // Opens the directory at `fd` (taking the descriptor over, also on failure).
    static Verzeichnisstrom aus(Deskriptor fd) {
        DIR* d = ::fdopendir(fd.fd());
        if (d)
            fd.loslassen();
        return Verzeichnisstrom(d);
    }
    static Verzeichnisstrom oeffnen(const char* pfad) { return Verzeichnisstrom(::opendir(pfad)); }

    DIR* get() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }
    // The next entry, or nullptr at the end.
    const dirent* naechster() const { return d_ ? ::readdir(d_) : nullptr; }

private:
    DIR* d_ = nullptr;
};

} // namespace ostra
