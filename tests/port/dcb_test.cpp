/*
 * Parses mode strings with BuildCommDCBA and compares the resulting block with an expected one as
 * a whole, so a field that nobody looked at also counts. Accepted strings come with the values
 * they must give; rejected ones must return false and leave the block untouched. No device is
 * needed, since only text goes in and a DCB comes out.
 */
#include "port/port.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

using P = DCB::Paritaet;
using S = DCB::Stopp;

struct Gut {
    const char* text;
    uint32_t baud;
    P paritaet;
    uint8_t daten;
    S stopp;
};

TEST(BuildCommDCBA, ReadsTheModeCommandForm) {
    const Gut faelle[] = {
        {"9600,n,8,1", 9600, P::Keine, 8, S::Eins},
        {"19200,E,7,2", 19200, P::Gerade, 7, S::Zwei},
        {"115200,o,8,1.5", 115200, P::Ungerade, 8, S::EinsHalb},
        {"1200,M,5,1", 1200, P::Mark, 5, S::Eins},
        {"2400,s,6,2", 2400, P::Space, 6, S::Zwei},
        {"12345,N,8,1", 12345, P::Keine, 8, S::Eins}, // any rate; the device decides
        {"09600,n,8,1", 9600, P::Keine, 8, S::Eins},
        // The short forms of the MODE command.
        {"11,n,8,1", 110, P::Keine, 8, S::Eins},
        {"30,n,8,1", 300, P::Keine, 8, S::Eins},
        {"60,n,8,1", 600, P::Keine, 8, S::Eins},
        {"12,n,8,1", 1200, P::Keine, 8, S::Eins},
        {"24,n,8,1", 2400, P::Keine, 8, S::Eins},
        {"48,n,8,1", 4800, P::Keine, 8, S::Eins},
        {"96,n,8,1", 9600, P::Keine, 8, S::Eins},
        {"19,n,8,1", 19200, P::Keine, 8, S::Eins},
        {"110,n,8,1", 110, P::Keine, 8, S::Eins},
        {"4294967295,n,8,1", 4294967295u, P::Keine, 8, S::Eins},
        // Blanks around the commas and the whole.
        {" 9600 , e , 7 , 1 ", 9600, P::Gerade, 7, S::Eins},
        {"9600,  o,8  ,2", 9600, P::Ungerade, 8, S::Zwei},
    };
    for (const auto& f : faelle) {
        DCB dcb;
        // Switched on beforehand so that a successful parse has to clear them: erwartet below
        // never sets them, and the comparison would fail if they stayed on.
        dcb.fOutX = dcb.fInX = true;
        ASSERT_TRUE(BuildCommDCBA(QString::fromUtf8(f.text), dcb)) << f.text;
        DCB erwartet;
        erwartet.BaudRate = f.baud;
        erwartet.Parity = f.paritaet;
        erwartet.ByteSize = f.daten;
        erwartet.StopBits = f.stopp;
        EXPECT_EQ(dcb, erwartet) << f.text; // flow control off, as the caller expects
    }
}

TEST(BuildCommDCBA, RejectsAnythingElseAndLeavesTheBlockAsItWas) {
    const char* faelle[] = {
        "",
        "9600",
        "9600,n",
        "9600,n,8", // no field is filled in by default
        "9600,n,8,",
        ",n,8,1",
        "9600,n,8,1,",
        "9600,n,8,1,x",
        "0,n,8,1",
        "4294967296,n,8,1",
        "99999999999999999999,n,8,1",
        "-9600,n,8,1",
        "+9600,n,8,1",
        "96 00,n,8,1",
        "9600.0,n,8,1",
        "９６００,n,8,1", // full-width digits
        "9600,x,8,1",
        "9600,no,8,1",
        "9600,,8,1",
        "9600,n,4,1",
        "9600,n,9,1",
        "9600,n,08,1",
        "9600,n,8,0",
        "9600,n,8,3",
        "9600,n,8,1.0",
        "9600,n,8,1.50",
        "9600,n,8,2.0",
        "9600,n,8,1,5",
        "9600;n;8;1",
        "\t9600,n,8,1",
        "baud=9600 parity=n data=8 stop=1",
        "../x",
        "|1|9600|n,8,1|",
    };
    // Set to values other than the 9600, n, 8 and 1 that most rows contain, so a partial write
    // shows. "9600,n,8,3" goes wrong only in its last field: a parser storing as it reads would
    // have replaced 4800, Gerade and 7 by then.
    DCB vorher;
    vorher.BaudRate = 4800;
    vorher.Parity = P::Gerade;
    vorher.ByteSize = 7;
    vorher.StopBits = S::Zwei;
    vorher.fOutX = true;
    for (const char* text : faelle) {
        DCB dcb = vorher;
        EXPECT_FALSE(BuildCommDCBA(QString::fromUtf8(text), dcb)) << text;
        EXPECT_EQ(dcb, vorher) << text;
    }
}

// Both texts end in something well-formed, so neither may pass because its tail fits. The block is
// compared once, after both calls.
TEST(BuildCommDCBA, RejectsAHugeText) {
    DCB dcb;
    EXPECT_FALSE(BuildCommDCBA(QString(300, u',') + QStringLiteral("9600,n,8,1"), dcb));
    EXPECT_FALSE(BuildCommDCBA(QString(100000, u'9') + QStringLiteral(",n,8,1"), dcb));
    EXPECT_EQ(dcb, DCB{});
}

} // namespace
} // namespace ostra
