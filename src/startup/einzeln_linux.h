// One module per program directory and user.
//
// A second start from the same program directory (a menu entry while the autostarted module
// runs) must touch nothing: not the debug log, not the port. So the check runs first in
// main(), before the display is opened:
// - The lock is a file in the user's runtime directory ($XDG_RUNTIME_DIR, else a 0700 folder
//   /tmp/ostra-empfang-<uid> made for it), named by a hash of the program directory's bytes,
//   held with flock for the whole run. A folder that is not the user's alone (another owner,
//   a link, group or other access) is not used; the module then starts without the check.
// - The running module listens on a local socket beside the lock. A second start that finds
//   the lock held connects to it, which brings the running module's window to the front, and
//   ends with status 0.
// Other users (their own runtime directories) and other program directories (other hashes)
// never meet here; they meet only at the port.
#pragma once

#include "foundation/posix.h"
#include "kontext/modul.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace ostra {

class Einzelstart : public QObject {
    Q_OBJECT
public:
    // Takes the lock for `programmVerzeichnis` (its bytes as the system has them). Without
    // arguments: the directory of the running program, $XDG_RUNTIME_DIR and /tmp.
    Einzelstart();
    Einzelstart(const QByteArray& programmVerzeichnis, const QByteArray& laufzeitOrdner,
                const QByteArray& ersatzBasis);
    ~Einzelstart() override;

    // Another module of this user runs from the same program directory: it has been asked to
    // come to the front, and this one is to end without touching anything.
    bool andererLaeuft() const { return andererLaeuft_; }
    // Where the lock lives; empty when the module runs without the check.
    QByteArray ordner() const { return ordner_; }

    // From now on, a second start brings the module's window to the front (with a debug line).
    // Needs the application object.
    void hoeren(Modul& m);

private:
    void anfrageAngekommen();

    bool andererLaeuft_ = false;
    QByteArray ordner_;
    Deskriptor sperre_;
    Deskriptor hoerer_;
    QByteArray socketPfad_;
    QSocketNotifier* melder_ = nullptr;
    Modul* m_ = nullptr;
};

} // namespace ostra
