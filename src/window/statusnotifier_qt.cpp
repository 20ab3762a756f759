/*
 * Puts a tray item on the bus it is given and follows whether a host shows it. A watcher that
 * appears, or a host that comes or goes, leads to watcherFragen(), which has the item registered
 * and asks the watcher for a host; the outcome ends in setzen(), which stores it and emits
 * geaendert(). The counter frage_ ties a reply to its question, so that a late one cannot
 * overwrite newer state. SniAdapter answers property reads from the entry it refers to, and the
 * stream operators turn pictures and tool tip into D-Bus structures.
 */
#include "window/statusnotifier_qt.h"

#include "window/klartext.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QtEndian>

#include <unistd.h>

namespace ostra {

// An icon as the StatusNotifier protocol sends it: width, height and ARGB32 pixels in
// network byte order.
struct SniBild {
    int breite = 0;
    int hoehe = 0;
    QByteArray pixel;
};
using SniBilder = QList<SniBild>;

// The tool tip: an icon name, icon pictures, a title and a text.
struct SniTipp {
    QString symbol;
    SniBilder bilder;
    QString titel;
    QString text;
};

} // namespace ostra

// The macro specialises a Qt template at global scope, so the namespace is closed for it and
// opened again.
Q_DECLARE_METATYPE(ostra::SniBild)
Q_DECLARE_METATYPE(ostra::SniTipp)

