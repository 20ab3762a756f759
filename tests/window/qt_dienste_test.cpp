// The real Qt services, on the offscreen platform.
#include "window/aufbau.h"

#include "foundation/pfad.h"
#include "window/anzeiger_qt.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace ostra {
namespace {

// Sets the application's font for one test and puts the old one back.
struct Anwendungsschrift {
    // The member initialiser runs before the constructor's body, so this holds the font from
    // before `neu` is set. The destructor puts it back however the test ends, also when a failed
    // ASSERT returns early.
    QFont alt = QApplication::font();
    explicit Anwendungsschrift(const QFont& neu) { QApplication::setFont(neu); }
    ~Anwendungsschrift() { QApplication::setFont(alt); }
};

TEST(QtTextBreite, MeasuresInTheMainWindowsFontOnceItExists) {
    QFont dejavu(QStringLiteral("DejaVu Sans"));
    dejavu.setPointSizeF(10);
    // exactMatch() also asks for the point size to the hundredth, which whole pixels rarely
    // give; the face is what makes the widths real.
    if (QFontInfo(dejavu).family() != dejavu.family())
        GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    Anwendungsschrift schrift(dejavu);
    QtTextBreite mass;

    // No main window exists yet, so these widths come from the application's font set above;
    // `breit` is the reference for the rest of the test.
    const double schmal = mass.breite(QStringLiteral("iiiiiiiiii"));
    const double breit = mass.breite(QStringLiteral("MMMMMMMMMM"));
    EXPECT_GT(schmal, 0);
    // In a fixed-width face ten i and ten M would be equally wide, a ratio of 1.
    EXPECT_GT(breit, 2 * schmal); // a real proportional face, not made-up widths
    EXPECT_EQ(mass.breite(QString()), 0);

    // `mass` is older than this window and is not told of it: the font has to be looked up at the
    // time of measuring, not kept from construction.
    test::AufbauModul t;
    t.bauen();
    QFont gross = dejavu;
    gross.setPointSizeF(20);
    t.fenster.frm1->setFont(gross);
    // 20 pt against 10 pt should double the width; the tolerance of 0.1 leaves room for glyph
    // widths that do not scale exactly.
    EXPECT_NEAR(mass.breite(QStringLiteral("MMMMMMMMMM")) / breit, 2.0, 0.1);
    // Once the window is destroyed, measuring must fall back to the application's font and give
    // exactly the first width again.
    t.fenster.frm1.reset();
    EXPECT_DOUBLE_EQ(mass.breite(QStringLiteral("MMMMMMMMMM")), breit);
}

TEST(QtOberflaeche, ReadsTheStyleValue) {
    struct Fall {
        int stil;
        QMessageBox::Icon symbol;
        bool jaNein;
        bool zweiteVorgabe;
    };
    // The style is a sum: 0x114 is 0x100 (second button is the default) + 0x10 (critical) + 0x4
    // (yes/no). The icon digit is a value and not a set of flags, as 0x30 means a warning and not
    // critical plus question.
    const Fall faelle[] = {
        {0x10, QMessageBox::Critical, false, false},    {0x30, QMessageBox::Warning, false, false},
        {0x114, QMessageBox::Critical, true, true},     {0x24, QMessageBox::Question, true, false},
        {0x40, QMessageBox::Information, false, false}, {0, QMessageBox::NoIcon, false, false}};
    for (const auto& f : faelle) {
        const auto a = QtOberflaeche::Zerlegen(f.stil);
        EXPECT_EQ(a.symbol, f.symbol) << std::hex << f.stil;
        EXPECT_EQ(a.jaNein, f.jaNein) << std::hex << f.stil;
        EXPECT_EQ(a.zweiteVorgabe, f.zweiteVorgabe) << std::hex << f.stil;
    }
}

TEST(QtOberflaeche, BreaksLinesAtCarriageReturns) {
    // A CR with an LF after it is one break, but an LF with a CR after it is two. So "a\r\nb" must
    // not become "a\n\nb", which is what replacing each CR by itself would give.
    const std::pair<const char*, const char*> faelle[] = {
        {"Wollen Sie das Empfangsmodul beenden?\r\rWarnung: Sie empfangen dann keine Gebühren\rmehr",
         "Wollen Sie das Empfangsmodul beenden?\n\nWarnung: Sie empfangen dann keine Gebühren\nmehr"},
        {"a\r\nb", "a\nb"},
        {"a\n\rb", "a\n\nb"},
        {"ohne", "ohne"},
        {"\r", "\n"},
    };
    for (const auto& [ein, aus] : faelle)
        EXPECT_EQ(QtOberflaeche::Zeilen(QString::fromUtf8(ein)), QString::fromUtf8(aus));
}

// Runs `antworten` on the box as soon as it is shown; records what the box looked like.
struct Beantworter {
    QString text;
    QStringList knoepfe;
    QString vorgabe;
    QMessageBox::Icon symbol = QMessageBox::NoIcon;
    QWidget* besitzer = nullptr;
    bool gefunden = false;

