/*
 * Operates the option boxes and the end character list of the built main window and follows each
 * change to the setting in memory, the settings file, and the controls or timer that depend on it.
 * Tests call bauen() before they touch ui(), and Gespeichert reads the file back. The ACK button
 * is also tested without clicks, by setting link and end character directly.
 */
#include "window/aufbau.h"

#include "startup/start.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace ostra {
namespace {

using test::AufbauModul;

// What the settings file holds under OPTIONEN for `schluessel`, read the way start-up reads
// it ("fehlt" when the key is not there).
QString Gespeichert(AufbauModul& t, const char* schluessel) {
    return INI_ReadWrite(t.m, 1, QStringLiteral("OPTIONEN"), QString::fromLatin1(schluessel),
                         QStringLiteral("fehlt"), QStringLiteral("ostra_empf"));
}

TEST(Optionen, EachCheckBoxStoresItsSettingAtOnce) {
    // Pointers to members let one loop drive three boxes, each paired with the setting and the key
    // it must change.
    struct Fall {
        QCheckBox* Ui::frm1::*kasten;
        bool Einstellungen::*wert;
        const char* schluessel;
    };
    const Fall faelle[] = {{&Ui::frm1::frm1_Option1, &Einstellungen::Hinweiston, "Hinweiston"},
                           {&Ui::frm1::frm1_Option2, &Einstellungen::NurZahlen, "NurZahlen"},
                           {&Ui::frm1::frm1_Option3, &Einstellungen::AutomReset, "AutomReset"}};
    for (const auto& f : faelle) {
        AufbauModul t;
        t.bauen();
        QCheckBox* kasten = t.ui().*f.kasten;
        kasten->click();
        EXPECT_TRUE(t.m.s.*f.wert) << f.schluessel;
        // Read straight after the click, with no save step between: on is stored as -1, off as 0.
        EXPECT_EQ(Gespeichert(t, f.schluessel), QStringLiteral("-1")) << f.schluessel;
        kasten->click();
        EXPECT_FALSE(t.m.s.*f.wert) << f.schluessel;
        EXPECT_EQ(Gespeichert(t, f.schluessel), QStringLiteral("0")) << f.schluessel;
    }
}

TEST(Optionen, StoredTextsAreThoseOfTheSettingsFile) {
    AufbauModul t;
    t.bauen();
    t.ui().frm1_Option2->click();
    // The whole file is compared: only the changed key is written, with CRLF line ends.
    EXPECT_EQ(t.lies(QStringLiteral("kunde/ostra_empf.ini")), QByteArray("[OPTIONEN]\r\nNurZahlen=-1\r\n"));
}

TEST(Optionen, AutomaticResetSwitchesTheDailyTimerWhileThePortIsClosed) {
    AufbauModul t;
    t.bauen();
    // The precondition of this test: the timer is checked here for a closed port only.
    ASSERT_FALSE(t.m.leitung->PortOffen());
    t.ui().frm1_Option3->click();
    EXPECT_TRUE(t.fenster.frm1->frm1_Timer1.isEnabled());
    t.ui().frm1_Option3->click();
    EXPECT_FALSE(t.fenster.frm1->frm1_Timer1.isEnabled());
}

TEST(Optionen, TheLockEnablesTheEndCharacterListAndStoresNothing) {
    AufbauModul t;
    t.bauen();
    // The box starts out checked, so the first click releases the lock and the second sets it
    // again.
    t.ui().frm1_Option4->click();
    EXPECT_FALSE(t.ui().frm1_Option4->isChecked());
    EXPECT_TRUE(t.ui().frm1_Combo1->isEnabled());
    t.ui().frm1_Option4->click();
    EXPECT_FALSE(t.ui().frm1_Combo1->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(t.einstellungen()));
}

TEST(Optionen, ChoosingAnEndCharacterStoresItsNumberAndSetsTheAckButton) {
    struct Fall {
        int eintrag;
        int endzeichen;
    };
    // Row in the list against the ASCII code stored for it; row 3, for example, must store 13.
    const Fall faelle[] = {{0, 3}, {1, 9}, {2, 10}, {3, 13}, {4, 59}};
    for (bool portOffen : {true, false}) {
        AufbauModul t;
        t.bauen();
        t.linkSetzen(portOffen);
        t.ui().frm1_Option4->click();
        for (const auto& f : faelle) {
            QComboBox* liste = t.ui().frm1_Combo1;
            liste->setCurrentIndex(f.eintrag);
            // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the
            // user, so the test emits it itself.
            emit liste->activated(f.eintrag);
            EXPECT_EQ(t.m.s.Endzeichen, f.endzeichen);
            EXPECT_EQ(Gespeichert(t, "Endzeichen"), QString::number(f.endzeichen));
            EXPECT_EQ(t.ui().frm1_cmd3->isEnabled(), portOffen && f.endzeichen == 3)
                << "entry " << f.eintrag << ", port open " << portOffen;
        }
    }
}

TEST(Optionen, ChoosingTheCurrentEntryStoresItAgain) {
    AufbauModul t;
    t.m.s.Endzeichen = 0; // falls back to "13  Return" in memory only
    t.bauen();
    ASSERT_EQ(Gespeichert(t, "Endzeichen"), QStringLiteral("fehlt"));
    // The index does not change here, so storing must hang on activated() and not on a changed
    // index. The file goes from no key to 13.
    emit t.ui().frm1_Combo1->activated(t.ui().frm1_Combo1->currentIndex());
    EXPECT_EQ(Gespeichert(t, "Endzeichen"), QStringLiteral("13"));
}

TEST(Optionen, AWriteThatFailsKeepsTheNewValueInMemoryAndOnTheControls) {
    AufbauModul t;
    t.bauen();
    t.dateien.schreibFehler.insert(pfadAus(t.einstellungen()));
    t.ui().frm1_Option3->click();
    EXPECT_TRUE(t.m.s.AutomReset);
    EXPECT_TRUE(t.fenster.frm1->frm1_Timer1.isEnabled());
    // Shows that the write really failed, so the checks above did run without a stored value.
    EXPECT_FALSE(QFileInfo::exists(t.einstellungen()));
}

TEST(AckKnopf, IsEnabledOnlyOverAnOpenEtxLink) {
    AufbauModul t;
    t.bauen();
    struct Fall {
        bool portOffen;
        int endzeichen;
        bool aktiv;
    };
    // Both conditions must hold: an open port with 13 or 0 leaves the button off, and so does 3 on
    // a closed port.
    const Fall faelle[] = {
        {true, 3, true}, {false, 3, false}, {true, 13, false}, {false, 59, false}, {true, 0, false}};
    for (const auto& f : faelle) {
        t.linkSetzen(f.portOffen);
        t.m.s.Endzeichen = f.endzeichen;
        // Assigning the setting directly informs no control, so the update has to be called.
        t.m.leitung->ackKnopfSetzen();
        EXPECT_EQ(t.ui().frm1_cmd3->isEnabled(), f.aktiv) << f.portOffen << " " << f.endzeichen;
    }
    test::TestModul ohneFenster;
    ohneFenster.m.leitung->ackKnopfSetzen(); // before the window exists: nothing to set, no crash
}

} // namespace
} // namespace ostra
