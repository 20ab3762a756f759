// The mapping of line settings onto struct termios, as pure functions. A pseudo-terminal
// forces 8 data bits without parity, so these bits can only be checked here.
#include "port/termios_abbild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace ostra {
namespace {

// A terminal as a login shell leaves it: cooked, echoing, translating, hanging up.
termios gekocht() {
    termios t{};
    t.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT | INLCR | IGNCR | ISTRIP;
    t.c_oflag = OPOST | ONLCR;
    // CS7, parity and two stop bits are set on purpose, so a mapping that resets them to a common
    // default such as 8N1 shows up in the tests.
    t.c_cflag = CS7 | CREAD | HUPCL | PARENB | CSTOPB | CRTSCTS;
    t.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    // Linux keeps the speed in bits of c_cflag, so it has to be set after the assignment above,
    // which would otherwise wipe it.
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    return t;
}

TEST(TermiosAbbild, RawLineTranslatesNothingAndKeepsTheLineSettings) {
    termios t = gekocht();
    abbild::roh(t);
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS), 0u);
    // CLOCAL is not set in gekocht(), so roh() has to add it; without it the modem control lines
    // would govern the port.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    // With VMIN and VTIME both 0 a read returns at once with whatever has arrived, even nothing.
    // gekocht() starts them at 1 and 5, so both zeros must really be written.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // Speed, size, parity and stop bits are the DCB's business, not the raw mode's.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), CS7 | PARENB | CSTOPB);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B4800});
}

TEST(TermiosAbbild, ParityBits) {
    const struct {
        DCB::Paritaet p;
        tcflag_t bits;
    } faelle[] = {
        {DCB::Paritaet::Keine, 0},
        {DCB::Paritaet::Gerade, PARENB},
        {DCB::Paritaet::Ungerade, PARENB | PARODD},
        {DCB::Paritaet::Mark, PARENB | PARODD | CMSPAR},
        {DCB::Paritaet::Space, PARENB | CMSPAR},
    };
    // Each parity is applied once over clear bits and once over all three set, so paritaet() has
    // to clear as well as set: Keine over PARENB | PARODD | CMSPAR must leave just CS8.
    for (const auto& f : faelle)
        for (const tcflag_t vorher : {tcflag_t{0}, tcflag_t{PARENB | PARODD | CMSPAR}}) {
            termios t{};
            t.c_cflag = vorher | CS8;
            abbild::paritaet(t, f.p);
            EXPECT_EQ(t.c_cflag, f.bits | CS8) << static_cast<int>(f.p) << " over " << vorher;
        }
}

TEST(TermiosAbbild, DataBitsFiveToEightOnly) {
    const struct {
        uint8_t bits;
        tcflag_t groesse;
    } faelle[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};
    for (const auto& f : faelle) {
        termios t{};
        // On Linux CS8 fills the whole CSIZE mask, so a size merely ORed in would still read as
        // CS8; datenbits() has to clear the field first. CSTOPB must survive.
        t.c_cflag = CS8 | CSTOPB;
        ASSERT_TRUE(abbild::datenbits(t, f.bits));
        EXPECT_EQ(t.c_cflag, f.groesse | CSTOPB) << int{f.bits};
    }
    // The nearest values outside 5 to 8, and both ends of uint8_t. A refusal must leave the old
    // size in place.
    for (const uint8_t falsch : {0, 4, 9, 255}) {
        termios t{};
        t.c_cflag = CS7;
        EXPECT_FALSE(abbild::datenbits(t, falsch));
        EXPECT_EQ(t.c_cflag, tcflag_t{CS7});
    }
}

// termios has one flag for stop bits and no way to express one and a half, so EinsHalb sets CSTOPB
// just as Zwei does.
TEST(TermiosAbbild, OneAndAHalfStopBitsBecomeTwo) {
    const struct {
        DCB::Stopp s;
        bool cstopb;
    } faelle[] = {{DCB::Stopp::Eins, false}, {DCB::Stopp::EinsHalb, true}, {DCB::Stopp::Zwei, true}};
    for (const auto& f : faelle)
        for (const tcflag_t vorher : {tcflag_t{0}, tcflag_t{CSTOPB}}) {
            termios t{};
            t.c_cflag = vorher;
            abbild::stoppbits(t, f.s);
            EXPECT_EQ((t.c_cflag & CSTOPB) != 0, f.cstopb);
        }
}

