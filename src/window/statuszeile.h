// The link's status line (frm1_Text20) and the box round it (frm1_Statusfeld), with the
// message line under it (frm1_Meldung). The box's look follows the state the status line is
// given, so that the state shows at a glance: its background is tinted with the state's hue,
// with a border and a stripe on its left, and the status line takes the state's text colour.
// The colours are made from the window's palette (window/farben.h) and set on the widgets
// themselves: a style sheet would put the box and its lines under the style sheet's style,
// whose polish costs more at the start than the rest of the window's own set-up. The state
// stands in the property "zustand" of the line and of the box. Screen readers hear the line
// after its caption, "Verbindung zur Telefonanlage".
#pragma once

#include "kontext/ansicht.h"

#include "window/farben.h"
#include "window/wertanzeige.h"

#include <QFrame>

namespace ostra {

class Statusfeld : public QFrame {
    Q_OBJECT
public:
    explicit Statusfeld(QWidget* eltern = nullptr);
    // Applies the look of the state in its property "zustand" ("aktiv", "fehler", "aus", else
    // the start's) to the box and to the lines in it, for the palette the box has now.
    void aussehenAnwenden();

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    // A new palette (a dark desktop theme chosen while the module runs) brings new colours.
    // The box learns of it after the window does: only here does it have the new palette.
    void changeEvent(QEvent* ereignis) override;

private:
    Aussehen aussehen_;
    // The colours that hang on the palette alone, and the palette they were made for.
    qint64 farbenVon_ = -1;
    QColor neben_;
    Aussehen warnung_;
};

class Statuszeile : public Wertanzeige {
    Q_OBJECT
public:
    using Wertanzeige::Wertanzeige;
    // Shows `text` in the look of `zustand`, text and colours at once.
    void zeigen(const QString& text, Verbindungszustand zustand);

    // The key of a state's look: "aktiv", "fehler" or "aus" (closed or resetting).
    static QString Aussehen(Verbindungszustand zustand);
};

// The message line under the status line (frm1_Meldung), wrapped at blanks. A path may also
// break after each "/", and any run of 40 characters without a blank after its end, so that
// a long one wraps instead of widening the window; text() gives back the text as it was
// set, the breaks are for the display only: a screen reader hears the text without them.
// A notice can be selected with the mouse (to copy a path); an empty line takes no focus.
class Meldungszeile : public QLabel {
    Q_OBJECT
public:
    explicit Meldungszeile(QWidget* eltern = nullptr);
    void setText(const QString& text);
    // The warning look: for the message of an open link that has something wrong, a definition
    // it did not take. A band of its own in bold, with a stripe on its left; the box it stands
    // in gives the colours (Statusfeld).
    void setWarnung(bool an);
    bool warnung() const { return warnung_; }
    void setBand(const QColor& grund, const QColor& streifen);
    QString text() const { return text_; }

signals:
    // A new text or look: it may wrap to more or fewer lines than before.
    void textGeaendert();

public:
    // `text` with break opportunities (zero-width spaces) inside long words.
    static QString Umbrechbar(const QString& text);

protected:
    void paintEvent(QPaintEvent* ereignis) override;

private:
    QString text_;
    bool warnung_ = false;
    QColor band_;
    QColor streifen_;
};

} // namespace ostra
