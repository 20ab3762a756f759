#include "window/wertanzeige.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace ostra {

// Plain text: a value comes from settings, devices and the system (window/klartext.h).
Wertanzeige::Wertanzeige(QWidget* eltern) : Beschriftung(eltern) {
    setTextFormat(Qt::PlainText);
}

Wertanzeige::Wertanzeige(const QString& text, QWidget* eltern) : Wertanzeige(eltern) {
    setText(text);
}

QString Wertanzeige::Wert(const QString& text) {
    return text.startsWith(QStringLiteral(": ")) ? text.mid(2) : text;
}

void Wertanzeige::setText(const QString& text) {
    volltext_ = text;
    anzeigen();
    emit inhaltGeaendert();
}

void Wertanzeige::setMindestbreite(int pixel) {
    if (std::max(0, pixel) == mindest_)
        return;
    mindest_ = std::max(0, pixel);
    anzeigen();
}

void Wertanzeige::setGrenze(int pixel) {
    if (std::max(0, pixel) == grenze_)
        return;
    grenze_ = std::max(0, pixel);
    anzeigen();
}

int Wertanzeige::volleBreite() const {
    return fontMetrics().horizontalAdvance(volltext_);
}

void Wertanzeige::setTextInteractionFlags(Qt::TextInteractionFlags flags) {
    wahl_ = flags;
    // What the keyboard reaches is there at once.
    const bool nurMaus =
        (flags & Qt::TextSelectableByMouse) &&
        !(flags & (Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByKeyboard | Qt::TextEditable));
    if (!nurMaus || underMouse())
        QLabel::setTextInteractionFlags(flags);
}

void Wertanzeige::enterEvent(QEnterEvent* ereignis) {
    if (QLabel::textInteractionFlags() != wahl_)
        QLabel::setTextInteractionFlags(wahl_);
    Beschriftung::enterEvent(ereignis);
}

void Wertanzeige::changeEvent(QEvent* ereignis) {
    QLabel::changeEvent(ereignis);
    if (ereignis->type() == QEvent::FontChange || ereignis->type() == QEvent::StyleChange)
        anzeigen();
}

void Wertanzeige::anzeigen() {
    // Without a limit the text shows whole: no need to measure it.
    const QString gezeigt = grenze_ == INT_MAX || volleBreite() <= grenze_
                                ? volltext_
                                : fontMetrics().elidedText(volltext_, Qt::ElideRight, grenze_);
    if (QLabel::text() != gezeigt)
        QLabel::setText(gezeigt);
    // The widths are asked for when the layout next runs (sizeHint, minimumSizeHint): a
    // text set before the window shows, or twice before it is drawn, is measured once.
    updateGeometry();
    if (!accessibleName().isEmpty() && accessibleDescription() != Wert(volltext_))
        setAccessibleDescription(Wert(volltext_));
}

// The least width is that of the text (it does not wrap); it is never less than the
// least width asked for, so a text that fits is never clipped.
QSize Wertanzeige::minimumSizeHint() const {
    QSize groesse = Beschriftung::minimumSizeHint();
    groesse.setWidth(std::max(groesse.width(), mindest_));
    return groesse;
}

QSize Wertanzeige::sizeHint() const {
    QSize groesse = Beschriftung::sizeHint();
    groesse.setWidth(std::max(groesse.width(), mindest_));
    return groesse;
}

} // namespace ostra
