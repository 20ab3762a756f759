// The real file access: POSIX calls on local paths.
//
// Paths are bytes (foundation/pfad.h), so a folder whose name is not UTF-8 works like any
// other. The folders the module writes in are shared with other users, who must never
// turn the module against a file that is not its own. So every path is walked one component
// at a time, relative to the folder reached so far:
// - a symbolic link is followed only when root or the user running the module owns it (an
//   administrator's link keeps working; a link another user planted is refused, as the
//   kernel's protected links do in sticky folders);
// - a link with a second name (a hard link of a link) is not followed, whoever owns it;
// - nothing is created through a link that points nowhere, and nothing but a regular file
//   with one name is read, replaced, appended to or written over;
// - every read has a bound, and a file beyond it counts as unreadable;
// - a change of a file (read, change, write) and an append hold the file's flock, so two
//   modules on one settings folder never lose each other's change;
// - a file without any write bit stays as it is, for root too, as Windows keeps a read-only
//   file.
#pragma once

#include "foundation/dienste.h"
#include "foundation/posix.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <utility>

namespace ostra {

// IDateisystem::finden on the real file system, for code that has no IDateisystem at hand
// (the serial backend finding dosdevices/comN).
Pfad namenFinden(const Pfad& basis, QByteArrayView relativ);

class PosixDateisystem : public IDateisystem {
public:
    // The old content a whole replace reads at most (to leave a file that holds the content
    // already untouched, and for the write in place): the largest file the module reads.
    static constexpr qint64 ErsetzenGrenze = qint64(32) << 20;

    bool existiert(const Pfad& pfad) override;
    bool verzeichnisExistiert(const Pfad& pfad) override;
    // Removes the entry (a file or a link, never a folder) from its folder.
    bool loeschen(const Pfad& pfad) override;
    std::optional<QByteArray> lesen(const Pfad& pfad) override;
    std::optional<QByteArray> lesenHoechstens(const Pfad& pfad, qint64 hoechstens) override;
    QString leseHindernis(const Pfad& pfad, qint64 hoechstens = -1) override;
    // As lesenHoechstens file by file, with the memory made ready first: a buffer for each file
    // as large as the file is now, whose pages are asked for ahead of the reads on a few
    // helper threads (where the process may run on several cores), in the order the files
    // are read. A file whose size changed in the meantime is read into a buffer of its own.
    size_t lesenNacheinander(const std::vector<Pfad>& pfade, qint64 hoechstens, const Nehmen& nimm) override;
    // aendern with the new content whatever the old one was.
    bool ersetzen(const Pfad& pfad, const QByteArray& inhalt) override;
    // Under an flock of the file (each module takes it; the name is looked at again once it is
    // held, since the change before may have renamed a new file over it). The new content goes
    // to a temporary file beside the old one, flushed and renamed over it, keeping the old
    // file's permissions: a crash or a full disk in the middle leaves the old file whole.
    // Where the folder takes no new file but the file may be written, the file is written in
    // place (see dateisystem_posix.cpp for the steps and what each leaves).
    Aenderung aendern(const Pfad& pfad, qint64 hoechstens, const Neuer& neu) override;
    // Appends to a regular file, creating it (mode 0666 less the umask) when it is missing,
    // under the file's flock; what a full disk lets through of `inhalt` is taken back.
    bool anhaengen(const Pfad& pfad, const QByteArray& inhalt) override;
    QString letzterFehler() override { return fehler_; }
    Pfad finden(const Pfad& basis, QByteArrayView relativ) override;
    // One read of the folder for all the names, and a stat of each entry found; where the
    // folder cannot be read (searched only), name by name.
    std::vector<std::optional<Pfad>> dateienFinden(const Pfad& ordner,
                                                   const std::vector<QByteArray>& namen) override;
    // An open file description's read lock of the folder (fcntl OFD lock), held while this
    // service lives.
    bool ordnerBelegen(const Pfad& ordner) override;

    // The steps of a write, for tests that stop a write between two of them.
    enum class Schritt {
        Vorbereitet, // the temporary file holds the new content, flushed
        Umbenannt,   // it stands under the file's name
        Geaendert,   // in place: the bytes that differ are written
        Gekuerzt,    // in place: the blanks behind a shorter new content are gone
    };
    void zwischenhaltSetzen(std::function<void(Schritt)> halt) { zwischenhalt_ = std::move(halt); }

private:
    QString fehler_;
    std::function<void(Schritt)> zwischenhalt_;
    std::map<std::pair<dev_t, ino_t>, Deskriptor> belegt_;
};

} // namespace ostra
