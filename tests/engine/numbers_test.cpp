/*
 * Pins down the number helpers at their edges: reading a number from the front of a text, rounding
 * and narrowing to small integers, and writing a number with a sign column.
 */
#include "engine/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

TEST(ReadNumber, TakesTheLongestLeadingDecimalNumber) {
    // An exponent counts when digits follow it: "3e2x" gives 300, but "3e" falls back to 3.
    // Leading blanks are skipped, yet a blank after the sign ends the attempt, so "- 1" gives 0.
    struct Case {
        const char* text;
        double value;
    } const cases[] = {
        {"20", 20},    {"  4", 4},     {" 7abc", 7}, {"50 Добър", 50}, {"-2.5", -2.5}, {"abc", 0},
        {"", 0},       {".5", 0.5},    {"1.", 1},    {"3e2x", 300},    {"3e", 3},       {"+8", 8},
        {"- 1", 0},    {"12.5.3", 12.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ReadNumber(QString::fromUtf8(c.text)), c.value) << "text \"" << c.text << '"';
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(2.6), 3);
    EXPECT_EQ(ToByte(80.0), 80);
    // Values out of range stop at the nearest limit instead of wrapping.
    EXPECT_EQ(ToByte(-3.0), 0);
    EXPECT_EQ(ToByte(300.0), 255);
    EXPECT_EQ(ToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ToInt16(1e9), 32767);
    EXPECT_EQ(ToInt16(-1e9), -32768);
    EXPECT_EQ(ToInt16(std::numeric_limits<double>::infinity()), 32767);
}

TEST(NumberText, LeavesABlankForTheSign) {
    EXPECT_EQ(NumberText(7), QStringLiteral(" 7"));
    EXPECT_EQ(NumberText(0), QStringLiteral(" 0"));
    EXPECT_EQ(NumberText(-1), QStringLiteral("-1"));
    EXPECT_EQ(NumberText(123), QStringLiteral(" 123"));
}

}  // namespace
}  // namespace kv