    // Call this before meldung(), which does not return until the box is answered; the timer then
    // fires inside the box's own event loop. The lambda keeps `this`, so the object must live
    // until the box has been answered, and it copies `antworten`, because the parameter is gone by
    // then.
    void wenngezeigt(std::function<QAbstractButton*(QMessageBox&)> antworten) {
        QTimer::singleShot(10, [this, antworten] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No message box yet: look again in 10 ms. `gefunden` stays false until one is seen,
            // so tests check it before they trust the other fields.
            if (!box) {
                wenngezeigt(antworten);
                return;
            }
            gefunden = true;
            text = box->text();
            for (QAbstractButton* k : box->buttons())
                knoepfe << k->text();
            // Without a default button the text stays empty rather than dereferencing null.
            vorgabe = box->defaultButton() ? box->defaultButton()->text() : QString();
            symbol = box->icon();
            besitzer = box->parentWidget();
            // The click comes last because it ends the box; after meldung() returns there is
            // nothing left to read from it.
            antworten(*box)->click();
        });
    }
};

// Finds a button by its full text, mnemonic "&" included. With no match it returns the default
// button, so the box still closes: where Yes was wanted the test then fails on the answer No
// instead of hanging.
QAbstractButton* Knopf(QMessageBox& box, const QString& text) {
    for (QAbstractButton* k : box.buttons())
        if (k->text() == text)
            return k;
    return box.defaultButton();
}

TEST(QtOberflaeche, AsksYesOrNoWithNoAsTheDefaultOwnedByTheMainWindow) {
    test::AufbauModul t;
    t.bauen();
    QtOberflaeche ober;

    Beantworter b;
    // Clicking the default and getting No shows that the 0x100 in 0x114 really moved the default
    // to the second button.
    b.wenngezeigt([](QMessageBox& box) { return box.defaultButton(); });
    EXPECT_EQ(
        ober.meldung(QStringLiteral("Sicherheitsabfrage"), QStringLiteral("Beenden?\rWirklich?"), 0x114),
        AntwortNein);
    ASSERT_TRUE(b.gefunden);
    EXPECT_EQ(b.text, QStringLiteral("Beenden?\nWirklich?"));
    EXPECT_EQ(b.knoepfe.size(), 2);
    EXPECT_TRUE(b.knoepfe.contains(QStringLiteral("&Ja")));
    EXPECT_TRUE(b.knoepfe.contains(QStringLiteral("&Nein")));
    EXPECT_EQ(b.vorgabe, QStringLiteral("&Nein"));
    EXPECT_EQ(b.symbol, QMessageBox::Critical);
    // The test hands `ober` no window; it has to find the main window as the owner by itself.
    EXPECT_EQ(b.besitzer, t.fenster.frm1.get());

    Beantworter ja;
    ja.wenngezeigt([](QMessageBox& box) { return Knopf(box, QStringLiteral("&Ja")); });
    EXPECT_EQ(ober.meldung(QStringLiteral("Sicherheitsabfrage"), QStringLiteral("Beenden?"), 0x114),
              AntwortJa);
}

