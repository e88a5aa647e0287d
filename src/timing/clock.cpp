// The one-second test clock: the seconds of each question, the clock label,
// the time bar, the time limits and the penalty hold.

#include "engine/numbers.h"
#include "engine/test_nach.h"

#include <algorithm>
#include <limits>

namespace kv {
namespace {

std::int32_t Nearest(float value) { return static_cast<std::int32_t>(RoundHalfEven(value)); }

constexpr int kBurstPoints = 30000;

}  // namespace

void TestNach::StartClock() {
    clockStartMs_ = monotonic_ != nullptr ? monotonic_->elapsedMs() : 0;
    secondsCounted_ = 0;
    clockStarted_ = true;
}

int TestNach::SecondsDue() {
    if (!clockStarted_) return 0;
    if (monotonic_ == nullptr) return 1;
    const std::int64_t whole = (monotonic_->elapsedMs() - clockStartMs_) / 1000;
    const std::int64_t due = whole - secondsCounted_;
    if (due < 1) return 0;
    // Far more than any run lasts; keeps the sums below in range.
    return static_cast<int>(std::min<std::int64_t>(due, std::numeric_limits<std::int32_t>::max() / 4));
}

namespace {

std::int32_t AddSeconds(std::int32_t clock, int seconds) {
    const std::int64_t sum = static_cast<std::int64_t>(clock) + seconds;
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void TestNach::Timer1_Timer() {
    if (ended_ || ending_) return;
    // The seconds really passed: one on an ordinary tick, all of them at once
    // after a stall (a busy machine, a paused one); the checks below then run
    // once, for the last of them.
    const int due = SecondsDue();
    if (due < 1) return;
    secondsCounted_ += due;
    const std::int32_t limitBefore = LimitClock;
    LimitClock = AddSeconds(LimitClock, due);
    RunClock = AddSeconds(RunClock, due);
    ShowClock(due);
    WarnBeforeTimeLimit(limitBefore);
    if (settings[13] > 0) {
        // The bar takes at most TimeLimit steps; more are not needed.
        const int steps = std::min(due, static_cast<int>(TimeLimit) + 1);
        for (int i = 0; i < steps; ++i) StepTimeBar();
    }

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

    // The time for the test is over: the run ends, even under an open box, and
    // a stall that passed the limit ends it at once, with no question first.
    const bool testTimeOver = LimitClock > TimeLimit && settings[34] > 0;

    // The time for the question is up (a whole period ended within the seconds
    // just counted): offer to move on. While another window is open the
    // question gets "No" and comes again after another period.
    const bool periodEnded = LimitClock > 0 && LimitClock / TimeLimit > std::max(limitBefore, 0) / TimeLimit;
    if (!testTimeOver && periodEnded && settings[33] > 0 && settings[6] > 0 &&
        runState.MaxPosition < QuestionCount) {
        if (Greska_Otgowor1(8) == QLatin1String("Yes") && !ended_ && !ending_) {
            LimitClock = 0;
            GoNext();
        }
    }
    if (ended_ || ending_) return;

    if (LimitClock > TimeLimit && settings[34] > 0) {
        model_.announce(QStringLiteral("Времето за теста изтече. Отговорите са записани и програмата се затваря."));
        EndTestRun();
    }
    JournalCheckpoint();
}

namespace {

// "12 минути и 5 секунди", "1 минута", "45 секунди".
QString SpokenDuration(std::int32_t seconds) {
    const std::int32_t minutes = seconds / 60;
    const std::int32_t rest = seconds % 60;
    const QString m = minutes == 1 ? QStringLiteral("1 минута") : QStringLiteral("%1 минути").arg(minutes);
    const QString s = rest == 1 ? QStringLiteral("1 секунда") : QStringLiteral("%1 секунди").arg(rest);
    if (minutes == 0) return s;
    if (rest == 0) return m;
    return m + QStringLiteral(" и ") + s;
}

// "теста остават 5 минути", "въпроса остава 1 минута": what is left of the
// test's or the question's time, after "до края на времето за".
QString LeftOfLimit(bool ofTest, std::int32_t seconds) {
    const bool one = seconds == 60 || seconds == 1;
    return (ofTest ? QStringLiteral("теста") : QStringLiteral("въпроса")) +
           (one ? QStringLiteral(" остава ") : QStringLiteral(" остават ")) + SpokenDuration(seconds);
}

// The warnings before a time limit ends: five minutes and one minute before.
constexpr std::int32_t kWarningsBefore[] = {300, 60};

}  // namespace

QString TestNach::TimeLeftText() const {
    if (!clockStarted_) return QStringLiteral("Тестът още не е започнал.");
    if (settings[34] > 0 || settings[33] > 0) {
        const bool ofTest = settings[34] > 0;
        const std::int32_t left = static_cast<std::int32_t>(TimeLimit) - LimitClock;
        if (left <= 0)
            return ofTest ? QStringLiteral("Времето за теста изтече.") : QStringLiteral("Времето за въпроса изтече.");
        return QStringLiteral("До края на времето за ") + LeftOfLimit(ofTest, left) + QLatin1Char('.');
    }
    return QStringLiteral("Тестът е без ограничение на времето. Изминали са ") + SpokenDuration(RunClock) +
           QLatin1Char('.');
}

void TestNach::SayTimeLeft() {
    if (ended_ || ending_) return;
    CatchUpClock();
    model_.announce(TimeLeftText());
}

void TestNach::WarnBeforeTimeLimit(std::int32_t limitBefore) {
    if (settings[34] <= 0 && settings[33] <= 0) return;
    const std::int32_t limit = TimeLimit;
    for (std::int32_t before : kWarningsBefore) {
        if (limit <= before) continue;  // a limit shorter than the warning gets none
        if (limit - limitBefore > before && limit - LimitClock <= before) {
            model_.announce(QStringLiteral("Внимание: до края на времето за ") + LeftOfLimit(settings[34] > 0, before) +
                            QLatin1Char('.'));
            break;
        }
    }
}

void TestNach::CatchUpClock() {
    if (monotonic_ == nullptr || runState.HoldStart != 0) return;
    const int due = SecondsDue();
    if (due < 1) return;
    secondsCounted_ += due;
    LimitClock = AddSeconds(LimitClock, due);
    RunClock = AddSeconds(RunClock, due);
    ShowClock(due);
}

void TestNach::ShowClock(int seconds) {
    const int q = runState.Question;
    if (q >= 1 && q <= static_cast<int>(QuestionSeconds.size())) {
        std::int16_t& counted = QuestionSeconds[static_cast<std::size_t>(q - 1)];
        counted = static_cast<std::int16_t>(
            std::min<int>(counted + seconds, std::numeric_limits<std::int16_t>::max()));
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
