// The weighted percentage and the verbal grade.

#include "engine/numbers.h"
#include "engine/test_nach.h"

#include <cmath>

namespace kv {

void TestNach::EvaluateRun(std::uint8_t silent) {
    if (runState.Position < 1) return;
    int count = runState.Position;
    if (runState.Position < CompulsoryCount) count = CompulsoryCount;

    double total = 0;
    float earned = 0;
    for (int k = 1; k <= count; ++k) {
        const int q = QuestionAt(k);
        const auto i = static_cast<std::size_t>(q);
        const double weight = ReadNumber(bundle_.row(content::Family::Otgowori, 1, q));
        total += weight;
        if (!(GivenAnswers[i] == "000000") && GivenAnswers[i] == DisplayKeys[i]) {
            const auto term = static_cast<float>(weight * (1.0 - HintUsed[i] * 0.01 * settings[41]));
            earned += term;
        }
    }
    // A test whose counted weights are all 0 has earned nothing.
    const double percent = total != 0 ? std::floor(static_cast<double>(earned) * 100.0 / total) : 0.0;
    runState.Percent = ToInt16(percent);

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