// As on a German box: Alt+J answers Yes, Alt+N answers No, whichever button has the focus.
TEST(QtOberflaeche, TheExitQuestionAnswersToAltJAndAltN) {
    test::AufbauModul t;
    t.bauen();
    QtOberflaeche ober;
    for (const auto& [taste, antwort] :
         {std::pair{Qt::Key_J, AntwortJa}, std::pair{Qt::Key_N, AntwortNein}}) {
        bool gedrueckt = false;
        // A std::function, since the lambda must name itself to try again. `taste = taste` makes a
        // copy because C++17 does not let a lambda capture a structured binding directly. The rest
        // is held by reference, which is sound as meldung() returns within this turn of the loop.
        std::function<void()> druecken = [&, taste = taste] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) {
                QTimer::singleShot(10, druecken);
                return;
            }
            gedrueckt = true;
            // Shortcuts go to the active window; the offscreen platform activates none itself.
            QApplication::setActiveWindow(box);
            QTest::keyClick(box, taste, Qt::AltModifier);
            // A mnemonic clicks its button a moment later, as a visible press. If the key did
            // nothing, the box is closed after a generous wait: that counts as No.
            QPointer<QWidget> offen(box);
            // This timer outlives the box and may fire during a later box or test. The QPointer is
            // null once the box is destroyed, and the comparison leaves a box alone that is no
            // longer the active one.
            QTimer::singleShot(3000, [offen] {
                if (offen && offen == QApplication::activeModalWidget())
                    offen->close();
            });
        };
        QTimer::singleShot(10, druecken);
        QElapsedTimer uhr;
        uhr.start();
        EXPECT_EQ(ober.meldung(QStringLiteral("Sicherheitsabfrage"), QStringLiteral("Beenden?"), 0x114),
                  antwort)
            << "Alt+" << char(taste);
        EXPECT_TRUE(gedrueckt);
        // For Alt+N the answer alone proves nothing, since closing the box after 3000 ms also
        // counts as No. The time tells the two apart.
        EXPECT_LT(uhr.elapsed(), 3000) << "Alt+" << char(taste) << " did not answer the box";
    }
}