namespace ostra {

// QtDBus finds these beside the types they write.
QDBusArgument& operator<<(QDBusArgument& aus, const SniBild& b) {
    aus.beginStructure();
    // The order of the fields is the wire format, signature (iiay); the reading operator has to
    // keep the same order.
    aus << b.breite << b.hoehe << b.pixel;
    aus.endStructure();
    return aus;
}

// Registering a type with QtDBus takes a reading operator as well as a writing one.
const QDBusArgument& operator>>(const QDBusArgument& ein, SniBild& b) {
    ein.beginStructure();
    ein >> b.breite >> b.hoehe >> b.pixel;
    ein.endStructure();
    return ein;
}

QDBusArgument& operator<<(QDBusArgument& aus, const SniTipp& t) {
    aus.beginStructure();
    // Gives the signature (sa(iiay)ss); the list of pictures is written through the operator for
    // SniBild.
    aus << t.symbol << t.bilder << t.titel << t.text;
    aus.endStructure();
    return aus;
}

const QDBusArgument& operator>>(const QDBusArgument& ein, SniTipp& t) {
    ein.beginStructure();
    ein >> t.symbol >> t.bilder >> t.titel >> t.text;
    ein.endStructure();
    return ein;
}

namespace {

const QString kPfad = QStringLiteral("/StatusNotifierItem");
const QString kWatcherPfad = QStringLiteral("/StatusNotifierWatcher");
constexpr int kAntwortMs = 5000;

SniBilder Bilder(const QIcon& icon) {
    SniBilder bilder;
    for (const int seite : {16, 22, 24, 32, 48, 64}) {
        const QImage bild = icon.pixmap(QSize(seite, seite)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (bild.isNull())
            continue;
        // The size comes from the picture, not from `seite`: an icon may give a smaller pixmap
        // than asked for, or a larger one on a high-density screen.
        SniBild b{bild.width(), bild.height(), {}};
        b.pixel.resize(static_cast<qsizetype>(bild.width()) * bild.height() * 4);
        auto* ziel = reinterpret_cast<uchar*>(b.pixel.data());
        for (int y = 0; y < bild.height(); ++y) {
            const auto* zeile = reinterpret_cast<const quint32*>(bild.constScanLine(y));
            // Each pixel is a quint32 in the machine's byte order; 0xFF112233 must go out as the
            // bytes FF 11 22 33 on any machine. `ziel` runs on across the rows, so the result has
            // no padding between them.
            for (int x = 0; x < bild.width(); ++x, ziel += 4)
                qToBigEndian(zeile[x], ziel);
        }
        bilder.append(b);
    }
    return bilder;
}

} // namespace

// The item's interface on the bus. Its property names are the protocol's.
class SniAdapter : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ Leer)
    Q_PROPERTY(QString IconName READ Leer)
    Q_PROPERTY(ostra::SniBilder IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Leer)
    Q_PROPERTY(ostra::SniBilder OverlayIconPixmap READ KeineBilder)
    Q_PROPERTY(QString AttentionIconName READ Leer)
    Q_PROPERTY(ostra::SniBilder AttentionIconPixmap READ KeineBilder)
    Q_PROPERTY(QString AttentionMovieName READ Leer)
    Q_PROPERTY(ostra::SniTipp ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)
public:
    // The pictures are rendered once here, while title and tip are read from the entry at each
    // request.
    SniAdapter(QObject* objekt, const StatusNotifierEintrag& eintrag)
        : QDBusAbstractAdaptor(objekt), eintrag_(eintrag), bilder_(Bilder(eintrag.icon())) {}

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const { return QStringLiteral("ostra-empfang"); }
    QString Title() const { return eintrag_.titel(); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString Leer() const { return {}; }
    SniBilder IconPixmap() const { return bilder_; }
    SniBilder KeineBilder() const { return {}; }
    SniTipp ToolTip() const { return {QString(), bilder_, eintrag_.tippTitel(), eintrag_.tippText()}; }
    bool ItemIsMenu() const { return false; }
    // A D-Bus object path cannot be empty, so a valid path is sent although there is no menu.
    QDBusObjectPath Menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

public slots:
    // The icon only shows that the module runs: a click does nothing.
    void Activate(int, int) {}
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    const StatusNotifierEintrag& eintrag_;
    SniBilder bilder_;
};

StatusNotifierEintrag::StatusNotifierEintrag(const QIcon& icon, const QDBusConnection& bus)
    : icon_(icon), bus_(bus) {
    // QtDBus must know these types before the adaptor that has them as properties is exported.
    qDBusRegisterMetaType<SniBild>();
    qDBusRegisterMetaType<SniBilder>();
    qDBusRegisterMetaType<SniTipp>();
    if (!bus_.isConnected()) {
        // Without a bus there is nothing to wait for: the question counts as answered, with the
        // item not shown.
        entschieden_ = true;
        return;
    }
    beobachter_ = std::make_unique<QDBusServiceWatcher>(WatcherName, bus_,
                                                        QDBusServiceWatcher::WatchForRegistration |
                                                            QDBusServiceWatcher::WatchForUnregistration);
    connect(beobachter_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { watcherFragen(); });
    connect(beobachter_.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Makes a reply still under way stale; it could otherwise report a host of the watcher
        // that has just gone.
        ++frage_;
        entschieden_ = true;
        setzen(false);
    });
    // A host that comes to a watcher, or goes: the watcher says so with a signal.
    bus_.connect(WatcherName, kWatcherPfad, WatcherName, QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(hostAngemeldet()));
    bus_.connect(WatcherName, kWatcherPfad, WatcherName, QStringLiteral("StatusNotifierHostUnregistered"),
                 this, SLOT(hostAbgemeldet()));
    // With no watcher present this emits geaendert() before the creator can connect to it, so the
    // creator has to read the state itself after construction, as TraySymbol::zeigen() does.
    watcherFragen();
}

StatusNotifierEintrag::~StatusNotifierEintrag() {
    if (!bus_.isConnected())
        return;
    bus_.disconnect(WatcherName, kWatcherPfad, WatcherName, QStringLiteral("StatusNotifierHostRegistered"),
                    this, SLOT(hostAngemeldet()));
    bus_.disconnect(WatcherName, kWatcherPfad, WatcherName, QStringLiteral("StatusNotifierHostUnregistered"),
                    this, SLOT(hostAbgemeldet()));
    // The watcher drops the item when its name goes.
    if (exportiert_) {
        bus_.unregisterObject(kPfad);
        bus_.unregisterService(dienst_);
    }
}

QString StatusNotifierEintrag::titel() const {
    return tippTitel_;
}

