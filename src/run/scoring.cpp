// The weighted percentage and the verbal grade.

#include "engine/numbers.h"
#include "engine/test_nach.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kv {
namespace {

struct Scored {
    double weight;
    bool right;
    int percentLeft;  // 100, less the hint's cost when the hint was used
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The weighted percentage, floored; 0 when the counted weights add up to 0.
std::int64_t WeightedPercent(const std::vector<Scored>& scored) {
    constexpr double kScale = 1e6;
    std::int64_t earned = 0;  // millionths of a point x percent
    std::int64_t total = 0;
    bool exact = true;
    long double earnedApprox = 0;
    long double totalApprox = 0;
    for (const Scored& s : scored) {
        earnedApprox += s.right ? static_cast<long double>(s.weight) * s.percentLeft : 0;
        totalApprox += static_cast<long double>(s.weight) * 100;
        const double scaled = std::round(s.weight * kScale);
        if (!(std::fabs(scaled) < 1e15)) {
            exact = false;
            continue;
        }
        const auto w = static_cast<std::int64_t>(scaled);
        std::int64_t term = 0;
        if (s.right && (__builtin_mul_overflow(w, std::int64_t{s.percentLeft}, &term) ||
                        __builtin_add_overflow(earned, term, &earned)))
            exact = false;
        if (__builtin_mul_overflow(w, std::int64_t{100}, &term) ||
            __builtin_add_overflow(total, term, &total))
            exact = false;
    }
    std::int64_t hundredfold = 0;
    if (exact && !__builtin_mul_overflow(earned, std::int64_t{100}, &hundredfold))
        return total == 0 ? 0 : FloorDiv(hundredfold, total);
    // Weights beyond any sensible test: the nearest the hardware gets.
    if (totalApprox == 0) return 0;
    const long double percent = std::floor(earnedApprox * 100 / totalApprox);
    if (percent > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (percent < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(percent);
}

}  // namespace

void TestNach::EvaluateRun(std::uint8_t silent) {
    if (runState.Position < 1) return;
    int count = runState.Position;
    if (runState.Position < CompulsoryCount) count = CompulsoryCount;

    // Weights are decimal numbers and the hint's cost a whole percent, so the
    // sums are kept exact, in millionths of a point times the percent left,
    // and the percentage is floored from the exact quotient: 0.9 of 5 points
    // is 18 %, as a person works it out, not 17.99...
    std::vector<Scored> scored;
    scored.reserve(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
        const int q = QuestionAt(k);
        const auto i = static_cast<std::size_t>(q);
        const double weight = ReadNumber(bundle_.row(content::Family::Otgowori, 1, q));
        const bool right = !(GivenAnswers[i] == "000000") && GivenAnswers[i] == DisplayKeys[i];
        scored.push_back({weight, right, 100 - HintUsed[i] * settings[41]});
    }
    runState.Percent = ToInt16(static_cast<double>(WeightedPercent(scored)));

    if (barGeometry.BarsUpdated < 1 && settings[15] > 0) {
        barGeometry.BarsUpdated = 1;
        UpdateAnswerBars();
    } else {
        barGeometry.BarsUpdated = 0;
    }

    model_.Text_Dru[2].visible = settings[3] > 0;
    model_.Text_Dru[3].visible = settings[3] > 0;

    if (runState.Position < CompulsoryCount && silent == 0) Greska_Otgowor1(25);
    if (runState.Position >= CompulsoryCount) {
        model_.Text_Dru[2].text = NumberText(runState.Percent) + QLatin1Char('%');
        ShowGrade();
        if (silent == 0)
            model_.announce(QStringLiteral("Успеваемост ") + model_.Text_Dru[2].text.trimmed() +
                            QStringLiteral(", оценка ") + model_.Text_Dru[3].text);
    }
    if (!(GivenAnswers[static_cast<std::size_t>(runState.Question)] == "000000")) {
        LockAnswers();
        model_.Text_otg[7].locked = true;
    }
}

void TestNach::ShowGrade() {
    QString label = GradeLabels[GradeCount];
    for (int a = GradeCount; a >= 1; --a)
        if (runState.Percent < GradeThresholds[static_cast<std::size_t>(a)])
            label = GradeLabels[static_cast<std::size_t>(a - 1)];
    model_.Text_Dru[3].text = label;
}

void TestNach::ResetGradeScale() {
    GradeThresholds[0] = 0;
    GradeLabels[0] = QStringLiteral("Слаб (2.00)");
}

}  // namespace kv
