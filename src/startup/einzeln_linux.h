// One module per program directory and user.
//
// A second start from the same program directory (a menu entry while the autostarted module
// runs) must touch nothing: not the debug log, not the port. So the check runs first in
// main(), before the display is opened:
// - The lock is a file in a folder that is the user's alone, named by a hash of the program
//   directory's bytes, held with flock for the whole run. The folder is $XDG_RUNTIME_DIR, and
//   without one (or where it is not the user's alone) a 0700 folder ostra-empfang-start in the
//   user's own cache folder ($XDG_CACHE_HOME, else ~/.cache). Never /tmp: there another user
//   could make the folder first.
// - The running module listens on a local socket beside the lock. A second start that finds
//   the lock held connects to it, which brings the running module's window to the front, and
//   ends with status 0. A holder that was killed a moment ago keeps its lock and socket while
//   the kernel tears it down: the request is then reset, and the start waits for the lock to
//   be let go and runs, so that a restart right after a kill is not turned away.
// - A folder that is not the user's alone (another owner, a link, group or other access) is
//   not used, and the module says so (message line, journal). Then the lock is a socket name
//   in the kernel's abstract namespace, which goes with the process: a second start of the
//   same user finds it taken by a process of that user and ends; a name another user took
//   first is not believed (the module starts, and says so), so no other user can stop it.
// - The same socket answers `ostra-com status` ("status\n"): a few lines on the module and
//   its link (statusBericht()), to the same user or root only (SO_PEERCRED), bounded in size,
//   and never waited for: a request that does not come within a second, or an answer the
//   asker does not take at once, is dropped.
// Other users and other program directories never meet here; they meet only at the port.
#pragma once

#include "foundation/posix.h"
#include "kontext/modul.h"
#include "startup/sammelmelder_linux.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace ostra {

class Einzelstart : public QObject {
    Q_OBJECT
public:
    // Takes the lock for `programmVerzeichnis` (its bytes as the system has them). Without
    // arguments: the directory of the running program, $XDG_RUNTIME_DIR and the user's cache
    // folder.
    Einzelstart();
    Einzelstart(const QByteArray& programmVerzeichnis, const QByteArray& laufzeitOrdner,
                const QByteArray& zwischenspeicher);
    ~Einzelstart() override;

    // Another module of this user runs from the same program directory: it has been asked to
    // come to the front, and this one is to end without touching anything.
    bool andererLaeuft() const { return andererLaeuft_; }
    // The folder that holds the lock; empty when the lock is a name in the abstract namespace
    // or when the module runs without the check.
    QByteArray ordner() const { return ordner_; }
    // Why the lock is not where it belongs, for a person; empty when it is.
    const QString& hinweis() const { return hinweis_; }

    // The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
    static QByteArray Zwischenspeicher();

    // From now on, a second start brings the module's window to the front (with a debug line),
    // and `bericht` answers a status request; the hint, if any, goes to the journal and to the
    // notices of the start (the message line). Needs the application object; the socket is
    // read through `sammel`.
    void hoeren(Modul& m, Sammelmelder& sammel, std::function<QByteArray()> bericht = {});

    // The longest request and answer, in bytes.
    static constexpr int AnfrageGrenze = 16;
    static constexpr int AntwortGrenze = 8192;
    static constexpr int AnfrageFrist = 1000; // ms for a request to arrive

private:
    struct Anfrage;
    bool imOrdner(const Deskriptor& ordner, const QByteArray& name);
    void imNamensraum(const QByteArray& name);
    void anfrageAngekommen();
    void anfrageLesen(Anfrage* a);
    void anfrageBeenden(Anfrage* a);

    bool andererLaeuft_ = false;
    QByteArray ordner_;
    QString hinweis_;
    Deskriptor ordnerFd_;
    Deskriptor sperre_;
    Deskriptor hoerer_;
    QByteArray socketName_;                 // in ordnerFd_
    Sammelmelder::Anmeldung hoererMeldung_; // goes before hoerer_ closes
    Modul* m_ = nullptr;
    std::function<QByteArray()> bericht_;
    std::vector<std::unique_ptr<Anfrage>> anfragen_;
};

// One line of a status answer, "schluessel\twert\n": a tab, a line end or a backslash in
// the value is written as \t, \n, \r or \\, so that every answer reads back line by line;
// a value is cut at 1024 bytes.
QByteArray statusZeile(QByteArrayView schluessel, QByteArrayView wert);

// What the module answers `ostra-com status`: its program directory, process and user, the
// COM port and where it leads (a device or a server), the device or server held, the link's
// state with its reason, and since when.
QByteArray statusBericht(Modul& m);

} // namespace ostra
