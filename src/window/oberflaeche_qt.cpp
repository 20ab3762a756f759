/*
 * Turns the module's integer box styles into Qt message boxes. meldung has Zerlegen split the
 * style into icon, buttons and default, and Zeilen unify the line breaks, then blocks in exec
 * until the box is answered. It holds no state of its own; the main window is looked up per box as
 * its owner.
 */
#include "window/oberflaeche_qt.h"

#include "window/hauptfenster_qt.h"

#include <QApplication>
#include <QPushButton>

namespace ostra {

QtOberflaeche::Aufbau QtOberflaeche::Zerlegen(int stil) {
    Aufbau a;
    // Three independent groups of bits: 0x124 gives the question icon (0x20), Yes and No (4) and
    // the second button as default (0x100). An unknown icon value leaves NoIcon.
    switch (stil & 0xF0) {
    case 0x10:
        a.symbol = QMessageBox::Critical;
        break;
    case 0x20:
        a.symbol = QMessageBox::Question;
        break;
    case 0x30:
        a.symbol = QMessageBox::Warning;
        break;
    case 0x40:
        a.symbol = QMessageBox::Information;
        break;
    default:
        break;
    }
    a.jaNein = (stil & 0x0F) == 4;
    a.zweiteVorgabe = (stil & 0xF00) == 0x100;
    return a;
}

QString QtOberflaeche::Zeilen(const QString& text) {
    QString t = text;
    // CR LF goes first: were single CRs replaced before it, each CR LF would end up as two line
    // breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

int QtOberflaeche::meldung(const QString& titel, const QString& text, int stil) {
    const Aufbau a = Zerlegen(stil);
    QMessageBox box(a.symbol, titel, Zeilen(text), QMessageBox::NoButton, Hauptfenster());
    // A report names settings and devices: their characters, never markup (window/klartext.h).
    box.setTextFormat(Qt::PlainText);
    if (!a.jaNein) {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
        return AntwortOk;
    }
    // Alt+J and Alt+N, as on a German box.
    QPushButton* ja = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* nein = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(a.zweiteVorgabe ? nein : ja);
    box.setEscapeButton(nein);
    box.exec();
    // Closing the box any other way counts as No.
    return box.clickedButton() == ja ? AntwortJa : AntwortNein;
}

void QtOberflaeche::piep() {
    QApplication::beep();
}

void QtOberflaeche::ereignisseVerarbeiten() {
    QCoreApplication::processEvents();
}

} // namespace ostra
