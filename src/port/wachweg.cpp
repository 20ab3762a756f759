/*
 * Walks a path one component at a time, as the kernel would resolve it, and records the links it
 * crosses and the point where it ends. The names still to visit wait in a queue: a link puts the
 * components of its target at the front, so they are walked before whatever followed the link.
 * Folders that are merely passed through leave no point.
 */
#include "port/wachweg.h"

#include <QList>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>

namespace ostra {

namespace {

constexpr int kHoechstensVerweise = 40; // as the kernel's ELOOP

// The colons keep neighbouring numbers apart. The change time is part of it because the inode
// number of a deleted entry can be used again.
QByteArray merkmal(const struct stat& st) {
    return QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
           QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ':' +
           QByteArray::number(static_cast<qulonglong>(st.st_mode), 8) + ':' +
           QByteArray::number(static_cast<qulonglong>(st.st_uid)) + ':' +
           QByteArray::number(static_cast<qulonglong>(st.st_gid)) + ':' +
           QByteArray::number(static_cast<qulonglong>(st.st_rdev)) + ':' +
           QByteArray::number(static_cast<qlonglong>(st.st_ctim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(st.st_ctim.tv_nsec));
}

// The components of a path, front first; "" and "." left out.
void vorne(std::deque<QByteArray>& rest, const QByteArray& pfad) {
    const QList<QByteArray> teile = pfad.split('/');
    // Back to front, as each push_front lands before the last one: a/b put onto c gives a, b, c.
    for (auto it = teile.crbegin(); it != teile.crend(); ++it)
        if (!it->isEmpty() && *it != ".")
            rest.push_front(*it);
}

} // namespace

Wachweg wegVerfolgen(const Pfad& pfad) {
    Wachweg weg;
    if (!pfad.absolut())
        return weg;
    std::deque<QByteArray> rest;
    vorne(rest, pfad.bytes());
    Pfad ordner("/");
    int verweise = 0;
    while (!rest.empty()) {
        const QByteArray teil = rest.front();
        rest.pop_front();
        if (teil == "..") {
            if (ordner.bytes() != "/")
                ordner = ordner.ordner();
            continue;
        }
        const Pfad hier = ordner / teil;
        struct stat st {};
        if (::lstat(hier.c_str(), &st) != 0) {
            // The way ends here: the name that is missing, in the folder that exists.
            weg.push_back({ordner, teil, false, {}});
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            weg.push_back({ordner, teil, false, merkmal(st)});
            QByteArray ziel(PATH_MAX, Qt::Uninitialized);
            const ssize_t n = ::readlink(hier.c_str(), ziel.data(), static_cast<size_t>(ziel.size()));
            if (n <= 0 || n >= ziel.size() || ++verweise > kHoechstensVerweise)
                break;
            ziel.truncate(n);
            // A relative target goes on from the folder holding the link: ../../ttyUSB0 met in
            // /dev/serial/by-id climbs to /dev and finds ttyUSB0 there.
            if (ziel.startsWith('/'))
                ordner = Pfad("/");
            vorne(rest, ziel);
            continue;
        }
        if (S_ISDIR(st.st_mode) && !rest.empty()) {
            ordner = hier;
            continue;
        }
        // The node the way ends at (or something that is no folder in the middle of it).
        weg.push_back({ordner, teil, false, merkmal(st), rest.empty()});
        break;
    }
    return weg;
}

// Drops one point at most from a walked way, since wegVerfolgen marks only the last; a way that
// ends at a missing name stays whole.
Wachweg ohneKnoten(Wachweg weg) {
    std::erase_if(weg, [](const Wachpunkt& p) { return p.knoten; });
    return weg;
}

} // namespace ostra
