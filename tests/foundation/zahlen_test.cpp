/*
 * Checks the conversions between texts, doubles, ints and flags against tables of inputs and exact
 * results. Zahlenwert reads the number at the start of a text; GanzeZahl rounds a double to an
 * int, and GanzeZahlAus does both in a row. Flagge and Wahrheitstext cover truth values, Zahltext
 * the way back from number to text.
 */
#include "foundation/druck.h"
#include "foundation/zahlen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostra {
namespace {

TEST(Zahlenwert, ReadsBlanksSignDigitsAndPointAndStopsAtAnythingElse) {
    struct Fall {
        const char* text;
        double wert;
    };
    // Reading stops at the first character that does not fit, and with no digit before it the
    // result is 0. So 1e3 gives 1, 0x1F gives 0, a comma is no decimal point, and a blank behind
    // the sign already ends the number.
    const Fall faelle[] = {
        {"12", 12},     {"  12", 12}, {"\t7", 7},    {"12-20", 12}, {"-5", -5},     {"+5", 5},
        {"10.6", 10.6}, {".5", 0.5},  {"-.5", -0.5}, {"5.", 5},     {"1.2.3", 1.2}, {"3 4", 3},
        {"- 5", 0},     {"", 0},      {"abc", 0},    {"x12", 0},    {"-", 0},       {".", 0},
        {"1e3", 1},     {"0x1F", 0},  {"007", 7},    {"1,5", 1},    {"--5", 0},     {"12abc", 12},
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(Zahlenwert(QString::fromUtf8(f.text)), f.wert) << '"' << f.text << '"';
    // 400 nines exceed the largest double (about 1.8e308); the result is infinity, not an error or
    // 0.
    EXPECT_TRUE(std::isinf(Zahlenwert(QString(400, u'9'))));
}

TEST(GanzeZahl, RoundsHalfToEvenAndHoldsTheRange) {
    struct Fall {
        double wert;
        int ganz;
    };
    // Held as doubles, which represent each 32-bit int exactly, so max + 10 and min - 10 below do
    // not overflow.
    const double max = std::numeric_limits<int>::max();
    const double min = std::numeric_limits<int>::min();
    // A tie goes to the even neighbour: 10.5 gives 10, 11.5 gives 12. Values outside the range,
    // infinities included, stop at its ends, and NaN gives 0.
    const Fall faelle[] = {
        {10.6, 11},
        {10.5, 10},
        {11.5, 12},
        {10.4, 10},
        {-10.5, -10},
        {-11.5, -12},
        {-0.5, 0},
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {max, std::numeric_limits<int>::max()},
        {max + 10, std::numeric_limits<int>::max()},
        {min - 10, std::numeric_limits<int>::min()},
        {min, std::numeric_limits<int>::min()},
        {HUGE_VAL, std::numeric_limits<int>::max()},
        {-HUGE_VAL, std::numeric_limits<int>::min()},
        {std::nan(""), 0},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(GanzeZahl(f.wert), f.ganz) << f.wert;
    EXPECT_EQ(GanzeZahlAus(QStringLiteral("10.5")), 10);
    EXPECT_EQ(GanzeZahlAus(QStringLiteral(" 11.5 Twips")), 12);
    EXPECT_EQ(Modus(1.5), 2);
    EXPECT_EQ(Modus(2.5), 2);
}

TEST(Flagge, IsTrueForEveryNumberButZero) {
    struct Fall {
        const char* text;
        bool wahr;
    };
    // 0.5 is true although it would round to 0, so the number is tested unrounded; a text without
    // a number reads as 0 and is false.
    const Fall faelle[] = {{"1", true},  {"-1", true}, {"2", true},   {"0.5", true}, {" -1", true},
                           {"0", false}, {"", false},  {"ja", false}, {"-0", false}, {"0.0", false}};
    for (const auto& f : faelle)
        EXPECT_EQ(Flagge(QString::fromUtf8(f.text)), f.wahr) << '"' << f.text << '"';
}

TEST(Zahltext, WritesDecimalWithoutBlanksOrLeadingZeros) {
    EXPECT_EQ(Zahltext(1), QStringLiteral("1"));
    EXPECT_EQ(Zahltext(-5), QStringLiteral("-5"));
    EXPECT_EQ(Zahltext(0), QStringLiteral("0"));
    EXPECT_EQ(Zahltext(-0.0), QStringLiteral("0"));
    EXPECT_EQ(Zahltext(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(Zahltext(1.25), QStringLiteral("1.25"));
    // One above the largest int, so the text cannot have gone through an int.
    EXPECT_EQ(Zahltext(2147483648.0), QStringLiteral("2147483648"));
    // Flagge reads both texts back to the same truth value.
    EXPECT_EQ(Wahrheitstext(true), QStringLiteral("-1"));
    EXPECT_EQ(Wahrheitstext(false), QStringLiteral("0"));
}

} // namespace
} // namespace ostra
