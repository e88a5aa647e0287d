/*
 * Turns text into numbers and numbers into bounded integers or text, with no error reported:
 * unusable text and NaN give 0. Both integer conversions go through RoundHalfEven before they meet
 * their limits.
 */
#include "engine/numbers.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace kv {

double ReadNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' ')) ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) ++i, ++digits;
    // `end` moves only past a complete part: "-.5x" ends after the 5, while "-." stays at the
    // start and gives 0.
    qsizetype end = digits > 0 ? i : start;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        qsizetype fraction = 0;
        while (i < n && text.at(i).unicode() < 128 && text.at(i).isDigit()) ++i, ++fraction;
        if (digits + fraction > 0) end = i;
        digits += fraction;
    }
    if (digits > 0 && i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        // A separate index, so that "2e+" leaves `end` before the e and reads as 2.
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-'))) ++j;
        qsizetype expDigits = 0;
        while (j < n && text.at(j).unicode() < 128 && text.at(j).isDigit()) ++j, ++expDigits;
        if (expDigits > 0) end = j;
    }
    if (end == start) return 0.0;
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    // Too large for a double, as 1e999 is, gives 0 and not infinity.
    return ok && std::isfinite(value) ? value : 0.0;
}

double RoundHalfEven(double value) {
    // nearbyint obeys the current rounding mode, so the caller's is saved and put back.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previous);
    return rounded;
}

std::uint8_t ToByte(double value) {
    if (std::isnan(value)) return 0;
    const double r = RoundHalfEven(value);
    // Limits come before the cast, which is undefined outside the target's range; 255.5 rounds to
    // 256 and is held at 255.
    if (r <= 0) return 0;
    if (r >= 255) return 255;
    return static_cast<std::uint8_t>(r);
}

std::int16_t ToInt16(double value) {
    if (std::isnan(value)) return 0;
    const double r = RoundHalfEven(value);
    if (r <= std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    if (r >= std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(r);
}

QString NumberText(long long value) {
    // QString::number writes the minus itself; 0 takes the blank.
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

}  // namespace kv
