// The answer bars at the right edge and the save bar along the bottom.

#include "engine/test_nach.h"

namespace kv {

// Each accepted call moves the stack of bars by one AnswerStep, for a right or a wrong answer. The
// geometry advances even while the bars are hidden, so they appear with the earlier steps included
// once CompulsoryCount is reached.
void TestNach::UpdateAnswerBars() {
    ++runState.ProgressCount;
    if (runState.ProgressCount > runState.Position) return;  // going back draws no step
    ++answerBarSteps_;

    MainWindowModel& m = model_;
    const bool shown = runState.Position >= CompulsoryCount;
    for (int i = 2; i <= 4; ++i) m.Shape_Lenta[static_cast<std::size_t>(i)].visible = shown;
    if (shown) m.Label1[2].visible = true;

    int right = 0;
    for (int q = 1; q <= QuestionCount; ++q) {
        const auto k = static_cast<std::size_t>(q);
        if (!(GivenAnswers[k] == "000000") && GivenAnswers[k] == DisplayKeys[k]) ++right;
    }
    BarGeometry& b = barGeometry;
    // At most one right step is credited per call: with 5 right and 3 credited, this call makes it
    // 4 and a later one 5.
    const bool rightStep = static_cast<float>(right) > b.AnswerSteps;
    if (rightStep) b.AnswerSteps += 1;

    if (b.WrongHeight < b.AnswerSteps) {
        b.WrongTop += b.WrongHeight;
        b.WrongHeight = 0;
    }
    if (b.RightHeight < b.AnswerSteps) {
        b.RightTop += b.RightHeight;
        b.RightHeight = 0;
    }

    Control& wrongBar = m.Shape_Lenta[2];
    Control& rightBar = m.Shape_Lenta[3];
    Control& remainingBar = m.Shape_Lenta[4];
    b.RightTop -= b.AnswerStep;
    b.RightHeight += b.AnswerStep;
    rightBar.geometry.top = b.RightTop;
    rightBar.geometry.height = b.RightHeight;

    b.RemainingHeight -= b.AnswerStep;
    if (b.RemainingHeight >= 0) remainingBar.geometry.height = b.RemainingHeight;

    // A wrong step lifts the right bar without lengthening it and grows the wrong bar beneath.
    // With step 10, right at top 90, height 10 and wrong at top 100, height 0 become 80, 10 and
    // 90, 10.
    if (!rightStep) {
        b.RightHeight -= b.AnswerStep;
        rightBar.geometry.height = b.RightHeight;
        b.WrongTop -= b.AnswerStep;
        b.WrongHeight += b.AnswerStep;
        wrongBar.geometry.top = b.WrongTop;
        wrongBar.geometry.height = b.WrongHeight;
    }
}

void TestNach::StepSaveBar() {
    model_.Shape_Lenta[5].visible = true;
    model_.Shape_Lenta[6].visible = true;
    BarGeometry& b = barGeometry;
    // One step per question line: N steps cross the whole bar.
    if (b.SaveSteps >= static_cast<float>(QuestionCount)) return;
    b.SaveSteps += 1;
    b.SaveLeft += b.SaveStep;
    // Left and width change together to keep the right edge still: left 40, width 60 and step 10
    // give 50 and 50.
    b.SaveWidth -= b.SaveStep;
    // Drops a remainder narrower than 1, or a negative one, left by fractional steps.
    if (b.SaveWidth < 1) b.SaveWidth = 0;
    b.SaveDoneWidth += b.SaveStep;
    model_.Shape_Lenta[5].geometry.left = b.SaveLeft;
    model_.Shape_Lenta[5].geometry.width = b.SaveWidth;
    model_.Shape_Lenta[6].geometry.width = b.SaveDoneWidth;
}

}  // namespace kv
