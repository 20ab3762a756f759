#include "window/statuszeile.h"

#include <QStyle>

namespace ostra {

QString Statuszeile::Zustand(const QString& text) {
    if (text.endsWith(QLatin1String(" aktiv...")) || text == QLatin1String("ACK gesendet."))
        return QStringLiteral("aktiv");
    if (text.endsWith(QLatin1String(" Fehler...")) || text.endsWith(QLatin1String(" nicht gesendet!")))
        return QStringLiteral("fehler");
    if (text.endsWith(QLatin1String(" inaktiv!")) || text.endsWith(QLatin1String(" Reset...")))
        return QStringLiteral("aus");
    return {};
}

void Statuszeile::setText(const QString& text) {
    QLabel::setText(text);
    const QString zustand = Zustand(text);
    for (QWidget* w : {static_cast<QWidget*>(this), parentWidget()}) {
        if (!w || w->property("zustand").toString() == zustand)
            continue;
        w->setProperty("zustand", zustand);
        // A style sheet keyed by a property is applied anew only when asked.
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

} // namespace ostra
