/*
 * Checks the conversion between Qt's UTF-16 strings and Windows-1251 bytes in both directions.
 * Encoding is compared with fixed bytes, first for characters the code page has, then for ones it
 * lacks. Decoding is checked mostly by encoding its result again, so that test relies on
 * encodeCp1251, which the tables before it pin down.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

namespace {

using kv::platform::decodeCp1251;
using kv::platform::encodeCp1251;

struct EncodeCase {
    const char16_t* text;
    QByteArray bytes;
};

TEST(Cp1251, EncodesByTheCodePageTable) {
    // Expected bytes taken from the Windows-1251 code chart.
    const EncodeCase cases[] = {
        {u"Кварелон", QByteArray("\xCA\xE2\xE0\xF0\xE5\xEB\xEE\xED")},
        {u"АЯая", QByteArray("\xC0\xDF\xE0\xFF")},
        {u"Ёё№€", QByteArray("\xA8\xB8\xB9\x88")},
        {u"Ђџ„–—«»", QByteArray("\x80\x9F\x84\x96\x97\xAB\xBB")},
        {u"Ґґ Ії", QByteArray("\xA5\xB4\x20\xB2\xBF")},
        {u"Слаб (2.00), 40%", QByteArray("\xD1\xEB\xE0\xE1 (2.00), 40%")},
        {u"", QByteArray()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeCp1251(QString::fromUtf16(c.text)), c.bytes)
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(Cp1251, CharactersTheCodePageLacksBecomeOneQuestionMarkEach) {
    const EncodeCase cases[] = {
        {u"a中b", QByteArray("a?b")},       {u"é", QByteArray("?")},  // Latin-1, but not in 1251
        {u"\U0001F600x", QByteArray("?x")},                           // surrogate pair: one character
        {u"\u0098", QByteArray("?")},                                 // the undefined byte is never produced
        {u"ω€", QByteArray("?\x88")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeCp1251(QString::fromUtf16(c.text)), c.bytes)
            << QString::fromUtf16(c.text).toStdString();
    }
    // The z keeps the two surrogate halves apart, so they form no pair and each counts as a
    // character of its own.
    const QChar lone[] = {QChar(0xD800), QChar(u'z'), QChar(0xDC00)};
    EXPECT_EQ(encodeCp1251(QString(lone, 3)), QByteArray("?z?"));
}

TEST(Cp1251, DecodeIsTheInverseOfEncodeForEveryDefinedByte) {
    for (int b = 0; b < 256; ++b) {
        // The constructor with a count makes a one-byte array even for b = 0, where a C string
        // would be empty.
        const QByteArray byte(1, static_cast<char>(b));
        const QString decoded = decodeCp1251(byte);
        ASSERT_EQ(decoded.size(), 1);
        // 0x98 is the one byte without a character in the code page, so it decodes to U+FFFD and
        // has no round trip to check.
        if (b == 0x98) {
            EXPECT_EQ(decoded.at(0), QChar(0xFFFD));
            continue;
        }
        EXPECT_NE(decoded.at(0), QChar(0xFFFD)) << b;
        EXPECT_EQ(encodeCp1251(decoded), byte) << b;
    }
    EXPECT_EQ(decodeCp1251(QByteArray("\xC1\xD3\xCB\xC5\xC2\xC8  ")), QString::fromUtf16(u"БУЛЕВИ  "));
}

}  // namespace
