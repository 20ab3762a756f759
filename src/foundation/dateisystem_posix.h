// The real file access: POSIX calls on local paths.
//
// Paths are bytes (foundation/pfad.h), so a folder whose name is not UTF-8 works like any
// other. The folders the module writes in are shared with other users, who must never
// turn the module against a file that is not its own. So every path is walked one component
// at a time, relative to the folder reached so far:
// - a symbolic link is followed only when root or the user running the module owns it (an
//   administrator's link keeps working; a link another user planted is refused, as the
//   kernel's protected links do in sticky folders);
// - nothing is created through a link that points nowhere, and nothing but a regular file is
//   read, replaced, appended to or written over;
// - a file without any write bit stays as it is, for root too, as Windows keeps a read-only
//   file.
#pragma once

#include "foundation/dienste.h"

namespace ostra {

// IDateisystem::finden on the real file system, for code that has no IDateisystem at hand
// (the serial backend finding dosdevices/comN).
Pfad namenFinden(const Pfad& basis, QByteArrayView relativ);

class PosixDateisystem : public IDateisystem {
public:
    bool existiert(const Pfad& pfad) override;
    bool verzeichnisExistiert(const Pfad& pfad) override;
    // Removes the entry (a file or a link, never a folder) from its folder.
    bool loeschen(const Pfad& pfad) override;
    std::optional<QByteArray> lesen(const Pfad& pfad) override;
    std::optional<QByteArray> lesenHoechstens(const Pfad& pfad, qint64 hoechstens) override;
    // Writes a temporary file beside the old one, flushes it to disk and renames it over
    // the old file, keeping the old file's permissions: a crash or a full disk in the middle
    // leaves the old file whole. Where the folder takes no new file but the file may be
    // written, the file is written in place (see dateisystem_posix.cpp for what a crash then
    // leaves).
    bool ersetzen(const Pfad& pfad, const QByteArray& inhalt) override;
    // Appends to a regular file, creating it (mode 0666 less the umask) when it is missing.
    bool anhaengen(const Pfad& pfad, const QByteArray& inhalt) override;
    QString letzterFehler() override { return fehler_; }
    Pfad finden(const Pfad& basis, QByteArrayView relativ) override;

private:
    QString fehler_;
};

} // namespace ostra
