/*
 * Formats the labels in front of the answers, carries masks between two orders of the answers, and
 * maps a position in the run to a question. The three functions share no state and depend only on
 * their arguments.
 */
#include "run/answers.h"

namespace kv {

QString AnswerLabel(int style, int i) {
    static const char* const kRoman[] = {"I.  ", "II. ", "III.", "IV. ", "V.  ", "VI. ", "VII."};
    static const char* const kSmallRoman[] = {"i)  ", "ii) ", "iii)", "iv) ", "v)  ", "vi) ", "vii)"};
    // Six letters each; the seventh is chosen apart below, since index 6 would be past the end.
    static const QString kCyrillicCapital = QStringLiteral("АБВГДЕ");
    static const QString kCyrillicSmall = QStringLiteral("абвгде");
    if (i < 1 || i > 7) return QString(5, QLatin1Char(' '));
    const QString blank = QStringLiteral(" ");
    QString label;
    switch (style) {
        case 0: label = QString(); break;
        case 1: label = QStringLiteral(" - "); break;
        case 2: label = QStringLiteral(" * "); break;
        case 3: label = blank + QString::number(i) + QStringLiteral(". "); break;
        case 4: label = blank + QString::number(i) + QStringLiteral(") "); break;
        case 5: label = blank + QChar(u'A' + (i - 1)) + QStringLiteral(". "); break;
        case 6: label = blank + QChar(u'a' + (i - 1)) + QStringLiteral(") "); break;
        case 7: label = blank + (i <= 6 ? kCyrillicCapital.at(i - 1) : QChar(u'Ж')) + QStringLiteral(". "); break;
        case 8: label = blank + (i <= 6 ? kCyrillicSmall.at(i - 1) : QChar(u'ж')) + QStringLiteral(") "); break;
        case 9: label = blank + QString::fromLatin1(kRoman[i - 1]); break;
        case 10: label = blank + QString::fromLatin1(kSmallRoman[i - 1]); break;
        default: label = QString(); break;
    }
    // Pads or cuts to exactly five characters, so the answer texts line up in every style.
    return label.leftJustified(5, QLatin1Char(' '), true);
}

// With permutation 2314 and direction 1, source 1000 gives 001000, as the third digit points at
// answer 1. Any other direction takes 0010 back to 100000.
QString PermuteMask(const QString& permutation, const QString& source, const QString& direction) {
    QString result = QStringLiteral("000000");
    const QString src = source.leftJustified(6, QLatin1Char(' '));
    const bool forward = direction == QLatin1String("1");
    for (int i = 1; i <= permutation.size() && i <= 6; ++i) {
        const int d = permutation.at(i - 1).digitValue();
        if (d < 1 || d > 6) continue;
        if (forward)
            result[i - 1] = src.at(d - 1);
        else
            result[d - 1] = src.at(i - 1);
    }
    return result;
}

// With step 3, offset 1 and n 10, position 3 gives 10 % 10 = 0 and so question 10; position 4
// gives 3. Each question comes up once only if step and n share no factor. n must not be 0.
int OrderMap(int step, int offset, int n, int k) {
    const int r = (step * k + offset) % n;
    return r == 0 ? n : r;
}

}  // namespace kv
