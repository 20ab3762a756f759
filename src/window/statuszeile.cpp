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
        // A style sheet keyed by a property is applied anew only when asked, and that takes
        // longer than the rest of a state change: it is asked once, in the next turn of the
        // event loop, before anything is painted (the port's ACK need not wait for colours).
        if (!neuesAussehen_)
            QMetaObject::invokeMethod(this, &Statuszeile::aussehenAnwenden, Qt::QueuedConnection);
        neuesAussehen_ = true;
    }
}

void Statuszeile::aussehenAnwenden() {
    if (!neuesAussehen_)
        return;
    neuesAussehen_ = false;
    for (QWidget* w : {static_cast<QWidget*>(this), parentWidget()}) {
        if (!w)
            continue;
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

QString Meldungszeile::Umbrechbar(const QString& text) {
    // A run this long without a blank breaks anyway: a folder's name can be longer than a
    // window is wide.
    constexpr int kLaengsterLauf = 40;
    QString aus;
    aus.reserve(text.size() + text.size() / 8);
    int lauf = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        aus += c;
        lauf = c.isSpace() ? 0 : lauf + 1;
        const bool weiter = i + 1 < text.size() && !text[i + 1].isSpace();
        if (weiter && (c == QLatin1Char('/') || lauf >= kLaengsterLauf)) {
            aus += QChar(0x200B);
            lauf = 0;
        }
    }
    return aus;
}

Meldungszeile::Meldungszeile(QWidget* eltern) : QLabel(eltern) {
    setText(QString());
}

void Meldungszeile::setText(const QString& text) {
    const bool neu = text != text_;
    text_ = text;
    QLabel::setText(Umbrechbar(text));
    // The label's own text carries the breaks; the name a reader hears is the text itself.
    setAccessibleName(text_);
    // Selectable text takes the focus on a click; an empty line has nothing to select.
    setTextInteractionFlags(text_.isEmpty() ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    if (neu)
        emit textGeaendert();
}

void Meldungszeile::setWarnung(bool an) {
    if (an == warnung_)
        return;
    warnung_ = an;
    setProperty("art", an ? QStringLiteral("warnung") : QString());
    if (!neuesAussehen_)
        QMetaObject::invokeMethod(this, &Meldungszeile::aussehenAnwenden, Qt::QueuedConnection);
    neuesAussehen_ = true;
}

void Meldungszeile::aussehenAnwenden() {
    if (!neuesAussehen_)
        return;
    neuesAussehen_ = false;
    style()->unpolish(this);
    style()->polish(this);
}

} // namespace ostra
