// The one-second test clock: the seconds of each question, the clock label,
// the time bar, the time limits and the penalty hold.

#include "engine/numbers.h"
#include "engine/test_nach.h"

#include <limits>

namespace kv {
namespace {

std::int32_t Nearest(float value) { return static_cast<std::int32_t>(RoundHalfEven(value)); }

constexpr int kBurstPoints = 30000;

}  // namespace

void TestNach::Timer1_Timer() {
    if (ended_) return;
    ++LimitClock;
    ++RunClock;
    ShowClock();
    if (settings[13] > 0) StepTimeBar();

    // The pace check: at every fifth question reached, a student faster than
    // the pace waits until the run has lasted long enough.
    const int reached = runState.MaxPosition;
    if (reached % 5 != 0 || settings[7] <= 0 || RunClock >= settings[35] * reached) {
        model_.Text_Dru[4].visible = false;
        model_.cmdTest[4].enabled = true;
        runState.HoldStart = 0;
    } else {
        if (runState.HoldStart == 0) runState.HoldStart = static_cast<std::int16_t>(RunClock);
        ShowPenaltyHold();
    }

    // The time for the question is up: offer to move on. While another box is
    // open the question gets "No" and comes again after another period.
    if (LimitClock > 0 && LimitClock % TimeLimit == 0 && settings[33] > 0 && settings[6] > 0 &&
        runState.MaxPosition < QuestionCount) {
        if (Greska_Otgowor1(8) == QLatin1String("Yes")) {
            LimitClock = 0;
            GoNext();
        }
    }
    if (ended_) return;

    // The time for the test is over: the run ends, even under an open box.
    if (LimitClock > TimeLimit && settings[34] > 0) EndTestRun();
    JournalCheckpoint();
}

void TestNach::ShowClock() {
    const int q = runState.Question;
    if (q >= 1 && q <= static_cast<int>(QuestionSeconds.size())) {
        std::int16_t& seconds = QuestionSeconds[static_cast<std::size_t>(q - 1)];
        if (seconds < std::numeric_limits<std::int16_t>::max()) ++seconds;
    }
    if (settings[9] == 0) return;
    int value = LimitClock;
    int limit = settings[34] * 60;
    if (settings[33] > 0) {
        value = q >= 1 ? QuestionSeconds[static_cast<std::size_t>(q - 1)] : 0;
        limit = settings[33] * 60;
    }
    Control& label = model_.Label1[0];
    if (settings[14] != 0) {
        label.border = true;
        label.text = QStringLiteral(" T: ") + QString::number(limit - LimitClock) + QStringLiteral(" s ");
    } else {
        label.border = false;
        label.text = QStringLiteral(" t: ") + QString::number(value) + QLatin1Char('/') + QString::number(limit) +
                     QStringLiteral(" s ");
    }
}

void TestNach::ResetTimeBar() {
    if (settings[34] > 0) return;  // one bar for the whole test
    const float ch = model_.clientHeight;
    const auto& left = LayoutRatios[FirstBarRow];
    const auto& used = LayoutRatios[static_cast<std::size_t>(FirstBarRow + 1)];
    BarGeometry& b = barGeometry;
    b.TimeLeftTop = ch / left[1];
    b.TimeUsedTop = ch / used[1];
    b.TimeLeftHeight = ch / left[3];
    b.TimeUsedHeight = ch / used[3];
    b.TimeSteps = 0;
    b.TimeStep = static_cast<float>(Nearest(b.TimeLeftHeight) / TimeLimit);
}

void TestNach::StepTimeBar() {
    const bool shown = settings[13] >= 1 && TimeLimit >= 3;
    model_.Shape_Lenta[0].visible = shown;
    model_.Shape_Lenta[1].visible = shown;
    BarGeometry& b = barGeometry;
    if (b.TimeSteps > static_cast<float>(TimeLimit - 1)) return;
    b.TimeSteps += 1;
    b.TimeUsedTop -= b.TimeStep;
    b.TimeLeftHeight -= b.TimeStep;
    if (b.TimeLeftHeight < 1) b.TimeLeftHeight = 0;
    b.TimeUsedHeight += b.TimeStep;
    model_.Shape_Lenta[0].geometry.height = b.TimeLeftHeight;
    model_.Shape_Lenta[1].geometry.top = b.TimeUsedTop;
    model_.Shape_Lenta[1].geometry.height = b.TimeUsedHeight;
}

void TestNach::ShowPenaltyHold() {
    if (runState.HoldStart == RunClock) {
        // The burst: points all over the window, cleared again at once.
        model_.drawWidth = 15;
        model_.burst.clear();
        model_.burst.reserve(kBurstPoints);
        for (int i = 0; i < kBurstPoints; ++i) {
            const float x = ports_.random.next() * model_.clientWidth;
            const float y = ports_.random.next() * model_.clientHeight;
            const int colour = static_cast<int>(RoundHalfEven(ports_.random.next() * 15.0F));
            model_.burst.push_back({x, y, colour});
        }
        ++model_.burstCount;
    }
    model_.Text_Dru[4].visible = true;
    model_.cmdTest[4].enabled = false;
    const int limit = settings[35] * runState.MaxPosition;
    const QString head = QStringLiteral("Наказателно задържане от: ");
    if (settings[14] != 0)
        model_.Text_Dru[4].text = head + QString::number(limit - RunClock) + QStringLiteral(" [s]");
    else
        model_.Text_Dru[4].text = head + QString::number(RunClock - runState.HoldStart) + QLatin1Char('/') +
                                  QString::number(limit - runState.HoldStart) + QStringLiteral(" [s]");
    LimitClock = 0;
    if (runState.Question >= 1) QuestionSeconds[static_cast<std::size_t>(runState.Question - 1)] = 0;
    ResetTimeBar();
}

}  // namespace kv