TEST(QtOberflaeche, AnOkBoxWithoutAMainWindowAnswersOk) {
    QtOberflaeche ober;
    Beantworter b;
    b.wenngezeigt([](QMessageBox& box) { return box.defaultButton(); });
    EXPECT_EQ(ober.meldung(QStringLiteral("Sicherheitshinweis"), QStringLiteral("Schnittstelle"), 0x30),
              AntwortOk);
    ASSERT_TRUE(b.gefunden);
    EXPECT_EQ(b.knoepfe, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(b.symbol, QMessageBox::Warning);
    // No AufbauModul is built in this test, so there is no main window to own the box.
    EXPECT_EQ(b.besitzer, nullptr);
}

TEST(QtUmgebung, ProgramDirectoryAndScreen) {
    QtUmgebung u;
    const Pfad verzeichnis = u.programmVerzeichnis();
    EXPECT_EQ(verzeichnis, Pfad(QFile::encodeName(QCoreApplication::applicationDirPath())));
    EXPECT_FALSE(verzeichnis.bytes().endsWith('/'));
    const QScreen* schirm = QGuiApplication::primaryScreen();
    ASSERT_NE(schirm, nullptr);
    EXPECT_EQ(u.bildschirmBreite(), schirm->geometry().width());
    // A twip is 1/1440 inch, so twips per pixel times pixels per inch gives 1440 at any
    // resolution; at 96 dpi that is 1440 / 96 = 15.
    EXPECT_DOUBLE_EQ(u.twipsProPixelX() * schirm->logicalDotsPerInchX(), 1440.0);
    EXPECT_DOUBLE_EQ(u.twipsProPixelY() * schirm->logicalDotsPerInchY(), 1440.0);
    if (schirm->logicalDotsPerInchY() == 96) {
        EXPECT_DOUBLE_EQ(u.twipsProPixelY(), 15.0);
    }
}

// A stand-in for xdg-open or xdg-mime: a shell script that writes each argument on a line
// of its own to `aufrufe`, prints `ausgabe` and ends with `status`.
struct Ersatzprogramm {
    // Must stay the first member: `pfad` and `aufrufe` are built from it, and members are
    // initialised in the order of declaration. Its destructor removes the folder with the script
    // and the record.
    QTemporaryDir ort;
    QString pfad = ort.path() + QStringLiteral("/programm");
    QString aufrufe = ort.path() + QStringLiteral("/aufrufe");
    Ersatzprogramm(int status, const QString& ausgabe = QString()) {
        QFile f(pfad);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script appends with >>, so several calls add up in `aufrufe`. The output stands
        // between single quotes in the shell text and must not contain one itself. arg() with
        // three strings fills the places in one pass, so a percent sign in a value is not replaced
        // again.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>'%1'\n"
                               "printf '%s' '%2'\nexit %3\n")
                    .arg(aufrufe, ausgabe, QString::number(status))
                    .toUtf8());
        // Closing writes out the buffer, and Linux refuses to execute a file that is still open
        // for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QStringList argumente() const {
        QFile f(aufrufe);
        // No record means the program was never called: an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Opens `datei` and waits until the launcher has ended; its refusal, if any.
std::optional<QString> Oeffnen(QtAnzeiger& anzeiger, const Pfad& datei, bool hilfe) {
    std::optional<QString> absage;
    auto merken = [&absage](const QString& grund) { absage = grund; };
    if (hilfe)
        anzeiger.hilfeOeffnen(datei, QStringLiteral("Ostra Empfangsmodul"), merken);
    else
        anzeiger.editorOeffnen(datei, merken);
    QElapsedTimer uhr;
    uhr.start();
    // The launcher's end is noticed through the event loop, so a plain sleep would wait in vain.
    // The limit of 10 s turns a launcher that hangs into a failed test.
    while (anzeiger.laufend() > 0 && uhr.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(anzeiger.laufend(), 0) << "the launcher did not end";
    return absage;
}

TEST(QtAnzeiger, HandsTheFileToTheLauncherAsOneLocalFileUrl) {
    Ersatzprogramm oeffner(0);
    QtAnzeiger anzeiger(oeffner.pfad);
    // A space and a semicolon would split the argument in a careless shell call, and a bare #
    // would start a URL fragment and cut off the file name.
    const Pfad log("/opt/Kolmar Ostra/kunde/empfang; x/#debug.geb");
    EXPECT_EQ(Oeffnen(anzeiger, log, false), std::nullopt);
    const QStringList argumente = oeffner.argumente();
    ASSERT_EQ(argumente.size(), 1);
    // StrictMode does not repair bad encoding as the tolerant default would, so a URL that was not
    // properly encoded shows up here.
    const QUrl url(argumente[0], QUrl::StrictMode);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), log.anzeige());
    EXPECT_FALSE(url.hasQuery());
    EXPECT_FALSE(url.hasFragment());
}

TEST(QtAnzeiger, SaysWhyWhenNothingOpensTheFile) {
    struct Fall {
        int status;
        const char* grund;
    };
    for (const Fall& f : {Fall{3, "für diese Art von Datei ist kein Programm eingerichtet"},
                          Fall{2, "die Datei gibt es nicht"},
                          Fall{4, "das Programm, das der Desktop dafür vorsieht, hat sie nicht geöffnet"},
                          Fall{1, "der Desktop konnte sie nicht öffnen"}}) {
        Ersatzprogramm oeffner(f.status);
        QtAnzeiger anzeiger(oeffner.pfad);
        EXPECT_EQ(Oeffnen(anzeiger, Pfad("/opt/hilfe/ostra-empfang.html"), true), QString::fromUtf8(f.grund));
        EXPECT_EQ(oeffner.argumente(), QStringList{QStringLiteral("file:///opt/hilfe/ostra-empfang.html")});
    }
    // Words for a person: no status number of the launcher.
    for (int status = 1; status < 256; ++status)
        EXPECT_FALSE(QtAnzeiger::Grund(status).contains(QRegularExpression(QStringLiteral("[0-9]"))))
            << status << ": " << QtAnzeiger::Grund(status).toStdString();
    // No launcher installed at all.
    QTemporaryDir leer;
    // A path in a fresh empty folder cannot exist, whatever the machine has installed.
    const QString fehlt = leer.path() + QStringLiteral("/xdg-open");
    QtAnzeiger ohne(fehlt);
    EXPECT_EQ(Oeffnen(ohne, Pfad("/tmp/debug.geb"), false), QtAnzeiger::KeinOeffner(fehlt));
    EXPECT_TRUE(QtAnzeiger::KeinOeffner(QStringLiteral("xdg-open")).contains(QStringLiteral("xdg-utils")));
}

