// The real Qt services, on the offscreen platform.
#include "window/aufbau.h"

#include "foundation/pfad.h"
#include "window/anzeiger_qt.h"
#include "window/oberflaeche_qt.h"
#include "window/textbreite_qt.h"
#include "window/umgebung_qt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace ostra {
namespace {

// Sets the application's font for one test and puts the old one back.
struct Anwendungsschrift {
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

    const double schmal = mass.breite(QStringLiteral("iiiiiiiiii"));
    const double breit = mass.breite(QStringLiteral("MMMMMMMMMM"));
    EXPECT_GT(schmal, 0);
    EXPECT_GT(breit, 2 * schmal); // a real proportional face, not made-up widths
    EXPECT_EQ(mass.breite(QString()), 0);

    test::AufbauModul t;
    t.bauen();
    QFont gross = dejavu;
    gross.setPointSizeF(20);
    t.fenster.frm1->setFont(gross);
    EXPECT_NEAR(mass.breite(QStringLiteral("MMMMMMMMMM")) / breit, 2.0, 0.1);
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

    void wenngezeigt(std::function<QAbstractButton*(QMessageBox&)> antworten) {
        QTimer::singleShot(10, [this, antworten] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                wenngezeigt(antworten);
                return;
            }
            gefunden = true;
            text = box->text();
            for (QAbstractButton* k : box->buttons())
                knoepfe << k->text();
            vorgabe = box->defaultButton() ? box->defaultButton()->text() : QString();
            symbol = box->icon();
            besitzer = box->parentWidget();
            antworten(*box)->click();
        });
    }
};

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
    b.wenngezeigt([](QMessageBox& box) { return box.defaultButton(); });
    EXPECT_EQ(
        ober.meldung(QStringLiteral("Sicherheitsabfrage"), QStringLiteral("Beenden?\rWirklich?"), 0x114),
        AntwortNein);
    ASSERT_TRUE(b.gefunden);
    EXPECT_EQ(b.text, QStringLiteral("Beenden?\nWirklich?"));
    EXPECT_EQ(b.knoepfe.size(), 2);
    EXPECT_TRUE(b.knoepfe.contains(QStringLiteral("Ja")));
    EXPECT_TRUE(b.knoepfe.contains(QStringLiteral("Nein")));
    EXPECT_EQ(b.vorgabe, QStringLiteral("Nein"));
    EXPECT_EQ(b.symbol, QMessageBox::Critical);
    EXPECT_EQ(b.besitzer, t.fenster.frm1.get());

    Beantworter ja;
    ja.wenngezeigt([](QMessageBox& box) { return Knopf(box, QStringLiteral("Ja")); });
    EXPECT_EQ(ober.meldung(QStringLiteral("Sicherheitsabfrage"), QStringLiteral("Beenden?"), 0x114),
              AntwortJa);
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
    EXPECT_EQ(b.besitzer, nullptr);
}

TEST(QtUmgebung, ProgramDirectoryAndScreen) {
    QtUmgebung u;
    const QString verzeichnis = u.programmVerzeichnis();
    EXPECT_EQ(verzeichnis, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(verzeichnis.endsWith(QLatin1Char('/')));
    const QScreen* schirm = QGuiApplication::primaryScreen();
    ASSERT_NE(schirm, nullptr);
    EXPECT_EQ(u.bildschirmBreite(), schirm->geometry().width());
    EXPECT_DOUBLE_EQ(u.twipsProPixelX() * schirm->logicalDotsPerInchX(), 1440.0);
    EXPECT_DOUBLE_EQ(u.twipsProPixelY() * schirm->logicalDotsPerInchY(), 1440.0);
    if (schirm->logicalDotsPerInchY() == 96) {
        EXPECT_DOUBLE_EQ(u.twipsProPixelY(), 15.0);
    }
}

class UrlFaenger : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void oeffnen(const QUrl& url) { urls.append(url); }
};

TEST(QtAnzeiger, HandsTheFileToTheDesktopAsOneLocalPath) {
    UrlFaenger faenger;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &faenger, "oeffnen");
    QtAnzeiger anzeiger;
    const QString log = QStringLiteral("/opt/Kolmar Ostra/kunde/empfang; x/#debug.geb");
    anzeiger.editorOeffnen(log);
    anzeiger.hilfeOeffnen(QStringLiteral("/opt/kol_2.hlp"), QStringLiteral("Ostra Empfangsmodul"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(faenger.urls.size(), 2);
    EXPECT_TRUE(faenger.urls[0].isLocalFile());
    EXPECT_EQ(faenger.urls[0].toLocalFile(), log);
    EXPECT_EQ(faenger.urls[1].toLocalFile(), QStringLiteral("/opt/kol_2.hlp"));
    EXPECT_FALSE(faenger.urls[1].hasQuery());
    EXPECT_FALSE(faenger.urls[1].hasFragment());
}

// A folder named in Latin-1 goes to the viewer as its bytes, percent-encoded, which xdg-open
// turns back into the same bytes: the name round-trips.
TEST(QtAnzeiger, APathThatIsNotUtf8ReachesTheViewerAsItsBytes) {
    UrlFaenger faenger;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &faenger, "oeffnen");
    QtAnzeiger anzeiger;
    const QByteArray roh = "/opt/Gr\xe4"
                           "fe/kunde/empfang/debug.geb";
    anzeiger.editorOeffnen(pfadText(roh));
    anzeiger.hilfeOeffnen(pfadText("/opt/Gr\xc3\xa4"
                                   "fe/KOL_2.HLP"),
                          QString());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(faenger.urls.size(), 2);
    EXPECT_EQ(faenger.urls[0].toEncoded(), QByteArray("file:///opt/Gr%E4fe/kunde/empfang/debug.geb"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(faenger.urls[0].toEncoded().mid(7)), roh);
    EXPECT_EQ(faenger.urls[1].toLocalFile(), QStringLiteral("/opt/Gräfe/KOL_2.HLP")) << "UTF-8 stays UTF-8";
}

} // namespace
} // namespace ostra

#include "qt_dienste_test.moc"
