#include "startup/sitzung_linux.h"

#include "diagnostics/diagnose.h"
#include "startup/abmeldeportal_linux.h"
#include "startup/start.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostra {

namespace {

// The signal handler's only reach: the write end of the socket pair. A handler may touch
// nothing but this descriptor.
volatile sig_atomic_t gSignalSchreibEnde = -1; // NOLINT: a signal handler needs a global

void signalBehandeln(int nummer) {
    const int fd = gSignalSchreibEnde;
    if (fd < 0)
        return;
    const char byte = static_cast<char>(nummer);
    const int gerettet = errno;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    errno = gerettet;
}

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPfad = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The signals that end the module, by name, for the journal.
QString signalName(int nummer) {
    switch (nummer) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QString::number(nummer);
    }
}

// How long after one asker's query another's belongs to the same logout.
constexpr qint64 kEineAbmeldungMs = 10000;

} // namespace

Sitzungswaechter::Sitzungswaechter(Modul& m, Sammelmelder& sammel, QObject* eltern) : QObject(eltern), m_(m) {
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &Sitzungswaechter::sitzungFragt,
            Qt::DirectConnection);
    QCoreApplication::instance()->installEventFilter(this);
    signaleEinrichten(sammel);
    // The buses are not needed for the telephone system's ACK: the shutdown lock is asked for,
    // and the portal's logout monitor made, in the first turn of the idle loop.
    QTimer::singleShot(0, this, [this] {
        logindEinrichten();
        new Abmeldeportal([this] { abmeldungBeantworten(Frager::Portal); },
                          [this] { seitLetzterFrage_.invalidate(); }, this);
        if (m_.s.Debug && !busMeldung_.isEmpty())
            DebugLog(m_, busMeldung_);
    });
}

Sitzungswaechter::~Sitzungswaechter() {
    gSignalSchreibEnde = -1;
}

void Sitzungswaechter::signaleEinrichten(Sammelmelder& sammel) {
    int paar[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, paar) != 0)
        return;
    schreibEnde_ = Deskriptor(paar[0]);
    leseEnde_ = Deskriptor(paar[1]);
    // Unread, a signal would end nothing: then the signals keep their own way (the process
    // ends), as without a socket pair.
    signalMeldung_ = sammel.anmelden(leseEnde_.fd(), [this] { signalAngekommen(); });
    if (!signalMeldung_)
        return;
    gSignalSchreibEnde = schreibEnde_.fd();
    struct sigaction sa {};
    sa.sa_handler = signalBehandeln;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(s, &sa, nullptr);
}

void Sitzungswaechter::signalAngekommen() {
    char puffer[16];
    int signal = 0;
    ssize_t n = 0;
    while ((n = ohneUnterbrechung([&] { return ::read(leseEnde_.fd(), puffer, sizeof puffer); })) > 0)
        signal = static_cast<unsigned char>(puffer[n - 1]);
    if (signal != 0)
        stillEnden(false, QStringLiteral("Signal %1").arg(signalName(signal)));
}

void Sitzungswaechter::stillEnden(bool befehlSenden, const QString& warum) {
    if (!m_.l.ProgrammEnde)
        StillBeenden(m_, befehlSenden, warum);
    // A box that is waiting for an answer must not hold the end up, also when an earlier
    // end left it open.
    m_.ansicht->boxenSchliessen();
}

bool Sitzungswaechter::eventFilter(QObject* ziel, QEvent* ereignis) {
    // The session manager's Die reaches the application as a Quit, which would close the
    // windows and so ask the exit question of a session that is already over; the X server
    // goes next and with it the link, unsigned. The session has ended the module: end quietly.
    if (ziel == QCoreApplication::instance() && ereignis->type() == QEvent::Quit) {
        stillEnden(false, QStringLiteral("Sitzung beendet"));
        return true;
    }
    return QObject::eventFilter(ziel, ereignis);
}

void Sitzungswaechter::sitzungFragt(QSessionManager& manager) {
    // Ask before any box may be shown; the answer decides nothing else here.
    manager.allowsInteraction();
    abmeldungBeantworten(Frager::Sitzungsverwaltung);
    if (manager.isPhase2())
        return;
    manager.release();
}

void Sitzungswaechter::abmeldungBeantworten(Frager frager) {
    const bool andererFragteEben = letzterFrager_ != frager && seitLetzterFrage_.isValid() &&
                                   seitLetzterFrage_.elapsed() < kEineAbmeldungMs;
    if (frageOffen_ || andererFragteEben) {
        if (m_.s.Debug)
            DebugLog(m_, QStringLiteral("Abmeldung schon beantwortet"));
        return;
    }
    frageOffen_ = true;
    bool abbrechen = false;
    frm1_QueryEndSession(m_, abbrechen);
    frageOffen_ = false;
    letzterFrager_ = frager;
    seitLetzterFrage_.start();
}

void Sitzungswaechter::logindEinrichten() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        busMeldung_ = QStringLiteral("Kein Systembus: Herunterfahren wird nicht überwacht");
        return;
    }
    const bool verbunden =
        bus.connect(kLogind, kLogindPfad, kLogindManager, QStringLiteral("PrepareForShutdown"), this,
                    SLOT(herunterfahren(bool)));
    if (!verbunden) {
        busMeldung_ = QStringLiteral("Kein logind: Herunterfahren wird nicht überwacht");
        return;
    }
    sperreNehmen();
}

void Sitzungswaechter::sperreNehmen() {
    // Asked without waiting: a logind that is slow to answer must not hold up the window.
    QDBusMessage anfrage =
        QDBusMessage::createMethodCall(kLogind, kLogindPfad, kLogindManager, QStringLiteral("Inhibit"));
    anfrage << QStringLiteral("shutdown") << QStringLiteral("Ostra Empfangsmodul")
            << QStringLiteral("Die Verbindung zur Telefonanlage wird abgemeldet; ohne das Modul "
                              "gehen Gebührendatensätze verloren")
            << QStringLiteral("delay");
    auto* beobachter = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(anfrage), this);
    connect(beobachter, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> antwort = *w;
        w->deleteLater();
        if (antwort.isError()) {
            if (m_.s.Debug)
                DebugLog(m_, QStringLiteral("logind-Sperre nicht erhalten: ") + antwort.error().message());
            return;
        }
        if (!m_.l.ProgrammEnde)
            sperre_ = antwort.value();
    });
}

void Sitzungswaechter::herunterfahren(bool beginnt) {
    if (!beginnt) {
        if (!sperre_.isValid())
            sperreNehmen();
        return;
    }
    stillEnden(true, QStringLiteral("System fährt herunter"));
    sperre_ = QDBusUnixFileDescriptor(); // releases the lock
}

} // namespace ostra