void StatusNotifierEintrag::setTipp(const QString& tipp) {
    // For "A\nB\nC" the break is at 1: the title becomes "A", the text "B\nC". Without a break the
    // whole tip is the title.
    const qsizetype umbruch = tipp.indexOf(QLatin1Char('\n'));
    tippTitel_ = umbruch < 0 ? tipp : tipp.left(umbruch);
    // The tip's text is markup to the host (KDE's and others' render it, <img> included); the
    // status and the reason, with settings and device names in them, go as their characters.
    tippText_ = umbruch < 0 ? QString() : TextAlsMarkup(tipp.mid(umbruch + 1));
    // The adaptor exists only once anmelden() has made it; before that the new tip is just stored.
    // The signal carries no value, a host reads ToolTip anew.
    if (auto* adapter = objekt_ ? objekt_->findChild<SniAdapter*>() : nullptr)
        emit adapter->NewToolTip();
}

void StatusNotifierEintrag::hostAngemeldet() {
    watcherFragen();
}

// Another host may remain when one goes, so the watcher is asked again instead of the item being
// taken as hidden.
void StatusNotifierEintrag::hostAbgemeldet() {
    watcherFragen();
}

// Whether a watcher holds its name is the bus daemon's to say, at once; whether it has a
// host is the watcher's, whose answer comes in the event loop.
void StatusNotifierEintrag::watcherFragen() {
    // Counted before the early return below, so that this way out makes older replies stale too.
    const int nummer = ++frage_;
    QDBusConnectionInterface* bus = bus_.interface();
    // A failed call yields false here and counts as no watcher.
    if (!bus || !bus->isServiceRegistered(WatcherName).value()) {
        entschieden_ = true;
        setzen(false);
        return;
    }
    anmelden();
    QDBusMessage frage = QDBusMessage::createMethodCall(
        WatcherName, kWatcherPfad, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    frage << WatcherName << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* antwort = new QDBusPendingCallWatcher(bus_.asyncCall(frage, kAntwortMs), this);
    connect(antwort, &QDBusPendingCallWatcher::finished, this, [this, nummer](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // If question 3 is still open when a host's signal starts question 4, the reply to 3 ends
        // here and leaves the state alone.
        if (nummer != frage_)
            return;
        const QDBusPendingReply<QDBusVariant> wert = *w;
        // An error or a timeout decides as well, as not shown; TraySymbol would otherwise wait on
        // and show no icon at all.
        entschieden_ = true;
        setzen(!wert.isError() && wert.value().variant().toBool());
    });
}

// The item is put on the bus once and told to every watcher that comes.
void StatusNotifierEintrag::anmelden() {
    if (!exportiert_) {
        // Tries the endings -1 to -9 after the process number and keeps the first name the bus
        // grants. If none is granted, the next call starts over.
        for (int n = 1; n < 10 && dienst_.isEmpty(); ++n) {
            const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(n);
            if (bus_.registerService(name))
                dienst_ = name;
        }
        if (dienst_.isEmpty())
            return;
        objekt_ = new QObject(this);
        new SniAdapter(objekt_, *this);
        if (!bus_.registerObject(kPfad, objekt_, QDBusConnection::ExportAdaptors)) {
            // Takes back name and object together, so that the next call finds the state it had
            // before the first attempt.
            bus_.unregisterService(dienst_);
            dienst_.clear();
            delete objekt_;
            objekt_ = nullptr;
            return;
        }
        exportiert_ = true;
    }
    QDBusMessage melden = QDBusMessage::createMethodCall(WatcherName, kWatcherPfad, WatcherName,
                                                         QStringLiteral("RegisterStatusNotifierItem"));
    // Sent on each call, also for an item long exported, since a restarted watcher knows nothing
    // of it.
    melden << dienst_;
    bus_.asyncCall(melden, kAntwortMs);
}

// Emits even when `gezeigt` is unchanged, because entschieden_ may have changed; callers set that
// first, so that listeners see both values up to date.
void StatusNotifierEintrag::setzen(bool gezeigt) {
    gezeigt_ = gezeigt;
    emit geaendert();
}

} // namespace ostra

#include "statusnotifier_qt.moc"
