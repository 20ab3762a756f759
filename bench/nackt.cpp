// The bare Qt Widgets program that the module's start and memory are measured against: one
// window with a status bar, then the same device opened and one byte written, as the module
// does in ETX mode. Nothing of the module is linked in.
//
// It opens <its own directory>/dosdevices/com1 like the module: read-write, no controlling
// terminal, non-blocking, then a raw 9600 8N1 line with XON/XOFF, then 0x06. It stays
// open, idle, until it is ended.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow fenster;
    fenster.setWindowTitle(QStringLiteral("Ostra Vergleich"));
    fenster.setCentralWidget(new QLabel(QStringLiteral("Vergleichsprogramm")));
    fenster.statusBar()->showMessage(QStringLiteral("bereit"));
    fenster.resize(480, 320);
    fenster.show();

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
        fenster.statusBar()->showMessage(QStringLiteral("COM1 aktiv..."));
    }
    const int ergebnis = QApplication::exec();
    if (fd >= 0)
        ::close(fd);
    return ergebnis;
}
