// The tray icon on desktops with a StatusNotifier tray (KDE, GNOME with its AppIndicator
// extension, most panels): an item on the session bus that the desktop's watcher
// (org.kde.StatusNotifierWatcher) is told of, and a host of the watcher shows.
//
// Qt's own tray icon decides once per run, when its first icon is made, whether the desktop
// has such a tray, and its item does not find a watcher that comes later (a panel that starts
// after the module, as the session's autostart often has it). So the module keeps an item of
// its own: it watches the watcher's name on the bus, and whenever a watcher takes it (first,
// or again after a panel restart), and whenever a host registers with it, the item is
// registered anew. The tray window (TraySymbol) shows either this item, while a host holds
// it, or Qt's icon for an XEmbed notification area, never both.
//
// Nothing here waits for the watcher: its answers arrive in the event loop. Clicks on the
// item do nothing, as on the icon.
#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QDBusServiceWatcher;

namespace ostra {

class StatusNotifierEintrag : public QObject {
    Q_OBJECT
public:
    // The watcher's name and interface on the bus.
    static inline const QString WatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

    StatusNotifierEintrag(const QIcon& icon, const QDBusConnection& bus);
    ~StatusNotifierEintrag() override;
    StatusNotifierEintrag(const StatusNotifierEintrag&) = delete;
    StatusNotifierEintrag& operator=(const StatusNotifierEintrag&) = delete;

    // The first line of `tipp` is the tip's title, the rest its text (kept as the markup that
    // shows its characters, as the protocol wants it).
    void setTipp(const QString& tipp);
    // Whether a watcher with a host holds the item now (as last heard).
    bool gezeigt() const { return gezeigt_; }
    // Whether the first question to the bus has been answered; until then neither is shown.
    bool entschieden() const { return entschieden_; }

    // The item's properties, read by the watcher and its hosts over the bus.
    QString titel() const;
    QString tippTitel() const { return tippTitel_; }
    QString tippText() const { return tippText_; }
    const QIcon& icon() const { return icon_; }
    QString dienst() const { return dienst_; }

signals:
    // gezeigt() or entschieden() changed.
    void geaendert();

private slots:
    void hostAngemeldet();
    void hostAbgemeldet();

private:
    void watcherFragen();
    void anmelden();
    void setzen(bool gezeigt);

    QIcon icon_;
    QDBusConnection bus_;
    QString dienst_;
    QString tippTitel_;
    QString tippText_;
    std::unique_ptr<QDBusServiceWatcher> beobachter_;
    QObject* objekt_ = nullptr; // the exported item, with its adaptor
    bool exportiert_ = false;
    bool gezeigt_ = false;
    bool entschieden_ = false;
    int frage_ = 0; // the latest question to the watcher; older answers are stale
};

} // namespace ostra
