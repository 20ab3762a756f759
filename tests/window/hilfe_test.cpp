/*
 * Checks which help file or log the module hands to the desktop's viewer, and where the person
 * reads why nothing opened. Some tests call the click handlers on a bare TestModul and read what
 * its anzeiger and ansicht recorded. Others build the windows with AufbauModul, click the real
 * buttons and read the labels and the list. Files are laid out on disk before the click that looks
 * for them, and the table rows each get a new module so that nothing carries over. The last test
 * reads the help page from the build directory.
 */
#include "window/aufbau.h"

#include "foundation/datumzeit.h"
#include "support/benutzer.h"
#include "window/protokollliste.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

namespace ostra {
namespace {

const QString kStichwort = QStringLiteral("Ostra Empfangsmodul");

// HilfeDatei returns a path even when nothing fits: an empty directory, or one holding only
// kol_xx.hlp and a .bak file, still gives kol_2.hlp. A caller therefore has to test for existence
// itself.
TEST(Hilfe, TheInstallationsHelpFileIsTheLastVariantFound) {
    struct Fall {
        QStringList vorhanden;
        const char* gewaehlt;
    };
    // The pair kol_tf and kol_pk stands here twice in swapped order, so the rank of the name
    // decides and not the order of creation. With five variants present kol_ph wins, and kol_pf
    // beats kol_tk. The row with Kol_Th.Hlp and kol_th.hlp needs a file system that tells case
    // apart, as otherwise both names are one file.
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
        // A file left over from an earlier row could outrank the ones this row creates, so the
        // directory has to be new each time.
        test::TestModul t;
        for (const QString& name : f.vorhanden)
            t.schreibe(name, "hilfe");
        EXPECT_EQ(HilfeDatei(t.m), t.m.s.BasisPfad / f.gewaehlt)
            << f.vorhanden.join(QLatin1Char(' ')).toStdString();
    }
}

// Which file the help button opens: the product family's at the module's keyword where the
// desktop can show it, else the module's own HTML help; a notice when there is neither.
TEST(Hilfe, OpensTheFamilysFileWhereItCanBeShownElseTheModulesOwn) {
    struct Fall {
        const char* name;
        QStringList vorhanden;
        bool betrachter;
        const char* geoeffnet; // nullptr: nothing opens, the message line says why
    };
    // The two kol_pk rows with the HTML page differ only in the viewer: with one the .hlp opens,
    // without one the page does. Take the viewer away and leave only kol_pk.hlp, and nothing opens
    // although a help file is there.
    const Fall faelle[] = {
        {"variant with a viewer", {"kol_pk.hlp", "hilfe/ostra-empfang.html"}, true, "kol_pk.hlp"},
        {"kol_2 with a viewer", {"kol_2.hlp"}, true, "kol_2.hlp"},
        {"no viewer for .hlp", {"kol_pk.hlp", "hilfe/ostra-empfang.html"}, false, "hilfe/ostra-empfang.html"},
        {"no .hlp at all", {"hilfe/ostra-empfang.html"}, true, "hilfe/ostra-empfang.html"},
        {"no viewer, no own help", {"kol_pk.hlp"}, false, nullptr},
        {"nothing installed", {}, true, nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        test::TestModul t;
        for (const QString& name : f.vorhanden)
            t.schreibe(name, "hilfe");
        // Has to be set before the click, because the handler asks for a viewer while it runs.
        t.anzeiger.programmDa = f.betrachter;
        frm1_cmd2_Click(t.m);
        if (!f.geoeffnet) {
            EXPECT_TRUE(t.anzeiger.hilfen.empty());
            ASSERT_EQ(t.ansicht.hinweise.size(), 1);
            // The notice names the module's own HTML page, also in the row where kol_pk.hlp exists
            // but has no viewer: the page is the last resort, and its absence is what ends the
            // search.
            EXPECT_EQ(t.ansicht.hinweise[0],
                      QStringLiteral("Die Hilfe lässt sich nicht öffnen: die Hilfedatei "
                                     "fehlt (%1)")
                          .arg(EigeneHilfe(t.m).anzeige()));
            // The checks below read hilfen[0], which does not exist in these rows.
            continue;
        }
        // An ASSERT, because the next lines index the first element and would read past the end of
        // an empty vector.
        ASSERT_EQ(t.anzeiger.hilfen.size(), 1u);
        EXPECT_EQ(t.anzeiger.hilfen[0].datei, t.m.s.BasisPfad / f.geoeffnet);
        EXPECT_EQ(t.anzeiger.hilfen[0].stichwort, kStichwort);
        EXPECT_TRUE(t.ansicht.hinweise.isEmpty());
    }
    // The desktop is asked about the file that would be opened, and only when it is there.
    test::TestModul t;
    t.schreibe(QStringLiteral("kol_th.hlp"), "hilfe");
    frm1_cmd2_Click(t.m);
    // Comparing the whole vector also shows that the question is put once, for this one path.
    EXPECT_EQ(t.anzeiger.gefragt, std::vector<Pfad>{t.m.s.BasisPfad / "kol_th.hlp"});
    test::TestModul ohne;
    // With no files the choice still falls on the name kol_2.hlp, so the empty question list shows
    // that existence is tested before the desktop is asked.
    frm1_cmd2_Click(ohne.m);
    EXPECT_TRUE(ohne.anzeiger.gefragt.empty());
}

// One running window sees the directory change between clicks: kol_2 alone, then kol_tk beside it,
// which wins, then kol_2 again once kol_tk is removed. A choice remembered from the first click
// would fail at the second.
TEST(Hilfe, ChoosesAnewAtEveryClick) {
    test::AufbauModul t;
    t.schreibe(QStringLiteral("kol_2.hlp"), "hilfe");
    t.bauen();
    t.ui().frm1_cmd2->click();
    t.schreibe(QStringLiteral("kol_tk.hlp"), "hilfe");
    t.ui().frm1_cmd2->click();
    QFile::remove(qtPfad(t.m.s.BasisPfad / "kol_tk.hlp"));
    t.ui().frm1_cmd2->click();
    ASSERT_EQ(t.anzeiger.hilfen.size(), 3u);
    EXPECT_EQ(t.anzeiger.hilfen[0].datei.name(), QByteArray("kol_2.hlp"));
    EXPECT_EQ(t.anzeiger.hilfen[1].datei.name(), QByteArray("kol_tk.hlp"));
    EXPECT_EQ(t.anzeiger.hilfen[2].datei.name(), QByteArray("kol_2.hlp"));
}

// What the desktop answers comes to the window whose button asked: the help's to the main
// window's message line, the log viewer's to a line of the debug window's list (not to its file).
TEST(Hilfe, ARefusalOfTheDesktopShowsInTheWindowOfItsButton) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    // The page exists, so the refusal can come only from the desktop's answer and not from the
    // missing-file branch.
    t.schreibe(QStringLiteral("hilfe/ostra-empfang.html"), "<html/>");
    t.bauen();
    // Stays set for the rest of the test, so the help button and the log button both get this
    // refusal.
    t.anzeiger.absage = QStringLiteral("für diese Art von Datei ist kein Programm eingerichtet");
    t.ui().frm1_cmd2->click();
    const QString hilfe =
        QStringLiteral("Die Hilfe lässt sich nicht öffnen: für diese Art von Datei ist kein "
                       "Programm eingerichtet (%1)")
            .arg(EigeneHilfe(t.m).anzeige());
    EXPECT_EQ(t.ui().frm1_Meldung->text(), hilfe);
    // Creates debug.geb. Without it the log button would report that the log does not exist yet
    // and never reach the desktop's refusal.
    DebugLog(t.m, QStringLiteral("eine Zeile"));
    Protokollliste& liste = *t.fenster.frm2->ui.frm2_list1;
    // Taken after the logged line, so this count is also the index of the row the click is about
    // to add.
    const int zeilen = liste.count();
    t.fenster.frm2->ui.frm2_cmd1->click();
    ASSERT_EQ(liste.count(), zeilen + 1);
    const QString textanzeige =
        QStringLiteral("Die Textanzeige lässt sich nicht öffnen: für diese Art von Datei "
                       "ist kein Programm eingerichtet (%1)")
            .arg(t.debugLog());
    // The two blanks are those that part the time from the text in a log line, so the notice must
    // follow the time stamp directly.
    EXPECT_TRUE(liste.text(zeilen).endsWith(QStringLiteral("  ") + textanzeige))
        << liste.text(zeilen).toStdString();
    EXPECT_TRUE(liste.text(zeilen).startsWith(DatumText(t.uhr.heute()))) << "a line as the log's lines are";
    EXPECT_EQ(t.ui().frm1_Meldung->text(), hilfe) << "the main window keeps its own notice";
    EXPECT_FALSE(t.lies(QStringLiteral("kunde/empfang/debug.geb")).contains("Textanzeige"))
        << "the notice is for the person, not for the log file";
    EXPECT_EQ(t.ui().frm1_Text20->text(), QStringLiteral("Schnittstelle wird geöffnet..."))
        << "the status line keeps its text";
}

TEST(Logbetrachter, HandsTheLogPathOverWholeEvenWithBlanks) {
    test::AufbauModul t;
    t.m.s.Debug = true;
    // The blanks, the semicolon and the tilde would be split or expanded if the path went through
    // a shell command line. The path must arrive as one unchanged argument.
    t.m.s.EmpfangsPfad = t.m.s.BasisPfad / "Kolmar Ostra/kunde/empfang; rm -rf ~/";
    // The directory has to exist before anything is logged, as a missing one is refused with a
    // message of its own.
    QDir().mkpath(qtPfad(t.m.s.EmpfangsPfad));
    t.bauen();
    DebugLog(t.m, QStringLiteral("eine Zeile"));
    t.fenster.frm2->ui.frm2_cmd1->click();
    EXPECT_EQ(t.anzeiger.editoren, std::vector<Pfad>{t.m.s.EmpfangsPfad / "debug.geb"});
    EXPECT_TRUE(t.ui().frm1_Meldung->text().isEmpty());
}

// Two causes with two reasons: the receiving directory is missing, or it is there but nothing has
// been logged yet. Both notices go to the debug window's list and leave the main window's message
// line alone.
TEST(Logbetrachter, SaysSoWhenThereIsNoLogToShow) {
    {
        test::TestModul t(false); // no kunde/empfang
        frm2_cmd1_Click(t.m);
        EXPECT_TRUE(t.anzeiger.editoren.empty());
        EXPECT_TRUE(t.ansicht.hinweise.isEmpty()) << "not in the main window";
        ASSERT_EQ(t.ansicht.logZeilen.size(), 1);
        // Only the end is compared, since a line in this list begins with date and time.
        EXPECT_TRUE(t.ansicht.logZeilen[0].endsWith(
            QStringLiteral("Die Textanzeige lässt sich nicht öffnen: das Verzeichnis empfang fehlt (%1)")
                .arg(t.m.s.EmpfangsPfad.anzeige())))
            << t.ansicht.logZeilen[0].toStdString();
    }
    {
        test::TestModul t;
        frm2_cmd1_Click(t.m);
        EXPECT_TRUE(t.anzeiger.editoren.empty());
        EXPECT_TRUE(t.ansicht.hinweise.isEmpty()) << "not in the main window";
        ASSERT_EQ(t.ansicht.logZeilen.size(), 1);
        EXPECT_TRUE(t.ansicht.logZeilen[0].endsWith(
            QStringLiteral("Die Textanzeige lässt sich nicht öffnen: das Debug-Protokoll ist noch nicht "
                           "angelegt (%1debug.geb)")
                .arg(t.m.s.EmpfangsPfad.anzeige())))
            << t.ansicht.logZeilen[0].toStdString();
    }
}

// A viewer runs as the user the module runs as, root too: it is handed only a file the module
// would read itself. A link another user planted under the log's or a help file's name, or a
// FIFO there, is refused with the file service's reason, where the button's window shows it;
// the user's (or root's) own link is followed as always.
TEST(Betrachter, GetsOnlyAFileTheModuleWouldReadItself) {
    // Holds the target of the links outside the program directory, and is deleted with its
    // contents when the test ends.
    QTemporaryDir aussen;
    const QByteArray geheim = QFile::encodeName(aussen.path()) + "/geheim";
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. The links thus point to something that exists, so a refusal cannot be put
    // down to a dangling link.
    QFile(QFile::decodeName(geheim)).open(QIODevice::WriteOnly);
    struct Fall {
        const char* name;
        const char* datei; // below the program directory
        const char* art;   // "fremd": another user's link, "eigen": the user's own link, "fifo"
    };
    const Fall faelle[] = {
        {"another user's link as the log", "kunde/empfang/debug.geb", "fremd"},
        {"a FIFO as the log", "kunde/empfang/debug.geb", "fifo"},
        {"another user's link as the help file", "kol_pk.hlp", "fremd"},
        {"a FIFO as the own help", "hilfe/ostra-empfang.html", "fifo"},
        {"the user's own link as the log", "kunde/empfang/debug.geb", "eigen"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const bool fremd = std::strcmp(f.art, "fremd") == 0;
        // Only root may give a link away. The row is passed over with a message and the others
        // still run, whereas GTEST_SKIP would leave the whole test.
        if (fremd && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << f.name << ": needs root to give a link to another user\n";
            continue;
        }
        test::TestModul t;
        t.m.s.Debug = true;
        const Pfad pfad = t.m.s.BasisPfad / f.datei;
        QDir().mkpath(QFileInfo(qtPfad(pfad)).path());
        if (std::strcmp(f.art, "fifo") == 0) {
            // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang
            // the test instead of failing it.
            ASSERT_EQ(::mkfifo(pfad.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::symlink(geheim.constData(), pfad.c_str()), 0);
            if (fremd) {
                // lchown changes the owner of the link itself, where chown would follow it and
                // change the target.
                ASSERT_EQ(::lchown(pfad.c_str(), test::fremdeKennung(4), test::fremdeKennung(4)), 0);
            }
        }
        // The file name decides which button is pressed, and further down which window has to show
        // the refusal.
        const bool log = QByteArray(f.datei).endsWith("debug.geb");
        if (log)
            frm2_cmd1_Click(t.m);
        else
            frm1_cmd2_Click(t.m);
        const bool oeffnet = std::strcmp(f.art, "eigen") == 0;
        // Adding both lists also catches a file that reaches the wrong viewer.
        EXPECT_EQ(t.anzeiger.editoren.size() + t.anzeiger.hilfen.size(), oeffnet ? 1u : 0u);
        if (oeffnet)
            continue;
        // The expected reason is asked of the file service, so the test ties the notice to that
        // source and not to a wording. The check for an empty reason keeps a blank one from
        // matching.
        const QString grund = t.m.d.dateien->leseHindernis(pfad);
        EXPECT_FALSE(grund.isEmpty());
        // arg() with two strings fills both places in one pass, so a percent sign in the reason or
        // the path is not taken for a further place.
        const QString text = QStringLiteral("lässt sich nicht öffnen: %1 (%2)").arg(grund, pfad.anzeige());
        if (log) {
            ASSERT_EQ(t.ansicht.logZeilen.size(), 1);
            EXPECT_TRUE(t.ansicht.logZeilen[0].endsWith(text)) << t.ansicht.logZeilen[0].toStdString();
        } else {
            ASSERT_EQ(t.ansicht.hinweise.size(), 1);
            EXPECT_TRUE(t.ansicht.hinweise[0].endsWith(text)) << t.ansicht.hinweise[0].toStdString();
        }
    }
}

// The build puts the module's own help beside the program, as the package does; it is
// German, well-formed, and speaks of what a person meets in the window.
TEST(Hilfe, TheModulesOwnHelpStandsBesideTheProgram) {
    QFile datei(QStringLiteral(OSTRA_BAU "/src/hilfe/ostra-empfang.html"));
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly)) << datei.fileName().toStdString();
    const QByteArray inhalt = datei.readAll();
    QXmlStreamReader leser(inhalt);
    QString sprache;
    // atEnd() also turns true on a parse error, so the loop ends on a broken page too, and
    // hasError() afterwards tells the two endings apart.
    while (!leser.atEnd()) {
        if (leser.readNext() == QXmlStreamReader::StartElement && leser.name() == QLatin1String("html"))
            sprache = leser.attributes().value(QStringLiteral("lang")).toString();
    }
    EXPECT_FALSE(leser.hasError()) << leser.errorString().toStdString() << " at line " << leser.lineNumber();
    EXPECT_EQ(sprache, QStringLiteral("de"));
    const QString text = QString::fromUtf8(inhalt);
    // The search runs over the raw source with its tags. A term broken by markup or a line wrap,
    // or an umlaut written as an entity, would not be found.
    for (const char* wort : {"Ostra Empfangsmodul", "Parameter", "Monatsdatei", "Satzlänge", "Endzeichen",
                             "ACK", "Reset", "Test", "Hinweiston", "Nur Zahlen", "03:00", "dosdevices",
                             "ostra-com", "debug.geb", "Textanzeige", " Fehler...", "dialout"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(wort))) << wort;
}

} // namespace
} // namespace ostra
