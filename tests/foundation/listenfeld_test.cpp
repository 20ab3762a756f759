/*
 * Checks how ListenFeld cuts a numbered field out of a text divided by vertical bars. Field n is
 * what stands between the nth bar and the next; a number without a field gives empty text.
 */
#include "support/testmodul.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

struct FeldFall {
    double nummer;
    const char* liste;
    const char* erwartet;
};

TEST(ListenFeld, ReturnsTheTextBetweenTheNthAndTheNextDelimiter) {
    // Text before the first bar belongs to no field, so field 1 of vorn|a|b| is a. A fractional
    // number is not rounded: 1.5 finds nothing.
    const FeldFall faelle[] = {
        {1, "|1|9600|n,8,1|", "1"},
        {2, "|1|9600|n,8,1|", "9600"},
        {3, "|1|9600|n,8,1|", "n,8,1"},
        {4, "|1|9600|n,8,1|", ""},
        {9, "|1|9600|n,8,1|", ""},
        {1, "|||", ""},
        {2, "|||", ""},
        {1, "|INI_ReadWrite|2|", "INI_ReadWrite"},
        {2, "|INI_ReadWrite|2|", "2"},
        {1, "vorn|a|b|", "a"},
        {1, "||b|", ""},
        {2, "||b|", "b"},
        {1, "", ""},
        {1, "ohne Trenner", ""},
        {0, "|a|b|", ""},
        {-1, "|a|b|", ""},
        {1.5, "|a|b|", ""},
        {3, "|1|9600|n,8,1", "n,8,1"}, // an unclosed last field runs to the end
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ListenFeld(f.nummer, QString::fromUtf8(f.liste)), QString::fromUtf8(f.erwartet))
            << "field " << f.nummer << " of " << f.liste;
}

TEST(ListenFeld, CountsDelimitersInEightBitsSoNumbersFrom256NeverMatch) {
    QString liste = QStringLiteral("|");
    for (int i = 1; i <= 300; ++i)
        liste += QString::number(i) + QStringLiteral("|");
    // The list really has 300 fields, but a count of eight bits goes from 255 back to 0 and so
    // never equals 256 or more.
    EXPECT_EQ(ListenFeld(255, liste), QStringLiteral("255"));
    EXPECT_EQ(ListenFeld(256, liste), QString());
    EXPECT_EQ(ListenFeld(300, liste), QString());
    EXPECT_EQ(ListenFeld(1000, liste), QString());
}

} // namespace
} // namespace ostra
