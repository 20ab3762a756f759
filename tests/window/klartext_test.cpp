// Markup in a setting, a device's name or the system's reason shows as its characters, in
// every place the window shows a text, and opens nothing: an <img> that names a FIFO would
// hang the module in the open, one that names /dev/zero would fill its memory.
#include "window/aufbau.h"

#include "window/klartext.h"
#include "window/oberflaeche_qt.h"
#include "window/statusnotifier_qt.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace ostra {
namespace {

// A FIFO that notices a reader: a thread keeps trying to open it for writing without
// blocking, which succeeds only while someone has it open for reading. Then it closes at
// once, so the reader gets its end of file and a fault shows as a flag, not as a hang.
class Fifofalle {
public:
    Fifofalle() {
        pfad_ = verzeichnis_.path() + QStringLiteral("/falle");
        if (::mkfifo(QFile::encodeName(pfad_).constData(), 0600) != 0)
            return;
        waechter_ = std::thread([this] {
            const QByteArray p = QFile::encodeName(pfad_);
            while (!ende_) {
                const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++geoeffnet_;
                    ::close(fd);
                }
                ::usleep(200);
            }
        });
    }
    ~Fifofalle() {
        ende_ = true;
        if (waechter_.joinable())
            waechter_.join();
    }
    const QString& pfad() const { return pfad_; }
    int geoeffnet() const { return geoeffnet_; }

private:
    QTemporaryDir verzeichnis_;
    QString pfad_;
    std::atomic<bool> ende_ = false;
    std::atomic<int> geoeffnet_ = 0;
    std::thread waechter_;
};

// What a document shows of `html`: its characters, blanks as blanks.
QString Gezeigt(const QString& html) {
    QTextDocument dokument;
    dokument.setHtml(html);
    return dokument.toPlainText().replace(QChar(0x00A0), QLatin1Char(' '));
}

QLabel* Tipplabel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

TEST(Klartext, MarkupInEveryTextOfTheWindowsShowsAsItsCharactersAndOpensNothing) {
    Fifofalle falle;
    ASSERT_FALSE(falle.pfad().isEmpty());
    const QString bild = QStringLiteral("<img src=\"%1\">").arg(falle.pfad());
    const QString fett = QStringLiteral("<b>&lt;fett&gt;</b>");

    test::AufbauModul t;
    t.m.s.Debug = true;
    t.m.s.ComDaten = QStringLiteral("|1|9600%1|n,8,1|").arg(bild);
    t.m.s.EmpfangsPfad = t.m.s.KundenPfad + (bild + QStringLiteral("/")).toUtf8();
    t.seriell.ziel = bild;
    t.bauen();
    // Every text the view is given, in every place it can stand.
    t.fenster.verbindungZeigen(Verbindungszustand::Gestoert, bild + QStringLiteral(" Fehler..."),
                               bild + QStringLiteral("\nzweite Zeile ") + fett);
    t.fenster.hinweisZeigen(QStringLiteral("Parameter nicht übernommen: 9600") + bild);
    for (Anzeigefeld feld : {Anzeigefeld::Datei, Anzeigefeld::Geoeffnet, Anzeigefeld::Empfangen})
        t.fenster.feldSetzen(feld, bild + fett);
    for (int n = 1; n <= 4; ++n)
        t.fenster.panelSetzen(n, bild);
    t.fenster.logZeile(bild + fett);
    // Laid out and painted, as on a screen.
    for (QWidget* fenster :
         {static_cast<QWidget*>(t.fenster.frm1.get()), static_cast<QWidget*>(t.fenster.frm2.get())})
        fenster->grab();

    // Every label, also a caption that shows none of these today: a label that guesses
    // renders the first text with a tag that reaches it.
    for (QWidget* fenster :
         {static_cast<QWidget*>(t.fenster.frm1.get()), static_cast<QWidget*>(t.fenster.frm2.get())})
        for (QLabel* label : fenster->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(t.ui().frm1_Text2->gezeigt(),
              QStringLiteral(": COM1 mit 9600") + bild + QStringLiteral(",n,8,1"));

    // Every tool tip, as the pointer resting on its widget shows it: the characters, on their
    // lines.
    int tipps = 0;
    for (QWidget* w : t.fenster.frm1->findChildren<QWidget*>()) {
        if (w->toolTip().isEmpty() || !w->isVisible())
            continue;
        const QPoint mitte = w->rect().center();
        QHelpEvent frage(QEvent::ToolTip, mitte, w->mapToGlobal(mitte));
        QApplication::sendEvent(w, &frage);
        QLabel* tipp = Tipplabel();
        ASSERT_NE(tipp, nullptr) << w->objectName().toStdString();
        tipp->grab();
        EXPECT_EQ(Gezeigt(tipp->text()), w->toolTip()) << w->objectName().toStdString();
        // On its lines, as a plain tip: a path is not wrapped at its "/".
        for (const QString& zeile : w->toolTip().split(QLatin1Char('\n')))
            EXPECT_GE(tipp->width(), tipp->fontMetrics().horizontalAdvance(zeile)) << zeile.toStdString();
        QToolTip::hideText();
        ++tipps;
    }
    EXPECT_GE(tipps, 3) << "the parameter line, its caption, the status line";
    EXPECT_EQ(Gezeigt(TippAlsHtml(QStringLiteral("a < b\n  c & d"))), QStringLiteral("a < b\n  c & d"));
    EXPECT_TRUE(TippAlsHtml(QString()).isEmpty()) << "no text, no tip";

    // (The tray's tip is shown by a real notification area: tests/e2e/klartext_test.py.)
    // A StatusNotifier host takes the fixed line as the tip's title and renders the rest, the
    // status and the reason, as markup: it shows their characters, a line each.
    StatusNotifierEintrag eintrag(QIcon(), QDBusConnection(QStringLiteral("ostra-ohne-bus")));
    eintrag.setTipp(t.fenster.trayTipp());
    EXPECT_EQ(eintrag.tippTitel(), Fenster::TrayTipp);
    EXPECT_EQ(Gezeigt(eintrag.tippText()), t.fenster.trayTipp().section(QLatin1Char('\n'), 1));

    // A box, as an error report shows one.
    QString imKasten;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->grab();
            imKasten = box->text();
            format = box->textFormat();
            box->close();
        }
    });
    QtOberflaeche().meldung(QStringLiteral("Programmfehler"), bild + QStringLiteral("\rzweite Zeile"), 0x10);
    EXPECT_EQ(imKasten, bild + QStringLiteral("\nzweite Zeile"));
    EXPECT_EQ(format, Qt::PlainText);

    EXPECT_EQ(falle.geoeffnet(), 0) << "a text opened the file its markup names";
}

} // namespace
} // namespace ostra
