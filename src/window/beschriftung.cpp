/*
 * Both size hints take the same path: the style is applied first, so that a font it sets counts,
 * then einzeilig decides whether einmalGemessen or QLabel answers. The one measurement is kept in
 * messung_, which both hints share and which is replaced as soon as a value in its key differs.
 */
#include "window/beschriftung.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTextDocument>

namespace ostra {

bool Beschriftung::einzeilig() const {
    const bool schlicht =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    return schlicht && !wordWrap() && !text().isEmpty() && pixmap().isNull() &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) && !buddy();
}

QSize Beschriftung::einmalGemessen() const {
    Messung jetzt{text(),        font(), indent(), margin(), frameWidth(), alignment(), contentsMargins(),
                  minimumSize(), QSize()};
    // groesse takes no part in the comparison, so the new key matches although its own size is
    // still unset.
    if (messung_.groesse.isValid() && jetzt == messung_)
        return messung_.groesse;
    const QFontMetrics fm = fontMetrics();
    // The indent stands on the side the text is aligned to; a label with a frame and no indent
    // of its own keeps the width of an "x" (less its margins) from the frame.
    int einzug = indent();
    // With an "x" 7 pixels wide and a margin of 2 the indent becomes 3; a wide margin can bring it
    // to zero or less, and then nothing is added below.
    if (einzug < 0 && frameWidth() > 0)
        einzug = fm.horizontalAdvance(QLatin1Char('x')) - 2 * margin();
    // An alignment without a horizontal flag comes back as left, so it takes the indent in its
    // width; centred text takes none.
    const int richtung =
        QStyle::visualAlignment(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    int breiteDazu = 2 * margin();
    int hoeheDazu = 2 * margin();
    if (einzug > 0) {
        if (richtung & (Qt::AlignLeft | Qt::AlignRight))
            breiteDazu += einzug;
        if (richtung & (Qt::AlignTop | Qt::AlignBottom))
            hoeheDazu += einzug;
    }
    const QMargins innen = contentsMargins();
    const int flaggen = (richtung & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
    const QRect text =
        fm.boundingRect(0, 0, 2000 - breiteDazu - innen.left() - innen.right(), 2000, flaggen, this->text());
    jetzt.groesse = QSize(text.width() + breiteDazu + innen.left() + innen.right(),
                          text.height() + hoeheDazu + innen.top() + innen.bottom())
                        .expandedTo(minimumSize());
    messung_ = jetzt;
    return messung_.groesse;
}

QSize Beschriftung::sizeHint() const {
    ensurePolished();
    return einzeilig() ? einmalGemessen() : QLabel::sizeHint();
}

QSize Beschriftung::minimumSizeHint() const {
    ensurePolished();
    return einzeilig() ? einmalGemessen() : QLabel::minimumSizeHint();
}

} // namespace ostra
