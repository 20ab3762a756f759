// Where the outside asks the module to end.
//
// - The desktop session asks before it ends (Qt's session-manager commit request): the
//   answer is frm1_QueryEndSession; the session is never cancelled from here. When the
//   session manager then tells the module to die, the link is signed off quietly.
// - The system ends the process (SIGTERM, SIGHUP, SIGINT): the signal handler only writes
//   its number into a socket pair; the event loop reads it and runs the quiet exit.
// - Without Qt's session management (native Wayland) the desktop portal's logout monitor
//   asks instead (abmeldeportal_linux.h); its query gets the same answer. Where both ask at
//   one logout, the module answers once: a query while the other's is open, or soon after
//   it, is let through without a second warning.
// - logind announces a shutdown: a "delay" inhibitor is held while the module runs; on
//   PrepareForShutdown(true) a waiting command goes out, the link is signed off quietly
//   and the lock is released. Without a system bus the module runs on as before. The bus
//   is connected and the lock asked for in the first turn of the idle loop, after the
//   port's opening and its ACK, which do not wait for it.
#pragma once

#include "foundation/posix.h"
#include "kontext/modul.h"
#include "startup/sammelmelder_linux.h"

#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QObject>

class QSessionManager;

namespace ostra {

class Sitzungswaechter : public QObject {
    Q_OBJECT
public:
    // The signal pipe is read through `sammel`.
    Sitzungswaechter(Modul& m, Sammelmelder& sammel, QObject* eltern = nullptr);
    ~Sitzungswaechter() override;

protected:
    bool eventFilter(QObject* ziel, QEvent* ereignis) override;

private slots:
    void sitzungFragt(QSessionManager& manager);
    void signalAngekommen();
    void herunterfahren(bool beginnt);

private:
    enum class Frager { Sitzungsverwaltung, Portal };
    // The answer to the session's query, once for one logout (see above).
    void abmeldungBeantworten(Frager frager);
    void signaleEinrichten(Sammelmelder& sammel);
    void logindEinrichten();
    void sperreNehmen();
    void stillEnden(bool befehlSenden, const QString& warum);

    Modul& m_;
    Deskriptor schreibEnde_;                // of the socket pair: the signal handler writes,
    Deskriptor leseEnde_;                   // the event loop reads
    Sammelmelder::Anmeldung signalMeldung_; // goes before leseEnde_ closes
    QDBusUnixFileDescriptor sperre_;
    bool frageOffen_ = false;
    Frager letzterFrager_ = Frager::Sitzungsverwaltung;
    QElapsedTimer seitLetzterFrage_;
    QString busMeldung_;
};

} // namespace ostra
