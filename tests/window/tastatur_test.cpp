// The windows on the keyboard: Enter and the keypad's Enter press the focused button as
// Space does; the exit question keeps its own keys.
#include "window/aufbau.h"

#include "window/oberflaeche_qt.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace ostra {
namespace {

struct Taste {
    const char* name;
    Qt::Key taste;
    Qt::KeyboardModifiers zusatz;
};
constexpr Taste kEnter[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                            {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                            {"Space", Qt::Key_Space, Qt::NoModifier}};

TEST(Tastatur, EnterAndTheKeypadsEnterPressTheFocusedButton) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.bauen();
    // The files the two buttons open.
    t.schreibe(QStringLiteral("kol_2.hlp"), "hilfe");
    DebugLog(t.m, QStringLiteral("eine Zeile"));
    QPushButton* hilfe = t.ui().frm1_cmd2;
    QPushButton* textanzeige = t.fenster.frm2->ui.frm2_cmd1;
    for (const Taste& taste : kEnter) {
        SCOPED_TRACE(taste.name);
        const auto hilfen = t.anzeiger.hilfen.size();
        const auto editoren = t.anzeiger.editoren.size();
        hilfe->setFocus();
        QTest::keyClick(hilfe, taste.taste, taste.zusatz);
        EXPECT_EQ(t.anzeiger.hilfen.size(), hilfen + 1) << "the help button";
        textanzeige->setFocus();
        QTest::keyClick(textanzeige, taste.taste, taste.zusatz);
        EXPECT_EQ(t.anzeiger.editoren.size(), editoren + 1) << "the debug window's button";
    }
    // A button that cannot be pressed is not pressed by Enter either.
    t.ui().frm1_cmd3->setEnabled(false);
    t.ui().frm1_cmd3->setFocus();
    QTest::keyClick(t.ui().frm1_cmd3, Qt::Key_Return);
    EXPECT_TRUE(t.seriell.gesendet.isEmpty());
}

// Enter answers the exit question with its default, No, whichever window asked it.
TEST(Tastatur, TheExitQuestionKeepsItsOwnKeys) {
    test::AufbauModul t;
    t.bauen();
    QtOberflaeche ober;
    for (const Taste& taste : kEnter) {
        SCOPED_TRACE(taste.name);
        std::function<void()> druecken = [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) {
                QTimer::singleShot(10, druecken);
                return;
            }
            QWidget* fokus = box->focusWidget();
            QTest::keyClick(fokus ? fokus : box, taste.taste, taste.zusatz);
            QPointer<QWidget> offen(box);
            QTimer::singleShot(3000, [offen] {
                if (offen)
                    offen->close();
            });
        };
        QTimer::singleShot(10, druecken);
        EXPECT_EQ(ober.meldung(QStringLiteral("Sicherheitsabfrage"), QStringLiteral("Beenden?"), 0x114),
                  AntwortNein);
    }
}

} // namespace
} // namespace ostra
