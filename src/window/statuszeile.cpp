#include "window/statuszeile.h"

#include <QStyle>

namespace ostra {

QString Statuszeile::Aussehen(Verbindungszustand zustand) {
    switch (zustand) {
    case Verbindungszustand::Offen:
        return QStringLiteral("aktiv");
    case Verbindungszustand::Gestoert:
    case Verbindungszustand::WartetAufNeuversuch:
        return QStringLiteral("fehler");
    case Verbindungszustand::Geschlossen:
    case Verbindungszustand::Zuruecksetzen:
        break;
    }
    return QStringLiteral("aus");
}

void Statuszeile::zeigen(const QString& text, Verbindungszustand zustand) {
    setText(text);
    const QString aussehen = Aussehen(zustand);
    for (QWidget* w : {static_cast<QWidget*>(this), parentWidget()}) {
        if (!w || w->property("zustand").toString() == aussehen)
            continue;
        w->setProperty("zustand", aussehen);
        // A style sheet keyed by a property is applied anew only when asked.
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

} // namespace ostra
