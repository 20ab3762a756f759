// What the reference programs of the start bench (bench/nackt.cpp, bench/schlicht.cpp) do
// alike, so that they differ only in their windows: the status bar's four sunken panels, and
// the device opened as the module opens it.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QStatusBar>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

// The module's four panels, as its start leaves them.
inline void VierPanels(QStatusBar* leiste) {
    for (const char* text : {"Kolmar V2.01", "Filter: 0", "ZielNr: 0", "Keine Befehle..."}) {
        auto* panel = new QLabel(QString::fromLatin1(text), leiste);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        leiste->addWidget(panel);
    }
}

// Opens <the program's directory>/dosdevices/com1 like the module: read-write, no controlling
// terminal, non-blocking, an exclusive lock, then a raw 9600 8N1 line with XON/XOFF, then
// 0x06. The descriptor, or -1.
inline int Com1OeffnenUndAck() {
    const QByteArray pfad =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/dosdevices/com1"));
    const int fd = ::open(pfad.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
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
    return fd;
}
