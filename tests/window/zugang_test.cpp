// What a screen reader hears, through Qt's accessibility interfaces (the same that AT-SPI
// reads), and Qt's own texts in German.
#include "window/aufbau.h"

#include "window/sprache_qt.h"
#include "window/statuszeile.h"
#include "window/wertanzeige.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace ostra {
namespace {

QString Name(QWidget* w) {
    QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(w);
    return zugang ? zugang->text(QAccessible::Name) : QStringLiteral("<none>");
}
// The captions a reader finds through the label relation ("labelled by" in AT-SPI).
QStringList Beschriftungen(QWidget* w) {
    QStringList texte;
    if (QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(w))
        for (const auto& [label, art] : zugang->relations(QAccessible::Label))
            texte << label->text(QAccessible::Name);
    return texte;
}
QString Beschreibung(QWidget* w) {
    QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(w);
    return zugang ? zugang->text(QAccessible::Description) : QStringLiteral("<none>");
}

TEST(Zugang, EveryFieldIsNamedByItsCaption) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    Ui::frm1& ui = t.ui();
    const std::pair<QWidget*, QLabel*> felder[] = {
        {ui.frm1_Text2, ui.frm1_text1},  {ui.frm1_Text4, ui.frm1_Text3},  {ui.frm1_Text6, ui.frm1_Text5},
        {ui.frm1_Text10, ui.frm1_Text7}, {ui.frm1_Text20, ui.frm1_Text8}, {ui.frm1_Edit1, ui.frm1_Text25},
    };
    for (const auto& [feld, beschriftung] : felder) {
        SCOPED_TRACE(feld->objectName().toStdString());
        EXPECT_EQ(Name(feld), beschriftung->text());
        // The caption points at its field, so readers that follow the label relation find it
        // first (Qt adds the frame's title after it).
        EXPECT_EQ(Beschriftungen(feld).value(0), beschriftung->text());
    }
    EXPECT_EQ(Name(ui.frm1_Edit1), QStringLiteral("Satzlänge")) << "not the frame's title";
    // Qt names a drop-down list on Linux by its current entry and gives its caption through
    // the label relation, which is what AT-SPI readers speak before it: "Endzeichen,
    // Kombinationsfeld, 13  Return". The name set for other platforms is the caption too.
    EXPECT_EQ(Beschriftungen(ui.frm1_Combo1).value(0), QStringLiteral("Endzeichen"));
    EXPECT_EQ(ui.frm1_Combo1->accessibleName(), QStringLiteral("Endzeichen"));
    QAccessibleInterface* liste = QAccessible::queryAccessibleInterface(ui.frm1_Combo1);
    ASSERT_NE(liste, nullptr);
    EXPECT_EQ(liste->role(), QAccessible::ComboBox);
    EXPECT_EQ(liste->text(QAccessible::Value), QStringLiteral("13  Return"));
    for (QCheckBox* k : {ui.frm1_Option1, ui.frm1_Option2, ui.frm1_Option3, ui.frm1_Option4})
        EXPECT_EQ(Name(k), k->text());
    for (QPushButton* k : {ui.frm1_cmd1, ui.frm1_cmd2, ui.frm1_cmd3, ui.frm1_cmd4, ui.frm1_cmd5})
        EXPECT_EQ(Name(k), k->text());
}

TEST(Zugang, AValueIsReadAfterItsCaptionAndFollowsItsText) {
    test::AufbauModul t;
    t.bauen();
    Ui::frm1& ui = t.ui();
    EXPECT_EQ(Beschreibung(ui.frm1_Text2), QStringLiteral("COM1 mit 9600,n,8,1"));
    EXPECT_EQ(Beschreibung(ui.frm1_Text10), QStringLiteral("0"));
    EXPECT_EQ(Beschreibung(ui.frm1_Text20), QStringLiteral("Schnittstelle wird geöffnet..."));
    t.fenster.feldSetzen(Anzeigefeld::Geoeffnet, QStringLiteral(": 24.12.2026 04:00:00"));
    EXPECT_EQ(Beschreibung(ui.frm1_Text6), QStringLiteral("24.12.2026 04:00:00"));
    Schnittstelle(t.m, 1);
    EXPECT_EQ(Beschreibung(ui.frm1_Text20), QStringLiteral("COM1 aktiv..."));
    EXPECT_EQ(Name(ui.frm1_Text20), QStringLiteral("Verbindung zur Telefonanlage"));

    const std::pair<const char*, const char*> werte[] = {
        {": COM1 mit 9600,n,8,1", "COM1 mit 9600,n,8,1"}, {": ", ""}, {":", ":"}, {"ohne", "ohne"}, {"", ""}};
    for (const auto& [text, wert] : werte)
        EXPECT_EQ(Wertanzeige::Wert(QString::fromUtf8(text)), QString::fromUtf8(wert)) << text;
}