TEST(TermiosAbbild, XonXoffEachWayAndNeverIxany) {
    for (const bool aus : {false, true})
        for (const bool ein : {false, true}) {
            termios t{};
            // All three flags start set, so each false must clear its own: aus governs IXON, ein
            // governs IXOFF. IXANY would let any received character restart stopped output.
            t.c_iflag = IXANY | IXON | IXOFF;
            abbild::fluss(t, aus, ein);
            EXPECT_EQ((t.c_iflag & IXON) != 0, aus);
            EXPECT_EQ((t.c_iflag & IXOFF) != 0, ein);
            EXPECT_EQ(t.c_iflag & IXANY, 0u);
            // The control characters start at 0 here and are expected in all four combinations, so
            // fluss() writes them even with both directions off.
            EXPECT_EQ(t.c_cc[VSTOP], 0x13);
            EXPECT_EQ(t.c_cc[VSTART], 0x11);
        }
}

TEST(TermiosAbbild, RatesWithAndWithoutAConstant) {
    EXPECT_EQ(abbild::baudKonstante(110), speed_t{B110});
    EXPECT_EQ(abbild::baudKonstante(9600), speed_t{B9600});
    EXPECT_EQ(abbild::baudKonstante(19200), speed_t{B19200});
    EXPECT_EQ(abbild::baudKonstante(4000000), speed_t{B4000000});
    EXPECT_FALSE(abbild::baudKonstante(0)); // B0 would hang up
    EXPECT_FALSE(abbild::baudKonstante(12345));

    DCB dcb;
    dcb.BaudRate = 12345;
    termios t = gekocht();
    std::optional<uint32_t> sonder;
    ASSERT_TRUE(abbild::anwenden(t, dcb, sonder));
    // A rate without a constant still succeeds; it is handed back through sonder for the caller to
    // set by other means.
    EXPECT_EQ(sonder, 12345u);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B4800}); // left for termios2

    // t and sonder are reused, so the 12345 left from the first call must be cleared; otherwise a
    // caller would apply the stale rate over 19200.
    dcb.BaudRate = 19200;
    ASSERT_TRUE(abbild::anwenden(t, dcb, sonder));
    EXPECT_FALSE(sonder);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B19200});
    EXPECT_EQ(cfgetispeed(&t), speed_t{B19200});
}

TEST(TermiosAbbild, WholeBlockOverACookedTerminal) {
    DCB dcb;
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = DCB::Paritaet::Mark;
    dcb.StopBits = DCB::Stopp::Eins;
    dcb.fOutX = dcb.fInX = true;
    termios t = gekocht();
    std::optional<uint32_t> sonder;
    ASSERT_TRUE(abbild::anwenden(t, dcb, sonder));
    // The comparison is exact: ICRNL, IXANY and the rest of the cooked flags are gone. As roh()
    // zeroes c_iflag, the flow control bits can only survive if set after it.
    EXPECT_EQ(t.c_iflag, tcflag_t{IXON | IXOFF});
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // CBAUD is masked out because the speed shares c_cflag; it is checked separately below.
    EXPECT_EQ(t.c_cflag & ~static_cast<tcflag_t>(CBAUD),
              tcflag_t{CS8 | PARENB | PARODD | CMSPAR | CLOCAL | CREAD});
    EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
}

TEST(TermiosAbbild, BlockWithoutLineSettingsKeepsSpeedAndBitsButGetsRawAndXonXoff) {
    DCB dcb; // a rejected definition: no rate, the flow control asked for
    dcb.fOutX = true;
    dcb.fInX = true;
    termios t = gekocht();
    // 2400 differs from the 4800 of gekocht(), so the check below follows a speed set just before
    // the call.
    cfsetospeed(&t, B2400);
    cfsetispeed(&t, B2400);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CSTOPB;
    const tcflag_t zeichen = t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB);
    // Starts filled to show that a block without a rate empties it too, rather than leaving it
    // untouched.
    std::optional<uint32_t> sonder = 1;
    ASSERT_TRUE(abbild::anwenden(t, dcb, sonder));
    EXPECT_FALSE(sonder);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B2400});
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), zeichen);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), tcflag_t{IXON | IXOFF});
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{0}) << "raw";
    EXPECT_EQ(t.c_oflag & OPOST, tcflag_t{0});
}

TEST(TermiosAbbild, BlockThatCannotBeAppliedChangesNothing) {
    // The rate is valid in both pairs and just the size is out of range, so a speed or raw mode
    // written before the size is refused would show.
    for (const auto& [baud, daten] : {std::pair<uint32_t, uint8_t>{9600, 4}, {9600, 9}}) {
        DCB dcb;
        dcb.BaudRate = baud;
        dcb.ByteSize = daten;
        const termios vorher = gekocht();
        termios t = vorher;
        std::optional<uint32_t> sonder;
        EXPECT_FALSE(abbild::anwenden(t, dcb, sonder));
        // Comparing the bytes of the whole struct covers the control characters and speeds as well
        // as the flags.
        EXPECT_EQ(std::memcmp(&t, &vorher, sizeof t), 0) << baud << " " << int{daten};
    }
}

} // namespace
} // namespace ostra
