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

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow fenster;
    Ui::frm1 ui;
    ui.setupUi(&fenster);
    // The picture as a window description would load it, image plugins and all.
    ui.frm1_Bild->setPixmap(QPixmap(QStringLiteral(":/ostra.png")));
    ui.frm1_List1->setVisible(false);
    for (const char* text : {"Kolmar V2.01", "Filter: 0", "ZielNr: 0", "Keine Befehle..."}) {
        auto* panel = new QLabel(QString::fromLatin1(text), ui.frm1_sb1);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        ui.frm1_sb1->addWidget(panel);
    }
    fenster.show();
    QTimer takt; // the receive poll's interval; its handler does nothing either
    takt.setTimerType(Qt::CoarseTimer);
    takt.start(1000);

    const QByteArray pfad =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/dosdevices/com1"));
    const int fd = ::open(pfad.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        flock(fd, LOCK_EX | LOCK_NB);
        termios t{};
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            cfsetspeed(&t, B9600);
            t.c_iflag |= IXON | IXOFF;
            t.c_cflag |= CLOCAL;
            tcsetattr(fd, TCSANOW, &t);
        }
        const char ack = 0x06;
        [[maybe_unused]] const ssize_t n = ::write(fd, &ack, 1);
        ui.frm1_Text20->setText(QStringLiteral("COM1 aktiv..."));
    }
    const int ergebnis = QApplication::exec();
    if (fd >= 0)
        ::close(fd);
    return ergebnis;
}