TEST(Zugang, TheDebugWindowIsAWindowWithItsTitle) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    for (QWidget* fenster :
         {static_cast<QWidget*>(t.fenster.frm2.get()), static_cast<QWidget*>(t.fenster.frm1.get())}) {
        QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(fenster);
        ASSERT_NE(zugang, nullptr);
        EXPECT_EQ(zugang->role(), QAccessible::Window) << fenster->objectName().toStdString();
        EXPECT_EQ(zugang->text(QAccessible::Name), fenster->windowTitle());
    }
    EXPECT_EQ(Name(t.fenster.frm2.get()), QStringLiteral("Kolmar Debugmodus für Ostra Empfang"));
    // Only the window itself: a plain widget in it stays what Qt makes of it.
    QAccessibleInterface* knopf = QAccessible::queryAccessibleInterface(t.fenster.frm2->ui.frm2_cmd1);
    ASSERT_NE(knopf, nullptr);
    EXPECT_EQ(knopf->role(), QAccessible::Button);
}

// Every accessible object below `zugang`, itself included.
void Alle(QAccessibleInterface* zugang, QList<QAccessibleInterface*>& alle) {
    if (!zugang || alle.contains(zugang))
        return;
    alle.append(zugang);
    for (int i = 0; i < zugang->childCount(); ++i)
        Alle(zugang->child(i), alle);
}

// Zero-width spaces and the like (Unicode's format characters) are for the display's line
// breaks; a reader would speak them or stumble over them.
TEST(Zugang, NoNameOrDescriptionCarriesAnInvisibleCharacter) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.m.s.ComDaten = QStringLiteral("|1|9600|n,8,1") + QString(241, QLatin1Char('x')) + QStringLiteral("|");
    t.bauen();
    const QString hinweis = QStringLiteral("Die Hilfe lässt sich nicht öffnen: die Hilfedatei fehlt (/opt/") +
                            QString(60, QLatin1Char('k')) + QStringLiteral("/hilfe/ostra-empfang.html)");
    t.fenster.hinweisZeigen(hinweis);
    DebugLog(t.m, QStringLiteral("Sende Befehl (6): TEST\r\n    Ergbnis: 6"));
    EXPECT_EQ(Name(t.ui().frm1_Meldung), hinweis) << "the notice as it was given";
    QList<QAccessibleInterface*> alle;
    for (QWidget* fenster :
         {static_cast<QWidget*>(t.fenster.frm1.get()), static_cast<QWidget*>(t.fenster.frm2.get())})
        Alle(QAccessible::queryAccessibleInterface(fenster), alle);
    EXPECT_GT(alle.size(), 20);
    for (QAccessibleInterface* zugang : alle) {
        for (const QAccessible::Text art :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
            const QString text = zugang->text(art);
            for (const QChar z : text)
                EXPECT_NE(z.category(), QChar::Other_Format)
                    << (zugang->object() ? zugang->object()->objectName().toStdString() : "?") << " (" << art
                    << "): U+" << QString::number(z.unicode(), 16).toStdString() << " in "
                    << text.toStdString();
        }
    }
}

TEST(Zugang, AnEmptyMessageLineIsNoFocusStop) {
    test::AufbauModul t;
    t.bauen();
    Meldungszeile* meldung = t.ui().frm1_Meldung;
    auto fokussierbar = [&] {
        QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(meldung);
        return meldung->focusPolicy() != Qt::NoFocus || (zugang && zugang->state().focusable);
    };
    EXPECT_FALSE(fokussierbar()) << "at start";
    t.fenster.hinweisZeigen(QStringLiteral("Die Textanzeige lässt sich nicht öffnen"));
    EXPECT_TRUE(meldung->textInteractionFlags() & Qt::TextSelectableByMouse) << "a notice can be copied";
    Schnittstelle(t.m, 1); // the next change of the link takes the line back
    EXPECT_TRUE(meldung->text().isEmpty());
    EXPECT_FALSE(fokussierbar()) << "empty again";
}

// Qt's German texts, for one test: the translator goes again at its end, so that other tests
// see the application as they expect it.
struct QtDeutsch {
    bool geladen = QtTexteDeutsch();
    ~QtDeutsch() { qDeleteAll(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)); }
};

TEST(Deutsch, QtsOwnButtonsAndContextMenusSpeakGerman) {
    QtDeutsch deutsch;
    ASSERT_TRUE(deutsch.geladen) << "Qt's German translations are missing (package qt6-translations-l10n)";
    EXPECT_TRUE(QtTexteDeutsch()) << "a second call finds it in place";
    EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    QDialogButtonBox knoepfe(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(knoepfe.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(knoepfe.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
    EXPECT_EQ(knoepfe.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));

    // The record-length field's context menu.
    test::AufbauModul t;
    t.bauen();
    std::unique_ptr<QMenu> menue(t.ui().frm1_Edit1->createStandardContextMenu());
    QStringList texte;
    for (QAction* a : menue->actions())
        if (!a->isSeparator())
            texte << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(texte.contains(QStringLiteral("Kopieren"))) << texte.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("Alles auswählen")))
        << texte.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texte.contains(QStringLiteral("Copy")));
}

} // namespace
} // namespace ostra
