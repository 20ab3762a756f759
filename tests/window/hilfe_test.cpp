#include "window/aufbau.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

TEST(Hilfe, OpensTheLastVariantFoundAtTheModulesKeyword) {
    struct Fall {
        QStringList vorhanden;
        const char* geoeffnet;
    };
    const Fall faelle[] = {
        {{}, "kol_2.hlp"},
        {{"kol_2.hlp"}, "kol_2.hlp"},
        {{"kol_th.hlp"}, "kol_th.hlp"},
        {{"kol_tf.hlp", "kol_pk.hlp"}, "kol_pk.hlp"},
        {{"kol_pk.hlp", "kol_tf.hlp"}, "kol_pk.hlp"},
        {{"kol_tf.hlp", "kol_th.hlp", "kol_tk.hlp", "kol_pf.hlp", "kol_ph.hlp"}, "kol_ph.hlp"},
        {{"kol_tk.hlp", "kol_pf.hlp"}, "kol_pf.hlp"},
        {{"kol_pk.hlp.bak", "kol_xx.hlp"}, "kol_2.hlp"},
        // Names as a Windows installation brings them: any case, the exact spelling first.
        {{"KOL_PK.HLP", "kol_pk.hlp.bak"}, "KOL_PK.HLP"},
        {{"KOL_2.HLP"}, "KOL_2.HLP"},
        {{"Kol_Th.Hlp", "kol_th.hlp"}, "kol_th.hlp"},
        {{"KOL_TF.HLP", "kol_pk.hlp"}, "kol_pk.hlp"},
    };
    for (const auto& f : faelle) {
        test::TestModul t;
        for (const QString& name : f.vorhanden)
            t.schreibe(name, "hilfe");
        frm1_cmd2_Click(t.m);
        ASSERT_EQ(t.anzeiger.hilfen.size(), 1u);
        EXPECT_EQ(t.anzeiger.hilfen[0].datei,
                  t.m.s.BasisPfad + QStringLiteral("/") + QString::fromLatin1(f.geoeffnet))
            << f.vorhanden.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(t.anzeiger.hilfen[0].stichwort, QStringLiteral("Ostra Empfangsmodul"));
    }
}

TEST(Hilfe, ChoosesAnewAtEveryClick) {
    test::AufbauModul t;
    t.bauen();
    t.ui().frm1_cmd2->click();
    t.schreibe(QStringLiteral("kol_tk.hlp"), "hilfe");
    t.ui().frm1_cmd2->click();
    QFile::remove(t.m.s.BasisPfad + QStringLiteral("/kol_tk.hlp"));
    t.ui().frm1_cmd2->click();
    ASSERT_EQ(t.anzeiger.hilfen.size(), 3u);
    EXPECT_TRUE(t.anzeiger.hilfen[0].datei.endsWith(QStringLiteral("/kol_2.hlp")));
    EXPECT_TRUE(t.anzeiger.hilfen[1].datei.endsWith(QStringLiteral("/kol_tk.hlp")));
    EXPECT_TRUE(t.anzeiger.hilfen[2].datei.endsWith(QStringLiteral("/kol_2.hlp")));
}

TEST(Logbetrachter, HandsTheLogPathOverWholeEvenWithBlanks) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    t.m.s.EmpfangsPfad = QStringLiteral("/opt/Kolmar Ostra/kunde/empfang; rm -rf ~/");
    t.bauen();
    t.fenster.frm2->ui.frm2_cmd1->click();
    EXPECT_EQ(t.anzeiger.editoren,
              QStringList{QStringLiteral("/opt/Kolmar Ostra/kunde/empfang; rm -rf ~/debug.geb")});
}

} // namespace
} // namespace ostra
