// The link's status line (frm1_Text20). Its look follows the state it is given, so that
// the state shows at a glance; the colours stand in the window's style sheet, keyed by the
// property "zustand" of the line and of the frame around it. Screen readers hear it after
// its caption, "Verbindung zur Telefonanlage".
#pragma once

#include "kontext/ansicht.h"

#include "window/wertanzeige.h"

namespace ostra {

class Statuszeile : public Wertanzeige {
    Q_OBJECT
public:
    using Wertanzeige::Wertanzeige;
    // Shows `text` in the look of `zustand`: the text at once, the colours from the next
    // turn of the event loop on (before the next paint), or at once by aussehenAnwenden.
    void zeigen(const QString& text, Verbindungszustand zustand);
    // Applies the look of the last state shown now, for a paint that cannot wait.
    void aussehenAnwenden();

    // The style sheet's key of a state: "aktiv", "fehler" or "aus" (closed or resetting).
    static QString Aussehen(Verbindungszustand zustand);

private:
    bool neuesAussehen_ = false; // a state with another look was shown; its application is queued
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
    // The warning look (the property "art" for the window's style sheet): for the message of
    // an open link that has something wrong, a definition it did not take. Like the status
    // line's, the look is applied in the next turn of the event loop, before the next paint.
    void setWarnung(bool an);
    bool warnung() const { return warnung_; }
    QString text() const { return text_; }

signals:
    // A new text: it may wrap to more or fewer lines than the one before.
    void textGeaendert();

public:
    // `text` with break opportunities (zero-width spaces) inside long words.
    static QString Umbrechbar(const QString& text);

private:
    void aussehenAnwenden();

    QString text_;
    bool warnung_ = false;
    bool neuesAussehen_ = false;
};

} // namespace ostra
