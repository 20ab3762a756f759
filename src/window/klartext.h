// Every text the windows show is plain text: its characters, never markup.
//
// Qt guesses the format of a text it was not told. A label, a tool tip or a box whose text
// begins with something that looks like a tag renders it as HTML, and HTML loads what an
// <img> names: a FIFO there hangs the start before the port's ACK, /dev/zero fills the
// memory. Settings, device names and the system's reasons reach every one of these, so:
// - every label is told Qt::PlainText: the value labels (Wertanzeige), the message line and
//   the captions (KlartextLabels, for the windows' own labels);
// - a box's text is plain (QtOberflaeche::meldung);
// - every tool tip is shown by Klartexttipps, an event filter on the application: it shows
//   the widget's tool tip as its characters (escaped, line breaks and blanks kept), while the
//   widget's toolTip() stays the plain text that screen readers are given;
// - the tray icon's tip: in an XEmbed notification area Qt shows it as the tool tip of the
//   icon's own widget, which passes the same filter; the module's StatusNotifier item hands
//   its fixed first line to the host as the tip's title and the rest as the tip's text,
//   which the protocol reads as markup (a subset of HTML with <img>): that text goes
//   escaped (TextAlsMarkup).
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace ostra {

// `text` as a tool tip shows it, as the characters it has: "<" as "<", its line breaks
// and blanks as they are. Empty stays empty (no tip).
QString TippAlsHtml(const QString& text);

// `text` as markup that shows its characters: "<" as "&lt;", each line break as <br/>.
QString TextAlsMarkup(const QString& text);

// Tells every label below `wurzel` (the window itself included) to show plain text.
void KlartextLabels(QWidget* wurzel);

// Shows every widget's tool tip as plain text. Installed on the application by the main
// window; it goes with the object.
class Klartexttipps : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

} // namespace ostra