TEST(QtAnzeiger, AsksTheDesktopForAProgramForTheFilesType) {
    // The second argument of QtAnzeiger is the program asked for the type's default; the first,
    // the launcher, plays no part here.
    Ersatzprogramm mitWine(0, QStringLiteral("wine-winhlp.desktop\n"));
    EXPECT_TRUE(QtAnzeiger(QStringLiteral("xdg-open"), mitWine.pfad).programmFuer(Pfad("/opt/kol_2.hlp")));
    EXPECT_EQ(mitWine.argumente(), (QStringList{QStringLiteral("query"), QStringLiteral("default"),
                                                QStringLiteral("application/winhlp")}));
    // Status 0 but no output: the desktop knows no program for the type.
    Ersatzprogramm ohneAntwort(0);
    EXPECT_FALSE(
        QtAnzeiger(QStringLiteral("xdg-open"), ohneAntwort.pfad).programmFuer(Pfad("/opt/kol_pk.hlp")));
    // Here the status outweighs the output: a name printed by a query that failed does not count.
    Ersatzprogramm gescheitert(4, QStringLiteral("x.desktop"));
    EXPECT_FALSE(
        QtAnzeiger(QStringLiteral("xdg-open"), gescheitert.pfad).programmFuer(Pfad("/opt/kol_pk.hlp")));
    QTemporaryDir leer;
    EXPECT_FALSE(QtAnzeiger(QStringLiteral("xdg-open"), leer.path() + QStringLiteral("/xdg-mime"))
                     .programmFuer(Pfad("/opt/kol_2.hlp")));
    // An answer without end is no program, and is stopped at its bound, not kept until the
    // deadline (3 s, in which it would have written gigabytes).
    QTemporaryDir ort;
    QFile geschwaetzig(ort.path() + QStringLiteral("/xdg-mime"));
    ASSERT_TRUE(geschwaetzig.open(QIODevice::WriteOnly));
    // exec replaces the shell by `yes`, so stopping the started process stops the writer itself
    // and not just a shell around it.
    geschwaetzig.write("#!/bin/sh\nexec yes wine-winhlp.desktop\n");
    geschwaetzig.close();
    geschwaetzig.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QElapsedTimer uhr;
    uhr.start();
    EXPECT_FALSE(
        QtAnzeiger(QStringLiteral("xdg-open"), geschwaetzig.fileName()).programmFuer(Pfad("/opt/kol_2.hlp")));
    // Well below the 3 s deadline, so passing means that the bound on the output ended it.
    EXPECT_LT(uhr.elapsed(), 2000);
}

// A folder named in Latin-1 goes to the viewer as its bytes, percent-encoded, which xdg-open
// turns back into the same bytes: the name round-trips.
TEST(QtAnzeiger, APathThatIsNotUtf8ReachesTheViewerAsItsBytes) {
    Ersatzprogramm oeffner(0);
    QtAnzeiger anzeiger(oeffner.pfad);
    // The literal is split because a hex escape takes in every hex digit that follows: "\xe4fe"
    // would be read as one escape, not as the byte E4 before "fe".
    const QByteArray roh = "/opt/Gr\xe4"
                           "fe/kunde/empfang/debug.geb";
    EXPECT_EQ(Oeffnen(anzeiger, Pfad(roh), false), std::nullopt);
    EXPECT_EQ(Oeffnen(anzeiger,
                      Pfad("/opt/Gr\xc3\xa4"
                           "fe/KOL_2.HLP"),
                      true),
              std::nullopt);
    const QStringList urls = oeffner.argumente();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QStringLiteral("file:///opt/Gr%E4fe/kunde/empfang/debug.geb"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(urls[0].toLatin1().mid(7)), roh);
    EXPECT_EQ(QUrl(urls[1]).toLocalFile(), QStringLiteral("/opt/Gräfe/KOL_2.HLP")) << "UTF-8 stays UTF-8";
}

} // namespace
} // namespace ostra
