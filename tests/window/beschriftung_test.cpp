/*
 * Compares the label class Beschriftung with its base QLabel: both must ask for the same room,
 * whatever the text, font, frame or state. One helper does the comparing. The first test feeds it
 * free-standing labels from a table of looks and repeats it after each change; the second feeds it
 * the labels of a fully built main window. The last test turns to Wertanzeige, sending it a
 * made-up enter event and checking that the text becomes selectable without changing the size
 * hint.
 */
#include "window/aufbau.h"

#include "window/beschriftung.h"
#include "window/wertanzeige.h"

#include <QApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace ostra {
namespace {

// Measured once, a label asks for the room QLabel's own three measures give it: in every look
// the window's labels have, and after each change that moves the text. (A value label adds
// its own least width on top: Wertanzeige.)
void WieQLabel(const Beschriftung& b, const std::string& was) {
    // The class-qualified calls switch off virtual dispatch, so an object of a derived class is
    // still measured at these two levels and its own overrides stay out of the comparison.
    EXPECT_EQ(b.Beschriftung::sizeHint(), b.QLabel::sizeHint()) << was;
    EXPECT_EQ(b.Beschriftung::minimumSizeHint(), b.QLabel::minimumSizeHint()) << was;
}

TEST(Beschriftung, AsksForTheRoomQLabelWouldAskFor) {
    struct Fall {
        const char* name;
        std::function<void(Beschriftung&)> einrichten;
    };
    const Fall faelle[] = {
        {"caption", [](Beschriftung& b) { b.setText(QStringLiteral("Empfangene Sätze")); }},
        {"path",
         [](Beschriftung& b) { b.setText(QStringLiteral(": /home/ostra/kunde/empfang/2026-07.geb")); }},
        {"14 pt bold",
         [](Beschriftung& b) {
             QFont f = b.font();
             f.setPointSize(14);
             f.setBold(true);
             b.setFont(f);
             b.setText(QStringLiteral("COM1 aktiv..."));
         }},
        {"sunken panel with an indent",
         [](Beschriftung& b) {
             b.setFrameShape(QFrame::Panel);
             b.setFrameShadow(QFrame::Sunken);
             b.setIndent(4);
             b.setText(QStringLiteral("Filter: 1000000"));
         }},
        {"frame, no indent of its own",
         [](Beschriftung& b) {
             // With a frame and no indent set, QLabel derives the indent from the width of an "x",
             // so this case depends on the font as well as on the text.
             b.setFrameShape(QFrame::Box);
             b.setText(QStringLiteral("ZielNr: 3"));
         }},
        {"margin, right aligned",
         [](Beschriftung& b) {
             b.setMargin(3);
             b.setIndent(6);
             b.setAlignment(Qt::AlignRight | Qt::AlignTop);
             b.setText(QStringLiteral("Kolmar V2.01"));
         }},
        {"centred",
         [](Beschriftung& b) {
             // Centred both ways, the text has no edge for an indent to act on; the later "wider
             // indent" step must leave the hint as it was.
             b.setAlignment(Qt::AlignCenter);
             b.setText(QStringLiteral("Keine Befehle..."));
         }},
        {"right to left",
         [](Beschriftung& b) { b.setText(QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 12")); }},
        {"tab and blanks", [](Beschriftung& b) { b.setText(QStringLiteral("03\tETX  /ACOM ")); }},
        {"contents margins and least size",
         [](Beschriftung& b) {
             b.setContentsMargins(2, 5, 7, 1);
             b.setMinimumSize(40, 30);
             b.setText(QStringLiteral("x"));
         }},
        {"style sheet padding and font",
         [](Beschriftung& b) {
             b.setStyleSheet(QStringLiteral("padding: 2px 9px; font-size: 17px; border: 2px solid red;"));
             b.setText(QStringLiteral("Verbindung zur Telefonanlage"));
         }},
        {"no text", [](Beschriftung& b) { b.setText(QString()); }},
        {"wrapped",
         [](Beschriftung& b) {
             b.setWordWrap(true);
             b.setText(
                 QStringLiteral("Schnittstelle konnte nicht geöffnet werden, Parameter: COM1 mit 9600"));
         }},
        {"rich text", [](Beschriftung& b) { b.setText(QStringLiteral("<b>fett</b> und mager")); }},
        {"selectable",
         [](Beschriftung& b) {
             // Selectable plain text makes QLabel lay it out through a text document, another way
             // of measuring than for ordinary plain text.
             b.setTextInteractionFlags(Qt::TextSelectableByMouse);
             b.setText(QStringLiteral("/dev/ttyS0"));
         }},
    };
    for (const Fall& f : faelle) {
        QWidget fenster;
        // The parent owns the label and its layout. Both go with the window at the end of each
        // pass, so no measurement carries over from one case to the next.
        auto* b = new Beschriftung(&fenster);
        (new QVBoxLayout(&fenster))->addWidget(b);
        f.einrichten(*b);
        // This first measurement has to come before the changes: only a label that has already
        // been measured can show a stale size afterwards.
        WieQLabel(*b, f.name);
        // Measured again after each change, and only then.
        b->setText(b->text() + QStringLiteral(" und länger"));
        WieQLabel(*b, std::string(f.name) + ", longer text");
        QFont grosser = b->font();
        grosser.setPointSize(grosser.pointSize() + 3);
        b->setFont(grosser);
        WieQLabel(*b, std::string(f.name) + ", larger font");
        // An unset indent is -1, so this makes it 4 and moves the label from a derived indent to a
        // fixed one; the panel case goes from 4 to 9.
        b->setIndent(b->indent() + 5);
        WieQLabel(*b, std::string(f.name) + ", wider indent");
        fenster.show();
        QApplication::processEvents();
        WieQLabel(*b, std::string(f.name) + ", shown");
    }
}

// Every label of the main window, in the look it has once the window is built and its link
// state shown.
TEST(Beschriftung, EveryLabelOfTheMainWindowAsksForWhatQLabelWould) {
    test::AufbauModul t;
    t.bauen();
    t.fenster.verbindungZeigen(Verbindungszustand::Gestoert, QStringLiteral("COM1 Fehler..."),
                               QStringLiteral("/dev/ttyS0: Permission denied"));
    QApplication::processEvents();
    const QList<Beschriftung*> alle = t.fenster.frm1->findChildren<Beschriftung*>();
    // Guards the loop below, which would pass without checking anything if the search found no
    // labels.
    EXPECT_GT(alle.size(), 20);
    for (const Beschriftung* b : alle)
        WieQLabel(*b, b->objectName().toStdString());
}

// The paths and values a person may copy become selectable when the pointer comes over them,
// and take no other room then.
TEST(Wertanzeige, AValueBecomesSelectableWhenThePointerComesOverIt) {
    test::AufbauModul t;
    t.bauen();
    QApplication::processEvents();
    for (Wertanzeige* w :
         {static_cast<Wertanzeige*>(t.ui().frm1_Text2), static_cast<Wertanzeige*>(t.ui().frm1_Text4),
          static_cast<Wertanzeige*>(t.ui().frm1_Text6)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QSize vorher = w->sizeHint();
        // sendEvent delivers at once, so the event may live on the stack and its effect can be
        // checked on the next line.
        QEnterEvent hinein(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &hinein);
        // Asks the base class directly, past any answer of Wertanzeige's own; the unqualified call
        // above must already say selectable before the pointer arrives.
        EXPECT_TRUE(w->QLabel::textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(w->sizeHint(), vorher);
        // QLabel ignores setSelection while its text is not selectable, so this proves the flag
        // works. A shown text of ": COM1 mit 9600" yields ": C".
        w->setSelection(0, 3);
        EXPECT_EQ(w->selectedText(), w->gezeigt().left(3));
    }
}

} // namespace
} // namespace ostra
