#include "startup/abmeldeportal_linux.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <memory>

namespace ostra {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPfad = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSperren = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kAnfrage = QStringLiteral("org.freedesktop.portal.Request");

// The session's states as the portal reports them.
constexpr uint kLaufend = 1;
constexpr uint kFragtVorDemEnde = 2;
constexpr uint kAbmeldungSperren = 1; // Inhibit's flag for a logout

QDBusMessage Aufruf(const QString& methode) {
    return QDBusMessage::createMethodCall(kPortal, kPortalPfad, kSperren, methode);
}

} // namespace

Abmeldeportal::Abmeldeportal(std::function<void()> fragen, std::function<void()> laeuft, QObject* eltern)
    : QObject(eltern), fragen_(std::move(fragen)), laeuft_(std::move(laeuft)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kPortal, kPortalPfad, kSperren, QStringLiteral("StateChanged"), this,
                SLOT(zustandGeaendert(QDBusMessage)));
    ueberwachen();
}

void Abmeldeportal::ueberwachen() {
    // Asked without waiting: a portal that is slow to answer must not hold up the window.
    QDBusMessage anfrage = Aufruf(QStringLiteral("CreateMonitor"));
    anfrage << QString() << QVariantMap{{QStringLiteral("handle_token"), QStringLiteral("ostra_abmeldung")}};
    auto* beobachter = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(anfrage), this);
    connect(beobachter, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusObjectPath> antwort = *w;
        w->deleteLater();
        ueberwacht_ = !antwort.isError();
    });
}

void Abmeldeportal::zustandGeaendert(const QDBusMessage& nachricht) {
    const QList<QVariant> argumente = nachricht.arguments();
    if (argumente.size() < 2 || !argumente[0].canConvert<QDBusObjectPath>() ||
        !argumente[1].canConvert<QDBusArgument>())
        return;
    const auto sitzung = qvariant_cast<QDBusObjectPath>(argumente[0]);
    const auto zustand = qdbus_cast<QVariantMap>(qvariant_cast<QDBusArgument>(argumente[1]));
    const uint stand = zustand.value(QStringLiteral("session-state")).toUInt();
    if (stand == kLaufend) {
        laeuft_();
        return;
    }
    if (stand != kFragtVorDemEnde)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The logout waits while the question is open; the portal hears back at once, as it
    // asks within a second.
    QDBusMessage sperre = Aufruf(QStringLiteral("Inhibit"));
    sperre << QString() << kAbmeldungSperren
           << QVariantMap{{QStringLiteral("reason"),
                           QStringLiteral("Ohne das Empfangsmodul gehen Gebührendatensätze verloren")}};
    // The lock is the portal's request object; closing it lets the logout go on. Its answer
    // may come after the question is over: then it is closed at once.
    struct Sperre {
        QString pfad;
        bool fertig = false;
        void loesen() const {
            if (fertig && !pfad.isEmpty())
                QDBusConnection::sessionBus().asyncCall(
                    QDBusMessage::createMethodCall(kPortal, pfad, kAnfrage, QStringLiteral("Close")));
        }
    };
    auto anfrage = std::make_shared<Sperre>();
    auto* beobachter = new QDBusPendingCallWatcher(bus.asyncCall(sperre), this);
    connect(beobachter, &QDBusPendingCallWatcher::finished, this, [anfrage](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusObjectPath> antwort = *w;
        w->deleteLater();
        if (antwort.isError())
            return;
        anfrage->pfad = antwort.value().path();
        anfrage->loesen();
    });
    QDBusMessage bestaetigung = Aufruf(QStringLiteral("QueryEndResponse"));
    bestaetigung << QVariant::fromValue(sitzung);
    bus.asyncCall(bestaetigung);
    // The question runs from the event loop, not inside the bus's signal delivery.
    QTimer::singleShot(0, this, [this, anfrage] {
        fragen_();
        anfrage->fertig = true;
        anfrage->loesen();
    });
}

} // namespace ostra
