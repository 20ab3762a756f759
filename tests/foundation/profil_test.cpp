/*
 * Checks reading and writing one key of an INI-style profile held as raw bytes in a QByteArray; no
 * file on disk is touched. Tables of cases drive profilLesen and profilSchreiben, and written text
 * is read back under the same names, so the two must agree on sections, keys, blanks and quotes.
 * std::nullopt stands for a file that does not exist. Further tests rewrite keys in a lifelike
 * file, feed in pseudo-random bytes from muell, and time both functions on megabytes of input.
 */
#include "foundation/druck.h"
#include "foundation/profil.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace ostra {
namespace {

// Takes the length from the terminating NUL, so it suits only texts without a NUL inside; the case
// with a NUL in its value passes QByteArray an explicit length instead.
QByteArray B(const char* s) {
    return QByteArray(s);
}

struct LeseFall {
    const char* was;
    // nullopt and an empty array are separate inputs, no file and a file of zero bytes; the cases
    // for both expect the default back.
    std::optional<QByteArray> inhalt;
    QByteArray sektion;
    QByteArray schluessel;
    // The default is not handed back raw: trailing blanks go and it is cut to 254 bytes, but
    // leading blanks stay.
    QByteArray vorgabe;
    QByteArray erwartet;
};

TEST(ProfilLesen, FollowsTheWindowsProfileRules) {
    // Longer than the 254 bytes a result may have, so the long value and the long default both
    // come back as lang.left(254).
    const QByteArray lang(300, 'w');
    // Blanks around a value go first, then one matching pair of quotes: blanks inside the quotes
    // survive, and a doubled pair loses only its outer one. The first section of a matching name
    // decides alone, so a key that stands only in a later duplicate gives the default. A UTF-8
    // mark in front of a header keeps that line from being a header; a later [A] then counts as
    // the first, which is why that case reads 2 and not 1.
    const LeseFall faelle[] = {
        {"plain", B("[ANZEIGE]\r\nStartX=5\r\n"), "ANZEIGE", "StartX", "10", "5"},
        {"names ignore case", B("[anzeige]\r\nSTARTX=5\r\n"), "ANZEIGE", "StartX", "10", "5"},
        {"Windows-1252 letters ignore case", B("[\xC4nderung]\r\nSchl\xDCssel=1\r\n"), "\xE4nderung",
         "schl\xFCssel", "0", "1"},
        {"blanks around names, = and value", B("  [ ANZEIGE ]\t\r\n \t StartX \t=  5 0 \t\r\n"), "ANZEIGE",
         "StartX", "10", "5 0"},
        {"blanks around the asked names", B("[A]\r\nk=1\r\n"), " A ", "\tk ", "0", "1"},
        {"double quotes", B("[A]\r\nk = \"  a b  \" \r\n"), "A", "k", "", "  a b  "},
        {"single quotes", B("[A]\r\nk='x'\r\n"), "A", "k", "", "x"},
        {"quotes that do not match", B("[A]\r\nk=\"x'\r\n"), "A", "k", "", "\"x'"},
        {"only one pair of quotes", B("[A]\r\nk=\"\"x\"\"\r\n"), "A", "k", "", "\"x\""},
        {"a lone quote", B("[A]\r\nk=\"\r\n"), "A", "k", "", "\""},
        {"= inside the value", B("[A]\r\nk=a=b\r\n"), "A", "k", "", "a=b"},
        {"no comment behind a value", B("[A]\r\nk=1 ; x\r\n"), "A", "k", "", "1 ; x"},
        {"text behind the header's ]", B("[A] ; Anzeige\r\nk=1\r\n"), "A", "k", "", "1"},
        {"first matching key", B("[A]\r\nk=1\r\nK=2\r\n"), "A", "k", "", "1"},
        {"first matching section", B("[A]\r\nk=1\r\n[a]\r\nk=2\r\n"), "A", "k", "", "1"},
        {"a later duplicate section is not searched", B("[A]\r\nx=1\r\n[A]\r\nk=2\r\n"), "A", "k", "d", "d"},
        {"a section ends at the next header", B("[A]\r\n[B]\r\nk=1\r\n"), "A", "k", "d", "d"},
        {"a line without = is no key", B("[A]\r\nk\r\nk=2\r\n"), "A", "k", "d", "2"},
        {"comment", B("[A]\r\n;k=1\r\n"), "A", ";k", "d", "d"},
        {"comment behind blanks", B("[A]\r\n  ;k=1\r\n"), "A", ";k", "d", "d"},
        {"LF alone ends a line", B("[A]\nk=1\nj=2"), "A", "j", "", "2"},
        {"CR alone ends a line", B("[A]\rk=1\rj=2\r"), "A", "k", "", "1"},
        {"mixed breaks and blank lines", B("[A]\n\r\r\n\n\rk=1"), "A", "k", "", "1"},
        {"keys above the first header", B("k=1\r\n[A]\r\n"), "A", "k", "d", "d"},
        {"keys above the first header, empty section", B("k=1\r\n[A]\r\n"), "", "k", "d", "d"},
        {"UTF-8 mark hides the header behind it", B("\xEF\xBB\xBF[A]\r\nk=1\r\n"), "A", "k", "d", "d"},
        {"UTF-8 mark, later header found", B("\xEF\xBB\xBF[A]\r\nk=1\r\n[A]\r\nk=2\r\n"), "A", "k", "d", "2"},
        {"empty value is not the default", B("[A]\r\nk=\r\n"), "A", "k", "d", ""},
        {"blank value is empty", B("[A]\r\nk=  \t\r\n"), "A", "k", "d", ""},
        {"value of 300 bytes", B("[A]\r\nk=") + lang + "\r\n", "A", "k", "", lang.left(254)},
        {"bytes above 127 unchanged", B("[A]\r\nk=\xE4\x80\xFF\r\n"), "A", "k", "", "\xE4\x80\xFF"},
        {"value ends at a NUL", QByteArray("[A]\r\nk=ab\0cd\r\n", 15), "A", "k", "", "ab"},
        {"missing key", B("[A]\r\nj=1\r\n"), "A", "k", "d", "d"},
        {"missing section", B("[A]\r\nk=1\r\n"), "B", "k", "d", "d"},
        {"empty file", B(""), "A", "k", "d", "d"},
        {"no file", std::nullopt, "A", "k", "d", "d"},
        {"default loses trailing blanks only", std::nullopt, "A", "k", "  d \t ", "  d"},
        {"default of 300 bytes", std::nullopt, "A", "k", lang, lang.left(254)},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(profilLesen(f.inhalt, f.sektion, f.schluessel, f.vorgabe), f.erwartet) << f.was;
}

struct SchreibFall {
    const char* was;
    std::optional<QByteArray> alt;
    QByteArray sektion;
    QByteArray schluessel;
    // Differs from liestZurueck where the value cannot be stored as given: a CR LF inside it would
    // end the line, so two blanks take its place and are what a read finds.
    QByteArray wert;
    QByteArray erwartet;
    QByteArray liestZurueck; // what a read of the key gives afterwards
};

// An existing key loses only its value bytes. A new key goes behind the section's last entry,
// before the blank lines and comments that follow it, or right behind the header if there is no
// entry. A new section goes to the end of the text. Old line breaks stay as they are while added
// lines end in CR LF, even in a file of LF or CR lines; a last line without a break is given CR LF
// first.
TEST(ProfilSchreiben, ChangesOnlyWhatItMustAndReadsBack) {
    // A value with blanks at its ends, or already in quotes, is wrapped in double quotes, because
    // the reader trims blanks and strips one pair: 'q' is stored as "'q'" and read as 'q' again.
    const SchreibFall faelle[] = {
        {"no file", std::nullopt, "OPTIONEN", "Endzeichen", "3", "[OPTIONEN]\r\nEndzeichen=3\r\n", "3"},
        {"empty file", B(""), "A", "k", "v", "[A]\r\nk=v\r\n", "v"},
        {"value replaced in place", B("[optionen]\n  ENDZEICHEN =  13  \n"), "OPTIONEN", "Endzeichen", "3",
         "[optionen]\n  ENDZEICHEN =  3  \n", "3"},
        {"quoted old value replaced whole", B("[A]\r\nk=\"alt\"\r\n"), "A", "k", "neu", "[A]\r\nk=neu\r\n",
         "neu"},
        {"old empty value behind blanks", B("[A]\r\nk=  \r\nj=1\r\n"), "A", "k", "v",
         "[A]\r\nk=  v\r\nj=1\r\n", "v"},
        {"empty value keeps the key", B("[A]\r\nk=alt\r\n"), "A", "k", "", "[A]\r\nk=\r\n", ""},
        {"new key after the last entry", B("[A]\r\nx=1\r\n\r\n; B\r\n[B]\r\ny=2\r\n"), "A", "k", "v",
         "[A]\r\nx=1\r\nk=v\r\n\r\n; B\r\n[B]\r\ny=2\r\n", "v"},
        {"new key in a section without keys", B("[A]\r\n\r\n[B]\r\n"), "A", "k", "v",
         "[A]\r\nk=v\r\n\r\n[B]\r\n", "v"},
        {"new key behind a last line without break", B("[A]\r\nx=1"), "A", "k", "v", "[A]\r\nx=1\r\nk=v\r\n",
         "v"},
        {"new key behind a header without break", B("[A]"), "A", "k", "v", "[A]\r\nk=v\r\n", "v"},
        {"new key behind a CR-only line", B("[A]\rx=1\r[B]\r"), "A", "k", "v", "[A]\rx=1\rk=v\r\n[B]\r", "v"},
        {"a comment is no entry", B("[A]\r\n;k=1\r\n"), "A", "k", "2", "[A]\r\nk=2\r\n;k=1\r\n", "2"},
        {"new section at the end", B("[A]\r\nx=1\r\n"), "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n", "v"},
        {"new section, no final break", B("[A]\r\nx=1"), "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n", "v"},
        {"new section behind a CR-only line", B("[A]\rx=1\r"), "B", "k", "v", "[A]\rx=1\r[B]\r\nk=v\r\n",
         "v"},
        {"new section behind LF lines", B("[A]\nx=1\n"), "B", "k", "v", "[A]\nx=1\n[B]\r\nk=v\r\n", "v"},
        {"keys above the first header stay", B("k=1\r\n[A]\r\n"), "A", "k", "2", "k=1\r\n[A]\r\nk=2\r\n",
         "2"},
        {"duplicate sections: the first is written", B("[A]\r\nk=1\r\n[A]\r\nk=2\r\n"), "a", "K", "9",
         "[A]\r\nk=9\r\n[A]\r\nk=2\r\n", "9"},
        {"duplicate sections: new key into the first", B("[A]\r\nx=1\r\n[A]\r\ny=2\r\n"), "A", "k", "v",
         "[A]\r\nx=1\r\nk=v\r\n[A]\r\ny=2\r\n", "v"},
        {"UTF-8 mark: the hidden section is not used", B("\xEF\xBB\xBF[A]\r\nk=1\r\n"), "A", "k", "2",
         "\xEF\xBB\xBF[A]\r\nk=1\r\n[A]\r\nk=2\r\n", "2"},
        {"names are written without their blanks", std::nullopt, " A ", " k ", "v", "[A]\r\nk=v\r\n", "v"},
        {"bytes above 127 unchanged", std::nullopt, "A", "k", "\xE4\x80", "[A]\r\nk=\xE4\x80\r\n",
         "\xE4\x80"},
        {"blanks at the ends are kept by quotes", std::nullopt, "A", "k", " x ", "[A]\r\nk=\" x \"\r\n",
         " x "},
        {"a quoted value keeps its quotes", std::nullopt, "A", "k", "'q'", "[A]\r\nk=\"'q'\"\r\n", "'q'"},
        {"line breaks in a value become blanks", std::nullopt, "A", "k", "a\r\nb", "[A]\r\nk=a  b\r\n",
         "a  b"},
    };
    for (const auto& f : faelle) {
        const QByteArray neu = profilSchreiben(f.alt, f.sektion, f.schluessel, f.wert);
        EXPECT_EQ(neu, f.erwartet) << f.was;
        // The default is a text no case expects, so a key the reader fails to find cannot pass for
        // a value read back.
        EXPECT_EQ(profilLesen(neu, f.sektion, f.schluessel, "<vorgabe>"), f.liestZurueck) << f.was;
    }
}

// A file as customers keep them: comments, blank lines, LF and CR LF mixed, tabs, unknown
// sections and keys, odd spelling. Rewriting one key must change its value bytes and nothing
// else.
TEST(ProfilSchreiben, LeavesEveryOtherByteOfARealFileAsItWas) {
    const QByteArray datei = B("; Einstellungen des Empfangsmoduls\r\n"
                               "\r\n"
                               "[Anzeige]\r\n"
                               "startx = 120\r\n"
                               "\tStartY\t=\t340\t\r\n"
                               "Farbe=blau ; unbekannt\n"
                               "\n"
                               "[Fremd]\r\n"
                               "Endzeichen=99\r\n"
                               "[OPTIONEN]\r\n"
                               ";Endzeichen=1\r\n"
                               "Endzeichen='13'\r\n"
                               "Ger\xE4t=\xC4\x80\r\n"
                               "\r\n");
    // alt and neu hold the whole line before and after, so the spelling of the key and the blanks
    // around = and the value are compared too.
    struct Aenderung {
        QByteArray sektion, schluessel, wert, alt, neu;
    };
    // The tabs around StartY's = and behind its value must survive. The quotes around 13 belong to
    // the old value and go with it. Endzeichen also stands in [Fremd] and in a comment, and
    // neither may be taken for the key in [OPTIONEN].
    const Aenderung aenderungen[] = {
        {"ANZEIGE", "StartX", "7", "startx = 120", "startx = 7"},
        {"ANZEIGE", "StartY", "-15", "\tStartY\t=\t340\t", "\tStartY\t=\t-15\t"},
        {"OPTIONEN", "Endzeichen", "3", "Endzeichen='13'", "Endzeichen=3"},
    };
    for (const auto& a : aenderungen) {
        QByteArray erwartet = datei;
        // QByteArray::replace changes each occurrence, so the expected text is right only if the
        // old line stands in the file exactly once.
        ASSERT_EQ(erwartet.count(a.alt), 1);
        erwartet.replace(a.alt, a.neu);
        const QByteArray neu = profilSchreiben(datei, a.sektion, a.schluessel, a.wert);
        EXPECT_EQ(neu, erwartet) << a.schluessel.constData();
        EXPECT_EQ(profilLesen(neu, a.sektion, a.schluessel, ""), a.wert);
        // The key of the same name in the other section must keep its value, also after Endzeichen
        // in [OPTIONEN] was rewritten.
        EXPECT_EQ(profilLesen(neu, "Fremd", "Endzeichen", ""), "99");
        // The key is asked with a capital umlaut (C4) where the file has the small one (E4), so
        // this needs the Windows-1252 case rule. The value's two bytes must come back without any
        // conversion.
        EXPECT_EQ(profilLesen(neu, "Optionen", "Ger\xC4t", ""), "\xC4\x80");
    }
}

// Deterministic bytes with many of the characters the parser cares about.
QByteArray muell(uint32_t saat, qsizetype laenge) {
    // A char array without a terminator, so sizeof is the number of entries; the NUL in the middle
    // is one of them.
    static const char wichtig[] = {'[', ']', '=', ';', '\r', '\n', '\0', ' ', '\t', '"', 'A', 'k'};
    QByteArray b(laenge, Qt::Uninitialized);
    for (qsizetype i = 0; i < laenge; ++i) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so a seed gives the
        // same bytes on every platform.
        saat = saat * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very few steps (the lowest just
        // alternates), so the bottom eight are dropped.
        const uint32_t r = saat >> 8;
        // The lowest bit of r chooses between the table and a raw byte, so about half the bytes
        // are ones the parser treats specially. r has 24 bits left, which makes r >> 16 a full
        // byte from 0 to 255.
        b[i] = (r & 1) ? wichtig[(r >> 1) % sizeof wichtig] : static_cast<char>(r >> 16);
    }
    return b;
}

// Forty fixed seeds of 4000 bytes each make a failure repeatable from the seed in its message. A
// read alone only has to return; a write must also be found again by the next read.
TEST(Profil, BinaryFilesNeitherCrashNorLoseAWrite) {
    for (uint32_t saat = 1; saat <= 40; ++saat) {
        const QByteArray alt = muell(saat, 4000);
        (void)profilLesen(alt, "A", "k", "d");
        const QByteArray neu = profilSchreiben(alt, "A", "k", "wert");
        EXPECT_EQ(profilLesen(neu, "A", "k", "d"), "wert") << "seed " << saat;
        // The rest stays: the new file is the old one with one stretch replaced or inserted.
        qsizetype vorn = 0;
        // Length of the common start of the old and the new text.
        while (vorn < alt.size() && vorn < neu.size() && alt[vorn] == neu[vorn])
            ++vorn;
        qsizetype hinten = 0;
        // Length of the common end, kept from running into the common start. With old aa and new
        // aaa the start takes 2, the old text has nothing left, and the one added byte remains as
        // the difference.
        while (hinten < alt.size() - vorn && hinten < neu.size() - vorn &&
               alt[alt.size() - 1 - hinten] == neu[neu.size() - 1 - hinten])
            ++hinten;
        // The longest addition is a break, [A], a break, k=wert and a break: 2 + 3 + 2 + 6 + 2 =
        // 15 bytes, which fits in 20. Only the new side is bounded, since the value replaced may
        // have had any length.
        EXPECT_LE(neu.size() - vorn - hinten, 20) << "seed " << saat;
    }
}

TEST(Profil, HugeLinesAndManySectionsTakeLinearTime) {
    // Runs from here to the end of the test, so building the inputs counts towards the limit as
    // well.
    QElapsedTimer uhr;
    uhr.start();

    const QByteArray riesig = B("[A]\r\nk=") + QByteArray(8 << 20, 'x'); // 8 MB, no final break
    EXPECT_EQ(profilLesen(riesig, "A", "k", ""), QByteArray(254, 'x'));
    // The section's last line has no break, so CR LF has to be added before the new key.
    EXPECT_EQ(profilSchreiben(riesig, "A", "j", "1"), riesig + "\r\nj=1\r\n");

    QByteArray viele;
    // 200000 sections of the same name, 10 bytes each, make 2 MB of headers and keys.
    for (int i = 0; i < 200000; ++i)
        viele += "[A]\r\nx=1\r\n";
    EXPECT_EQ(profilLesen(viele, "A", "k", "d"), "d");
    // No section B exists, so the search has to pass all the headers before it can give the
    // default; the write below must do the same before it appends.
    EXPECT_EQ(profilLesen(viele, "B", "k", "d"), "d");
    const QByteArray neu = profilSchreiben(viele, "B", "k", "v");
    EXPECT_EQ(neu, viele + "[B]\r\nk=v\r\n");

    // Far below anything quadratic on these sizes, and far above a linear pass.
    EXPECT_LT(uhr.elapsed(), 10000);
}

} // namespace
} // namespace ostra
