// The plain Qt Widgets program that the module's start is measured against: a window of the
// same kind and size as the module's main window, built in code from Qt's own widgets (36 of
// them: labels, check boxes, a drop-down list, a text field, a hidden list, buttons, two
// groups, a status bar with four panels), shown, and then the same device opened and one
// byte written, as the module does in ETX mode. Nothing of the module's: no window
// description, no picture, no style sheet, no fonts asked for by name, no settings, no
// translations, no D-Bus of its own.
//
// It opens <its own directory>/dosdevices/com1 like the module: read-write, no controlling
// terminal, non-blocking, an exclusive lock, then a raw 9600 8N1 line with XON/XOFF, then
// 0x06. It stays open, idle, with a 1 s timer as the receive poll, until it is ended.
#include "vergleich.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A group of captions and values, two columns.
QGroupBox* Gruppe(const char* titel, std::initializer_list<const char*> zeilen, QWidget* eltern) {
    auto* gruppe = new QGroupBox(QString::fromLatin1(titel), eltern);
    auto* raster = new QGridLayout(gruppe);
    int zeile = 0;
    for (const char* text : zeilen) {
        raster->addWidget(new QLabel(QString::fromLatin1(text), gruppe), zeile, 0);
        raster->addWidget(new QLabel(QStringLiteral(": -"), gruppe), zeile, 1);
        ++zeile;
    }
    return gruppe;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow fenster;
    fenster.setWindowTitle(QStringLiteral("Plain"));
    auto* mitte = new QWidget(&fenster);
    auto* senkrecht = new QVBoxLayout(mitte);
    auto* kopf = new QHBoxLayout;
    auto* titel = new QLabel(QStringLiteral("Empfangsmodul"), mitte);
    auto* status = new QLabel(QStringLiteral("COM1 inaktiv!"), mitte);
    kopf->addWidget(titel);
    kopf->addWidget(status);
    senkrecht->addLayout(kopf);
    auto* meldung = new QLabel(mitte);
    senkrecht->addWidget(meldung);
    senkrecht->addWidget(new QLabel(QStringLiteral("Kolmar Gebührenerfassung"), mitte));
    auto* linie = new QFrame(mitte);
    linie->setFrameShape(QFrame::HLine);
    senkrecht->addWidget(linie);
    auto* gruppen = new QHBoxLayout;
    gruppen->addWidget(
        Gruppe("Verbindung", {"Parameter", "Datei", "Geöffnet", "Empfangen", "Satzlänge"}, mitte));
    auto* optionen = new QGroupBox(QStringLiteral("Optionen"), mitte);
    auto* optionenRaster = new QVBoxLayout(optionen);
    for (const char* text : {"Hinweiston", "Nur Zahlen", "Automatischer Reset", "Logbuch"})
        optionenRaster->addWidget(new QCheckBox(QString::fromLatin1(text), optionen));
    auto* endzeichen = new QComboBox(optionen);
    for (const char* text : {"03  ETX /ACOM", "09  Tabulator", "10  LineFeed", "13  Return", "59  Semikolon"})
        endzeichen->addItem(QString::fromLatin1(text));
    optionenRaster->addWidget(endzeichen);
    auto* laenge = new QLineEdit(QStringLiteral("0"), optionen);
    optionenRaster->addWidget(laenge);
    gruppen->addWidget(optionen);
    senkrecht->addLayout(gruppen);
    auto* liste = new QListView(mitte);
    liste->setVisible(false);
    senkrecht->addWidget(liste);
    auto* knoepfe = new QHBoxLayout;
    for (const char* text : {"Beenden", "Hilfe", "ACK", "Reset", "Test"})
        knoepfe->addWidget(new QPushButton(QString::fromLatin1(text), mitte));
    senkrecht->addLayout(knoepfe);
    fenster.setCentralWidget(mitte);
    VierPanels(fenster.statusBar());
    fenster.show();
    QTimer takt; // the receive poll's interval; its handler does nothing either
    takt.setTimerType(Qt::CoarseTimer);
    takt.start(1000);

    const int fd = Com1OeffnenUndAck();
    if (fd >= 0)
        status->setText(QStringLiteral("COM1 aktiv..."));
    const int ergebnis = QApplication::exec();
    if (fd >= 0)
        ::close(fd);
    return ergebnis;
}
