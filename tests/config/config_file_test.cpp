// The record layout and the two scramblings of the configuration file.

#include "config/config_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "config/scramble_key.h"

namespace kv::config {
namespace {

// Both directions of the 48-byte record are checked here: value in bytes 0..7, word in 8..9, text
// in 10..45 and two zero bytes at the end.
TEST(ConfigRecord, ValueWordAndTextSitAtTheirOffsets) {
    const QByteArray bytes = EncodeRecord({2.5, -2, QByteArrayLiteral("ABC")});
    ASSERT_EQ(bytes.size(), 48);
    // 2.5 is 0x4004000000000000, little-endian.
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("0000000000000440"));
    // -2 as a 16-bit two's complement number is 0xFFFE, stored low byte first.
    EXPECT_EQ(bytes.mid(8, 2), QByteArray::fromHex("feff"));
    EXPECT_EQ(bytes.mid(10, 36), QByteArrayLiteral("ABC") + QByteArray(33, ' '));
    EXPECT_EQ(bytes.mid(46, 2), QByteArray(2, '\0'));

    const auto back = DecodeRecord(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value, 2.5);
    EXPECT_EQ(back->word, -2);
    // The padding belongs to the decoded text: "ABC" comes back as 36 characters, and whoever
    // wants the bare text must trim it.
    EXPECT_EQ(back->text, bytes.mid(10, 36));
    EXPECT_FALSE(DecodeRecord(bytes.left(47)).has_value());
}

TEST(ConfigField, UnscrambleShiftsByPositionAndReverses) {
    // "AB" stored: reversed "BA", character i raised by P * i + E, and the
    // length character D + 2 at position 35.
    QByteArray field(36, ' ');
    // Positions count from 1, so index 0 is raised by P * 1 + E. It holds 'B', the last character
    // of the text.
    field[0] = static_cast<char>('B' + kKeyMultiplier * 1 + kKeyOffset);
    field[1] = static_cast<char>('A' + kKeyMultiplier * 2 + kKeyOffset);
    field[34] = static_cast<char>(kKeyLengthOffset + 2);
    EXPECT_EQ(UnscrambleField(field, 36), QByteArrayLiteral("AB"));

    // A stored code below the shift wraps around W: 0 at position 1 is W - (P + E).
    field[0] = '\0';
    field[34] = static_cast<char>(kKeyLengthOffset + 1);
    EXPECT_EQ(UnscrambleField(field, 36),
              QByteArray(1, static_cast<char>(kKeyWrap - kKeyMultiplier - kKeyOffset)));

    // An empty text is still a value, unlike the missing result of a refused field.
    field[34] = static_cast<char>(kKeyLengthOffset);  // count 0
    EXPECT_EQ(UnscrambleField(field, 36), QByteArray());
}

TEST(ConfigField, CountsOutsideTheFieldAreRefused) {
    QByteArray field(36, 'x');
    for (int count : {-1, 37, 100}) {
        const int n = kKeyLengthOffset + count;
        // D comes from the key header, so D + count may not fit in a byte. The cast would then
        // store some other, perhaps valid, count.
        if (n < 0 || n > 255) continue;
        field[34] = static_cast<char>(n);
        EXPECT_FALSE(UnscrambleField(field, 36).has_value()) << count;
    }
    // With count 36 the text takes in position 35, the length character itself. The fallback
    // "none" has 4 characters, so a refusal fails the size check.
    field[34] = static_cast<char>(kKeyLengthOffset + 36);  // the whole field
    EXPECT_EQ(UnscrambleField(field, 36).value_or("none").size(), 36);
    EXPECT_FALSE(UnscrambleField(field.left(35), 36).has_value());
}

TEST(ConfigField, EveryByteAtEveryPositionSurvivesScrambling) {
    for (int length = 0; length <= kMaxFieldText; ++length) {
        for (int b = 0; b < 256; ++b) {
            QByteArray plain(length, 'a');
            // While b runs through 0..255, each position sees each byte value once. The step 37
            // makes neighbours differ: b = 250 gives 250, 31, 68.
            for (int i = 0; i < length; ++i) plain[i] = static_cast<char>((b + 37 * i) % 256);
            const auto field = ScrambleField(plain, kTextWidth);
            ASSERT_TRUE(field.has_value()) << "length " << length << ", byte " << b;
            ASSERT_EQ(field->size(), kTextWidth);
            ASSERT_EQ(UnscrambleField(*field, kTextWidth), plain) << "length " << length << ", byte " << b;
        }
    }
    EXPECT_FALSE(ScrambleField(QByteArray(kMaxFieldText + 1, 'a'), kTextWidth).has_value());
}

TEST(ConfigGradeField, EncryptedLinesDecryptWhateverTheyHold) {
    // The 35 blanks must come back as 35 blanks, not be taken for padding. The last line holds
    // bytes outside ASCII.
    for (const QByteArray& line : {QByteArray(), QByteArrayLiteral("50    abc"), QByteArray(35, ' '),
                                   QByteArray("\x01\x98\xff  x", 6)}) {
        const auto field = EncryptGradeField(line, kTextWidth);
        ASSERT_TRUE(field.has_value());
        EXPECT_EQ(field->size(), kTextWidth);
        EXPECT_EQ(DecryptGradeField(*field), line);
    }
    EXPECT_FALSE(EncryptGradeField(QByteArray(36, 'a'), kTextWidth).has_value());
    EXPECT_EQ(DecryptGradeField(QByteArray(36, ' ')), QByteArray());
}

TEST(ConfigGradeField, LinesAreFormattedAndParsedByCharacterPosition) {
    EXPECT_EQ(FormatGradeLine(7, QStringLiteral("Слаб")), QStringLiteral(" 7    Слаб"));
    EXPECT_EQ(FormatGradeLine(50, QStringLiteral("abc")), QStringLiteral("50    abc"));
    EXPECT_EQ(TrimTrailingSpaces(QStringLiteral(" a b  ")), QStringLiteral(" a b"));
    EXPECT_EQ(TrimTrailingSpaces(QStringLiteral("   ")), QString());
    const auto g = ParseGradeLine(QStringLiteral("5012345x"));  // 8 characters
    EXPECT_FALSE(g.has_value());
    // The label starts at the seventh character, so ".5ab" belongs to neither part.
    const auto h = ParseGradeLine(QStringLiteral("99.5abXYZ"));  // "99" only
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->threshold, 99);
    EXPECT_EQ(h->label, QStringLiteral("XYZ"));
}

}  // namespace
}  // namespace kv::config
