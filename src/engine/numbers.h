#pragma once
// Number conventions shared by all procedures: reading text as a number,
// rounding halves to even, and the number text with its sign position.

#include <QString>

#include <cstdint>

namespace kv {

// The longest leading part of the text that forms a decimal number (leading
// blanks skipped; sign, digits, one decimal point, an exponent); 0 when none.
double ReadNumber(const QString& text);

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// A number stored into an unsigned byte: rounded, then kept within 0..255.
std::uint8_t ToByte(double value);

// Into a signed 16-bit integer: rounded; NaN reads as 0, values beyond the
// range are held at its ends.
std::int16_t ToInt16(double value);

// One leading blank for a number that is not negative (" 7"), a minus sign
// otherwise ("-1").
QString NumberText(long long value);

}  // namespace kv
