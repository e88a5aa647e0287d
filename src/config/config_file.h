#pragma once
// The configuration file \TEST\<identifier>.CFG: 48-byte records, and the
// scrambling of its text fields. Pure functions on bytes, shared by the
// program's reader and the teacher's tool kvarelon-config, which writes the
// file with the inverse operations below.
//
// Record layout (little-endian):
//   offset  0  8 bytes  IEEE-754 double, the value
//   offset  8  2 bytes  signed 16-bit word, not read
//   offset 10 36 bytes  text, one byte per character in Windows-1251
//   offset 46  2 bytes  spare, not read

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace kv::config {

inline constexpr int kRecordSize = 48;
inline constexpr int kTextOffset = 10;
inline constexpr int kTextWidth = 36;
inline constexpr int kSettingRecords = 70;    // records 1..70: settings 0..69
inline constexpr int kIdentifierRecord = 54;  // its text: the test identifier
inline constexpr int kVersionRecord = 58;     // its text: the program version
inline constexpr int kFirstGradeRecord = 71;  // records 71..83: grade lines
inline constexpr int kLastGradeRecord = 83;
inline constexpr int kGradeLineCount = kLastGradeRecord - kFirstGradeRecord + 1;
// Time limits (settings 33 and 34, minutes) are kept in seconds in 16 bits:
// 546 minutes (32760 s) is the longest that fits. The program takes a longer
// one as 546 minutes; the teacher's tool refuses it.
inline constexpr int kLongestTimeLimitMinutes = 546;
// The program reads records 1..83 and nothing after them.
inline constexpr int kReadRecords = kLastGradeRecord;
// A file longer than this is not a configuration file (message 1): one made
// by the teacher's tool has 83 records (3984 bytes).
inline constexpr std::int64_t kMaxFileBytes = 1024 * 1024;

// Longest text a length-coded field of kTextWidth can hold: the length
// character sits at position 35, so the text ends at 34.
inline constexpr int kMaxFieldText = kTextWidth - 2;
// Longest grade line: the field less the one character in front of it.
inline constexpr int kMaxGradeLine = kTextWidth - 1;

struct Record {
    double value = 0;
    std::int16_t word = 0;
    QByteArray text;  // kTextWidth bytes when decoded
};

// The record in 48 bytes; nothing for fewer bytes.
[[nodiscard]] std::optional<Record> DecodeRecord(QByteArrayView bytes);
// 48 bytes; the text is cut or padded with blanks to kTextWidth, the spare
// bytes are 0.
[[nodiscard]] QByteArray EncodeRecord(const Record& record);

// A length-coded field: the character at position length - 1 is D + count,
// the first count characters are the text, reversed and shifted by P * i + E.
// Nothing when the count is negative or larger than the field, or the field
// is shorter than length or wider than kTextWidth.
[[nodiscard]] std::optional<QByteArray> UnscrambleField(QByteArrayView text, int length);
// The inverse: a field of `length` blanks carrying `plain`. Nothing when the
// text does not fit (more than length - 2 characters) or cannot be stored.
[[nodiscard]] std::optional<QByteArray> ScrambleField(QByteArrayView plain, int length);

// A grade-scale field: blanks, one marker character, then the line reversed
// with every byte exclusive-or K. Returns the line; a field of blanks only
// gives an empty line.
[[nodiscard]] QByteArray DecryptGradeField(QByteArrayView field);
// The inverse, padded in front with blanks to `width`. Nothing when the line
// is longer than width - 1.
[[nodiscard]] std::optional<QByteArray> EncryptGradeField(QByteArrayView line, int width);

[[nodiscard]] QString TrimTrailingSpaces(const QString& text);

// A decoded grade line is used when it is longer than 8 characters and does
// not begin with three blanks: characters 1..2 the threshold in percent,
// 3..6 unused, 7.. the label.
struct GradeLine {
    std::uint8_t threshold = 0;
    QString label;
};
[[nodiscard]] std::optional<GradeLine> ParseGradeLine(const QString& line);
// The line for a threshold 0..99 and a label: "50    Среден (3.00)".
[[nodiscard]] QString FormatGradeLine(int threshold, const QString& label);

// Windows-1251 text of the fields.
[[nodiscard]] QString DecodeText(QByteArrayView bytes);
[[nodiscard]] QByteArray EncodeText(const QString& text);

}  // namespace kv::config
