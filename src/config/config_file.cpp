/*
 * Converts between the bytes of a configuration record and the values in it, and hides or recovers
 * its two kinds of text field. DecodeRecord leaves the text as stored; the caller picks
 * UnscrambleField or DecryptGradeField by the record it came from, then turns the plain bytes into
 * characters with DecodeText. Writing goes the opposite way and ends in EncodeRecord. No state is
 * kept between calls.
 */
#include "config/config_file.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>

#include "config/scramble_key.h"
#include "engine/numbers.h"
#include "platform/cp1251.h"

namespace kv::config {

// The last position has the largest shift. A byte of 0 less that shift is no lower than -kKeyWrap,
// so adding kKeyWrap once is enough.
static_assert(kKeyMultiplier * kTextWidth + kKeyOffset <= kKeyWrap && kKeyWrap <= 256,
              "a shifted character must come back into a byte with one wrap");
static_assert(kKeyLengthOffset + kTextWidth <= 126, "the length character must stay printable");

namespace {

constexpr char kBlank = ' ';

// Goes through unsigned char because plain char may be signed: a Cyrillic byte would come out
// negative and upset the wrap tests.
int byteAt(QByteArrayView bytes, qsizetype index) { return static_cast<unsigned char>(bytes[index]); }

QByteArray reversed(QByteArrayView bytes) {
    QByteArray out(bytes.toByteArray());
    std::reverse(out.begin(), out.end());
    return out;
}

int shiftOf(int position) { return kKeyMultiplier * position + kKeyOffset; }

}  // namespace

std::optional<Record> DecodeRecord(QByteArrayView bytes) {
    if (bytes.size() < kRecordSize) return std::nullopt;
    Record r;
    const auto bits = qFromLittleEndian<quint64>(bytes.data());
    r.value = std::bit_cast<double>(bits);
    r.word = qFromLittleEndian<qint16>(bytes.data() + 8);
    r.text = bytes.sliced(kTextOffset, kTextWidth).toByteArray();
    return r;
}

QByteArray EncodeRecord(const Record& record) {
    QByteArray out(kRecordSize, '\0');
    qToLittleEndian<quint64>(std::bit_cast<quint64>(record.value), out.data());
    qToLittleEndian<qint16>(record.word, out.data() + 8);
    QByteArray text = record.text.left(kTextWidth);
    text.append(kTextWidth - text.size(), kBlank);
    std::memcpy(out.data() + kTextOffset, text.constData(), kTextWidth);
    return out;
}

std::optional<QByteArray> UnscrambleField(QByteArrayView text, int length) {
    if (length < 2 || length > kTextWidth || text.size() < length) return std::nullopt;
    // Position length - 1, counting from 1.
    const int count = byteAt(text, length - 2) - kKeyLengthOffset;
    // The upper bound keeps the loop inside the bytes checked above; ScrambleField itself writes a
    // count of length - 2 at most.
    if (count < 0 || count > length) return std::nullopt;
    QByteArray result;
    result.reserve(count);
    for (int i = 1; i <= count; ++i) {
        int c = byteAt(text, i - 1) - shiftOf(i);
        if (c < 0) c += kKeyWrap;
        result.append(static_cast<char>(c));
    }
    return reversed(result);
}

// With length 36, "AB" is stored as B shifted for position 1, A shifted for position 2, and the
// count 2 in position 35; the other positions stay blank.
std::optional<QByteArray> ScrambleField(QByteArrayView plain, int length) {
    if (length < 2 || length > kTextWidth || plain.size() > length - 2) return std::nullopt;
    const auto count = static_cast<int>(plain.size());
    QByteArray field(length, kBlank);
    const QByteArray r = reversed(plain);
    for (int i = 1; i <= count; ++i) {
        int h = byteAt(r, i - 1) + shiftOf(i);
        if (h > 255) h -= kKeyWrap;
        if (h < 0) return std::nullopt;
        field[i - 1] = static_cast<char>(h);
    }
    field[length - 2] = static_cast<char>(kKeyLengthOffset + count);
    // A character at or above W cannot survive the wrap; refuse rather than
    // write a field that reads back as something else.
    if (UnscrambleField(field, length) != plain.toByteArray()) return std::nullopt;
    return field;
}

// Reversing the whole field puts the line first and in reading order, then the marker, then the
// blanks, so both can be cut from the end. The marker stops the trimming: without it, a last
// character that encrypts to a blank would be lost.
QByteArray DecryptGradeField(QByteArrayView field) {
    QByteArray s = reversed(field);
    while (!s.isEmpty() && s.back() == kBlank) s.chop(1);  // blanks in front of the field
    if (!s.isEmpty()) s.chop(1);                           // the marker
    for (char& c : s) c = static_cast<char>(static_cast<unsigned char>(c) ^ kKeyByte);
    return s;
}

std::optional<QByteArray> EncryptGradeField(QByteArrayView line, int width) {
    if (width < 1 || line.size() > width - 1) return std::nullopt;
    QByteArray body = reversed(line);
    for (char& c : body) c = static_cast<char>(static_cast<unsigned char>(c) ^ kKeyByte);
    // For width 36 and a line of 20 bytes this is 15 blanks; the marker and the body fill the
    // rest.
    QByteArray field(width - 1 - body.size(), kBlank);
    // The marker only has to be non-blank; the length makes it useful to a
    // reader of a hex dump.
    field.append(static_cast<char>(kKeyLengthOffset + line.size()));
    field.append(body);
    return field;
}

QString TrimTrailingSpaces(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' ')) --end;
    return text.left(end);
}

// Works by position, so leading blanks must still be there. "50    Среден (3.00)" gives threshold
// 50 and the label from the seventh character on.
std::optional<GradeLine> ParseGradeLine(const QString& line) {
    if (line.size() <= 8 || line.startsWith(QStringLiteral("   "))) return std::nullopt;
    return GradeLine{ToByte(ReadNumber(line.left(2))), line.mid(6)};
}

// A threshold of 5 is padded to " 5", which keeps the label in its column. The label is added
// after arg(), so a percent sign in it is not taken for a placeholder.
QString FormatGradeLine(int threshold, const QString& label) {
    return QStringLiteral("%1    ").arg(threshold, 2) + label;
}

QString DecodeText(QByteArrayView bytes) { return platform::decodeCp1251(bytes); }

QByteArray EncodeText(const QString& text) { return platform::encodeCp1251(text); }

}  // namespace kv::config
