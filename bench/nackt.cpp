// The bare Qt Widgets program that the module's start, idle and memory are measured against:
// the module's own main window (built by uic from src/window/frm1.ui, with the same four
// status-bar panels and the same 1 s timer as the receive poll), then the same device opened
// and one byte written, as the module does in ETX mode. None of the module's code is linked
// in: no settings, no fonts looked up, no tray icon, no session lock, no filter lists.
//
// It opens <its own directory>/dosdevices/com1 like the module: read-write, no controlling
// terminal, non-blocking, then a raw 9600 8N1 line with XON/XOFF, then 0x06. It stays
// open, idle, until it is ended.
#include "ui_frm1.h"

#include "vergleich.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow fenster;
    Ui::frm1 ui;
    ui.setupUi(&fenster);
    // The picture as a window description would load it, image plugins and all.
    ui.frm1_Bild->setPixmap(QPixmap(QStringLiteral(":/ostra.png")));
    ui.frm1_List1->setVisible(false);
    VierPanels(ui.frm1_sb1);
    fenster.show();
    QTimer takt; // the receive poll's interval; its handler does nothing either
    takt.setTimerType(Qt::CoarseTimer);
    takt.start(1000);

    const int fd = Com1OeffnenUndAck();
    if (fd >= 0)
        ui.frm1_Text20->setText(QStringLiteral("COM1 aktiv..."));
    const int ergebnis = QApplication::exec();
    if (fd >= 0)
        ::close(fd);
    return ergebnis;
}
