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
// - The same socket answers `ostra-com status` ("status\n"): a few lines on the module and
//   its link (statusBericht()), to the same user or root only (SO_PEERCRED), bounded in size,
//   and never waited for: a request that does not come within a second, or an answer the
//   asker does not take at once, is dropped.
// Other users (their own runtime directories) and other program directories (other hashes)
// never meet here; they meet only at the port.
#pragma once

#include "foundation/posix.h"
#include "kontext/modul.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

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

    // From now on, a second start brings the module's window to the front (with a debug line),
    // and `bericht` answers a status request. Needs the application object.
    void hoeren(Modul& m, std::function<QByteArray()> bericht = {});

    // The longest request and answer, in bytes.
    static constexpr int AnfrageGrenze = 16;
    static constexpr int AntwortGrenze = 8192;
    static constexpr int AnfrageFrist = 1000; // ms for a request to arrive

private:
    struct Anfrage;
    void anfrageAngekommen();
    void anfrageLesen(Anfrage* a);
    void anfrageBeenden(Anfrage* a);

    bool andererLaeuft_ = false;
    QByteArray ordner_;
    Deskriptor sperre_;
    Deskriptor hoerer_;
    QByteArray socketPfad_;
    QSocketNotifier* melder_ = nullptr;
    Modul* m_ = nullptr;
    std::function<QByteArray()> bericht_;
    std::vector<std::unique_ptr<Anfrage>> anfragen_;
};

// One line of a status answer, "schluessel\twert\n": a tab, a line end or a backslash in
// the value is written as \t, \n, \r or \\, so that every answer reads back line by line;
// a value is cut at 1024 bytes.
QByteArray statusZeile(QByteArrayView schluessel, QByteArrayView wert);

} // namespace ostra
