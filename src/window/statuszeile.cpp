#include "window/statuszeile.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ostra {

void Statuszeile::zeigen(const QString& text, Verbindungszustand zustand) {
    setText(text);
    const QString aussehen = Aussehen(zustand);
    QWidget* kasten = parentWidget();
    if (property("zustand").toString() == aussehen && (!kasten || kasten->property("zustand") == aussehen))
        return;
    setProperty("zustand", aussehen);
    if (!kasten)
        return;
    kasten->setProperty("zustand", aussehen);
    if (auto* feld = qobject_cast<Statusfeld*>(kasten))
        feld->aussehenAnwenden();
}

namespace {
// The box's border: one pixel round it, the stripe on its left four.
constexpr QMargins kKastenRand(4, 1, 1, 1);
constexpr int kStreifen = 3; // the message line's stripe in the warning look
} // namespace

Statusfeld::Statusfeld(QWidget* eltern) : QFrame(eltern) {
    setContentsMargins(kKastenRand);
}

void Statusfeld::aussehenAnwenden() {
    const QPalette& p = palette();
    if (p.cacheKey() != farbenVon_) {
        farbenVon_ = p.cacheKey();
        neben_ = StatusfeldNebentext(p);
        warnung_ = AussehenFuer(p, QStringLiteral("warnung"));
    }
    aussehen_ = AussehenFuer(p, property("zustand").toString());
    for (QLabel* zeile : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<Statuszeile*>(zeile)) {
            TextfarbeSetzen(*zeile, aussehen_.text);
        } else if (auto* meldung = qobject_cast<Meldungszeile*>(zeile); meldung && meldung->warnung()) {
            TextfarbeSetzen(*meldung, warnung_.text);
            meldung->setBand(warnung_.feld, warnung_.streifen);
        } else {
            TextfarbeSetzen(*zeile, neben_);
        }
    }
    update();
}

void Statusfeld::changeEvent(QEvent* ereignis) {
    QFrame::changeEvent(ereignis);
    if (ereignis->type() == QEvent::PaletteChange || ereignis->type() == QEvent::ApplicationPaletteChange)
        aussehenAnwenden();
}

void Statusfeld::paintEvent(QPaintEvent*) {
    QPainter maler(this);
    maler.setRenderHint(QPainter::Antialiasing);
    QPainterPath aussen;
    aussen.addRoundedRect(QRectF(rect()), 3, 3);
    maler.fillPath(aussen, aussehen_.rand);
    QPainterPath innen;
    innen.addRoundedRect(QRectF(rect()).marginsRemoved(QMarginsF(kKastenRand)), 2, 2);
    maler.fillPath(innen, aussehen_.feld);
    QPainterPath streifen;
    streifen.addRect(QRectF(0, 0, kKastenRand.left(), height()));
    maler.fillPath(aussen.intersected(streifen), aussehen_.streifen);
}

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
    // The band's room round the text: the stripe and a padding of 4 pixels beside the text,
    // 2 above and below it.
    setContentsMargins(an ? QMargins(kStreifen + 4, 2, 4, 2) : QMargins());
    QFont fett;
    fett.setBold(true);
    setFont(an ? fett : QFont());
    if (auto* feld = qobject_cast<Statusfeld*>(parentWidget()))
        feld->aussehenAnwenden();
    update();
    // Bold and padded, the same text may take another number of lines.
    emit textGeaendert();
}

void Meldungszeile::setBand(const QColor& grund, const QColor& streifen) {
    band_ = grund;
    streifen_ = streifen;
    update();
}

void Meldungszeile::paintEvent(QPaintEvent* ereignis) {
    if (warnung_ && band_.isValid()) {
        QPainter maler(this); // done before the label's own painter begins
        maler.fillRect(rect(), band_);
        maler.fillRect(QRect(0, 0, kStreifen, height()), streifen_);
    }
    QLabel::paintEvent(ereignis);
}

} // namespace ostra
