// The test clock, the time limits, the penalty hold and the bars, driven tick
// by tick.

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::Engine;
using testing::MakeBundle;

void Ticks(Engine& e, int count) { e.second(count); }

// Answers the question on screen (every key is "1000000": answer 1 is right)
// with the control the question shows.
void Answer(Engine& e, int i) {
    if (e->SingleChoice == 1)
        e.choose(i);
    else
        e.tick(i);
}
void AnswerRight(Engine& e) { Answer(e, 1); }
void AnswerWrong(Engine& e) { Answer(e, 2); }

TEST(Clock, LabelShowsElapsedOrRemainingSeconds) {
    struct Case {
        std::map<int, int> settings;
        int ticks;
        const char* label;
    } const cases[] = {
        {{{9, 1}}, 37, " t: 37/0 s "},                      // no limit configured
        {{{9, 1}, {34, 20}}, 5, " t: 5/1200 s "},           // the whole test
        {{{9, 1}, {34, 20}, {14, 1}}, 5, " T: 1195 s "},    // counting down
        {{{9, 1}, {33, 2}}, 5, " t: 5/120 s "},             // seconds of the question
        {{{9, 1}, {33, 2}, {14, 1}}, 123, " T: -3 s "},     // past the limit, staying
        {{{9, 0}, {34, 20}}, 5, ""},                        // no clock shown
    };
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), c.settings);
        e.start();
        Ticks(e, c.ticks);
        EXPECT_EQ(e.model().Label1[0].text, QString::fromUtf8(c.label)) << "expected " << c.label;
        EXPECT_EQ(e->QuestionSeconds[0], c.ticks) << c.label;
        EXPECT_EQ(e.model().Label1[0].border, c.settings.count(14) != 0) << c.label;
    }
}

TEST(Clock, QuestionSecondsGrowOnlyForTheQuestionOnScreen) {
    Engine e(MakeBundle(20, 4), {{2, 1}, {6, 1}});
    e.start();
    Ticks(e, 3);
    e->GoNext();
    Ticks(e, 4);
    e->GoBack();
    Ticks(e, 2);
    EXPECT_EQ(e->QuestionSeconds[0], 5);  // 3 and 2 more on coming back
    EXPECT_EQ(e->QuestionSeconds[1], 4);
    EXPECT_EQ(e->QuestionSeconds[2], 0);
    EXPECT_EQ(e->RunClock, 9);
}

TEST(TimeLimits, QuestionTimeOffersToMoveOnAndAsksAgainAfterNo) {
    Engine e(MakeBundle(20, 4), {{33, 2}, {6, 1}, {2, 1}});
    e.start();
    e.fake.boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
    Ticks(e, 119);
    EXPECT_EQ(e.boxCount(), 0U);
    Ticks(e, 1);
    ASSERT_EQ(e.boxCount(), 1U);
    EXPECT_EQ(e.lastBox(), QStringLiteral("Да премина ли към следващия въпрос?"));
    EXPECT_EQ(e->runState.Position, 1);
    Ticks(e, 120);
    ASSERT_EQ(e.boxCount(), 2U);
    EXPECT_EQ(e->runState.Position, 2);  // "Yes" moved on
    EXPECT_EQ(e->LimitClock, 0);
}

// Limits longer than 16 bits of seconds hold count as the longest that fits,
// 546 minutes: no limit of 0 (a division by zero at start-up), no negative one.
TEST(TimeLimits, LimitsBeyondSixteenBitsOfSecondsCountAsTheLongest) {
    struct Case {
        std::map<int, int> settings;
    } const cases[] = {{{{34, 16384}}}, {{{34, 547}}}, {{{34, 1092}}}, {{{33, 16384}, {6, 1}}}, {{{34, 32767}}}};
    for (const Case& c : cases) {
        auto settings = c.settings;
        settings[9] = 1;
        settings[13] = 1;
        Engine e(MakeBundle(20, 4), settings);
        const int setting = settings.count(34) != 0 ? settings[34] : settings[33];
        SCOPED_TRACE(setting);
        EXPECT_EQ(e->TimeLimit, 32760);
        e.start();
        Ticks(e, 3);
        EXPECT_FALSE(e->ended());
        EXPECT_EQ(e.model().Label1[0].text, QStringLiteral(" t: 3/32760 s "));
        e.fake.clock.advanceSeconds(32757);
        e->Timer1_Timer();
        EXPECT_FALSE(e->ended());  // second 32760: not over yet
        Ticks(e, 1);
        EXPECT_EQ(e->ended(), settings.count(34) != 0);
    }
}

TEST(TimeLimits, WithoutSkippingTheStudentStaysAndIsNotAsked) {
    Engine e(MakeBundle(20, 4), {{33, 2}, {6, 0}});
    e.start();
    Ticks(e, 400);
    EXPECT_EQ(e.boxCount(), 0U);
    EXPECT_EQ(e->runState.Position, 1);
}

TEST(TimeLimits, TestTimeEndsTheRunOnTheTickAfterTheLimit) {
    Engine e(MakeBundle(20, 4), {{34, 10}});
    e.start();
    AnswerRight(e);
    e->GoNext();
    Ticks(e, 600);
    EXPECT_FALSE(e->ended());
    Ticks(e, 1);
    EXPECT_TRUE(e->ended());
    EXPECT_EQ(e.boxCount(), 0U);
    EXPECT_EQ(e.fake.process.ends, 1);
}

TEST(TimeLimits, TestTimeEndsTheRunEvenUnderAnOpenBox) {
    Engine e(MakeBundle(20, 4), {{34, 1}, {2, 0}, {6, 1}});
    e.start();
    // Message 18 is open while the last second runs out.
    e.fake.boxes.onShow = [&] {
        e.fake.boxes.onShow = nullptr;
        e->LimitClock = 60;
        e.second();
    };
    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->GoNext();
    EXPECT_TRUE(e->ended());
    EXPECT_EQ(e.boxCount(), 1U);
    EXPECT_EQ(e->runState.Position, 1);  // the interrupted move did not go on
}

TEST(TimeLimits, AQuestionTimeUpUnderAnOpenBoxOpensNoSecondBox) {
    Engine e(MakeBundle(20, 4), {{33, 1}, {6, 1}, {2, 0}});
    e.start();
    e.fake.boxes.onShow = [&] {
        e.fake.boxes.onShow = nullptr;
        Ticks(e, 60);  // the question's minute runs out while message 18 is open
    };
    e.fake.boxes.answers = {BoxAnswer::No};
    e->GoNext();
    EXPECT_EQ(e.boxCount(), 1U);
    EXPECT_EQ(e->runState.Position, 1);
    EXPECT_EQ(e->RunClock, 60);  // time was counted all the same
}

// The clock counts the seconds that really passed, not the ticks that came.
TEST(Clock, ATickCountsEverySecondSinceTheLastOneAfterAStall) {
    Engine e(MakeBundle(20, 4), {{9, 1}, {13, 1}, {33, 2}});
    e.start();
    Ticks(e, 5);
    e.fake.clock.advanceSeconds(20);  // stopped: no tick for 20 s
    e.fake.clock.now += 700;
    e->Timer1_Timer();
    EXPECT_EQ(e->RunClock, 25);
    EXPECT_EQ(e->LimitClock, 25);
    EXPECT_EQ(e->QuestionSeconds[0], 25);
    EXPECT_EQ(e.model().Label1[0].text, QStringLiteral(" t: 25/120 s "));
    EXPECT_FLOAT_EQ(e->barGeometry.TimeSteps, 25);
    // The 0.7 s left over make a second with the next 0.3 s, not with the next 1 s.
    e.fake.clock.now += 300;
    e->Timer1_Timer();
    EXPECT_EQ(e->RunClock, 26);
    e.fake.clock.now += 999;
    e->Timer1_Timer();  // no whole second yet: nothing happens
    EXPECT_EQ(e->RunClock, 26);
    EXPECT_EQ(e->QuestionSeconds[0], 26);
}

TEST(TimeLimits, AStallPastTheTestTimeEndsTheRunAtOnce) {
    // A per-question prompt is due too: the end comes first, without a box.
    Engine e(MakeBundle(20, 4), {{34, 1}, {33, 1}, {6, 1}, {2, 1}});
    e.start();
    Ticks(e, 10);
    e.fake.clock.advanceSeconds(70);
    e->Timer1_Timer();
    EXPECT_TRUE(e->ended());
    EXPECT_EQ(e.boxCount(), 0U);
    EXPECT_EQ(e->RunClock, 80);
}

TEST(TimeLimits, AStallPastTheQuestionTimeAsksOnceAndOnlyOnce) {
    Engine e(MakeBundle(20, 4), {{33, 1}, {6, 1}, {2, 1}});
    e.start();
    Ticks(e, 50);
    e.fake.clock.advanceSeconds(15);  // the question's minute ended at second 60
    e->Timer1_Timer();
    ASSERT_EQ(e.boxCount(), 1U);
    EXPECT_EQ(e.lastBox(), QStringLiteral("Да премина ли към следващия въпрос?"));
    Ticks(e, 54);  // seconds 66..119: no new period ended
    EXPECT_EQ(e.boxCount(), 1U);
    Ticks(e, 1);  // second 120
    EXPECT_EQ(e.boxCount(), 2U);
}

// The box of message 8 is open while the clock goes on: its seconds belong to
// the question on screen, and the test's time may end under it.
TEST(TimeLimits, SecondsUnderTheMoveOnQuestionCountForTheQuestionOnScreen) {
    Engine e(MakeBundle(20, 4), {{33, 1}, {6, 1}, {2, 1}});
    e.start();
    e.fake.boxes.onShow = [&] {
        e.fake.boxes.onShow = nullptr;
        Ticks(e, 30);  // the box stays open 30 s
    };
    e.fake.boxes.answers = {BoxAnswer::Yes};
    Ticks(e, 60);
    EXPECT_EQ(e.boxCount(), 1U);
    EXPECT_EQ(e->QuestionSeconds[0], 90);
    EXPECT_EQ(e->RunClock, 90);
    EXPECT_EQ(e->runState.Position, 2);
    EXPECT_EQ(e->LimitClock, 0);
}

TEST(TimeLimits, TestTimeEndsTheRunUnderTheMoveOnQuestion) {
    Engine e(MakeBundle(20, 4), {{33, 1}, {34, 1}, {6, 1}, {2, 1}});
    e.start();
    e.fake.boxes.onShow = [&] {
        e.fake.boxes.onShow = nullptr;
        Ticks(e, 1);
    };
    e.fake.boxes.answers = {BoxAnswer::Yes};
    Ticks(e, 60);  // message 8 at second 60, the end at 61 under it
    EXPECT_TRUE(e->ended());
    EXPECT_EQ(e.fake.process.ends, 1);
    EXPECT_EQ(e->runState.Position, 1);  // "Yes" came too late to move
}

TEST(TimeLimits, TheEndCountsTheSecondsSinceTheLastTick) {
    Engine e(MakeBundle(20, 4), {{2, 1}, {36, 1}});
    e.start();
    AnswerRight(e);
    e->GoNext();
    Ticks(e, 10);
    e.fake.clock.now += 2500;  // no tick came for 2.5 s
    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->MenuClick(e.model().mnuKrajtest.name);
    ASSERT_TRUE(e->ended());
    EXPECT_EQ(e->RunClock, 12);
    EXPECT_EQ(e->QuestionSeconds[1], 12);
}

// A results file that cannot be written shows a box at the end; the test's
// time running out under it does not end the run a second time.
TEST(TimeLimits, TheRunEndsOnceWhenTheTimeRunsOutUnderTheEndsOwnBox) {
    Engine e(MakeBundle(20, 4), {{2, 1}, {34, 1}, {36, 1}});
    e.start();
    AnswerRight(e);
    e->GoNext();
    const int appendsBefore = e.fake.files.appends;  // the header
    e.fake.files.failAppend = true;
    e.fake.boxes.answers = {BoxAnswer::Yes};  // "Изход": yes
    e.fake.boxes.onShow = [&] {
        if (e.boxCount() < 2) return;  // the box of the failed write
        e.fake.boxes.onShow = nullptr;
        Ticks(e, 70);
    };
    e->MenuClick(e.model().mnuKrajtest.name);
    EXPECT_TRUE(e->ended());
    EXPECT_EQ(e.boxCount(), 2U);
    EXPECT_EQ(e.fake.files.appends, appendsBefore + 1);  // one body
    EXPECT_EQ(e.fake.process.ends, 1);
}

TEST(TimeBar, StepsOncePerSecondAndStartsAgainForEachQuestion) {
    Engine e(MakeBundle(20, 4), {{13, 1}, {33, 1}, {6, 1}});
    e.start();
    const Control& left = e.model().Shape_Lenta[0];
    const Control& used = e.model().Shape_Lenta[1];
    EXPECT_FALSE(left.visible);
    Ticks(e, 1);
    EXPECT_TRUE(left.visible);
    EXPECT_TRUE(used.visible);
    const float step = 4100 / 60;  // 68 units a second
    EXPECT_FLOAT_EQ(left.geometry.height, 4100 - step);
    EXPECT_FLOAT_EQ(used.geometry.top, 4580 - step);
    EXPECT_FLOAT_EQ(used.geometry.height, 20 + step);
    Ticks(e, 70);  // at most 60 steps
    EXPECT_FLOAT_EQ(e->barGeometry.TimeSteps, 60);
    EXPECT_FLOAT_EQ(left.geometry.height, 4100 - 60 * step);
    e.fake.boxes.answers = {BoxAnswer::No};  // the minute is up: stay
    AnswerRight(e);
    e->GoNext();
    EXPECT_FLOAT_EQ(e->barGeometry.TimeSteps, 0);
    EXPECT_FLOAT_EQ(e->barGeometry.TimeLeftHeight, 4100);
}

TEST(TimeBar, HiddenWithoutALimit) {
    Engine e(MakeBundle(20, 4), {{13, 1}});
    e.start();
    Ticks(e, 5);
    EXPECT_FALSE(e.model().Shape_Lenta[0].visible);
    EXPECT_FALSE(e.model().Shape_Lenta[1].visible);
}

// Reaches position 5 after 60 seconds at the first four positions.
void ReachFifthAfterSixtySeconds(Engine& e) {
    e.start();
    for (int p = 1; p <= 4; ++p) {
        Ticks(e, 15);
        AnswerRight(e);
        e->GoNext();
    }
    ASSERT_EQ(e->runState.MaxPosition, 5);
    ASSERT_EQ(e->RunClock, 60);
}

TEST(PenaltyHold, HoldsTheNextButtonUntilThePaceIsMet) {
    struct Case {
        int countDown;
        const char* first;
        const char* last;
    } const cases[] = {{0, "Наказателно задържане от: 0/39 [s]", "Наказателно задържане от: 38/39 [s]"},
                       {1, "Наказателно задържане от: 39 [s]", "Наказателно задържане от: 1 [s]"}};
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{7, 1}, {35, 20}, {14, c.countDown}});
        ReachFifthAfterSixtySeconds(e);
        const int burstsBefore = e.model().burstCount;
        Ticks(e, 1);
        EXPECT_EQ(e->runState.HoldStart, 61);
        EXPECT_EQ(e.model().burstCount, burstsBefore + 1);
        EXPECT_EQ(e.model().burst.size(), 30000U);
        EXPECT_EQ(e.model().drawWidth, 15);
        EXPECT_TRUE(e.model().Text_Dru[4].visible);
        EXPECT_FALSE(e.model().cmdTest[4].enabled);
        EXPECT_EQ(e.model().Text_Dru[4].text, QString::fromUtf8(c.first));
        Ticks(e, 38);
        EXPECT_EQ(e.model().Text_Dru[4].text, QString::fromUtf8(c.last));
        EXPECT_EQ(e->QuestionSeconds[4], 0);  // the seconds of the hold are not the question's
        EXPECT_EQ(e.model().burstCount, burstsBefore + 1);  // one burst a hold
        Ticks(e, 1);  // run second 100
        EXPECT_FALSE(e.model().Text_Dru[4].visible);
        EXPECT_TRUE(e.model().cmdTest[4].enabled);
        EXPECT_EQ(e->runState.HoldStart, 0);
    }
}

TEST(PenaltyHold, NoHoldWhenThePaceIsMetOrTheCheckIsOff) {
    for (int setting7 : {1, 0}) {
        Engine e(MakeBundle(20, 4), {{7, setting7}, {35, setting7 == 1 ? 10 : 20}});
        ReachFifthAfterSixtySeconds(e);
        e.model().cmdTest[4].enabled = false;
        Ticks(e, 1);
        EXPECT_EQ(e->runState.HoldStart, 0) << "setting 7 = " << setting7;
        EXPECT_TRUE(e.model().cmdTest[4].enabled) << "setting 7 = " << setting7;  // re-enabled every tick
    }
}

TEST(AnswerBars, ThreeRightThenTwoWrongStackRedGreenWhite) {
    Engine e(MakeBundle(20, 4), {{15, 1}, {2, 0}, {31, 5}});
    e.start();
    for (int p = 1; p <= 5; ++p) {
        if (p <= 3)
            AnswerRight(e);
        else
            AnswerWrong(e);
        e->GoNext();
    }
    const MainWindowModel& m = e.model();
    const Geometry& red = m.Shape_Lenta[2].geometry;
    const Geometry& green = m.Shape_Lenta[3].geometry;
    EXPECT_FLOAT_EQ(red.height, 20 + 2 * 300);
    EXPECT_FLOAT_EQ(green.height, 20 + 3 * 300);
    EXPECT_FLOAT_EQ(red.top, 6400 - 2 * 300);
    EXPECT_FLOAT_EQ(green.top + green.height, red.top + 20);  // green stands on red
    EXPECT_FLOAT_EQ(m.Shape_Lenta[4].geometry.height, 4500);
    EXPECT_TRUE(m.Shape_Lenta[2].visible);  // position 6 is past the compulsory 5
    EXPECT_TRUE(m.Label1[2].visible);
    // The same column in numbers, as a screen reader is told it.
    const TestNach::AnswerBarValues bars = e->AnswerBars();
    EXPECT_EQ(bars.right, 3);
    EXPECT_EQ(bars.wrong, 2);
    EXPECT_EQ(bars.remaining, 15);
    EXPECT_EQ(bars.total, 20);
}

TEST(AnswerBars, EvaluatingThenMovingOnDrawsOneStepAndGoingBackNone) {
    Engine e(MakeBundle(20, 4), {{15, 1}, {2, 1}, {3, 1}});
    e.start();
    AnswerRight(e);
    e->GoNext();
    AnswerRight(e);
    e->EvaluateRun(0);  // draws the step of this question
    e->GoNext();        // and moving on draws none
    EXPECT_FLOAT_EQ(e->barGeometry.RemainingHeight, 6000 - 2 * 300);
    e->GoBack();
    EXPECT_FLOAT_EQ(e->barGeometry.RemainingHeight, 6000 - 2 * 300);
    EXPECT_EQ(e->runState.ProgressCount, 2);
    // Forward again: the third call has not overtaken position 3, so it draws.
    e->GoNext();
    EXPECT_EQ(e->runState.ProgressCount, 3);
    EXPECT_FLOAT_EQ(e->barGeometry.RemainingHeight, 6000 - 3 * 300);
    e->GoBack();
    e->GoBack();
    e->GoNext();  // the fourth call has overtaken position 2: nothing drawn
    EXPECT_EQ(e->runState.ProgressCount, 4);
    EXPECT_FLOAT_EQ(e->barGeometry.RemainingHeight, 6000 - 3 * 300);
    EXPECT_EQ(e->AnswerBars().remaining, 17);  // the steps drawn, not the calls
}

TEST(SaveBar, CrossesItsWholeWidthOverTheQuestionLines) {
    Engine e(MakeBundle(20, 4), {{36, 1}, {2, 1}});
    e.start();
    AnswerRight(e);
    e->GoNext();
    e->WriteResultsBody();
    const MainWindowModel& m = e.model();
    EXPECT_TRUE(m.Shape_Lenta[5].visible);
    EXPECT_FLOAT_EQ(e->barGeometry.SaveSteps, 20);
    EXPECT_FLOAT_EQ(m.Shape_Lenta[5].geometry.width, 0);
    EXPECT_FLOAT_EQ(m.Shape_Lenta[5].geometry.left, 3720 + 6600);
    EXPECT_FLOAT_EQ(m.Shape_Lenta[6].geometry.width, 20 + 6600);
}

}  // namespace
}  // namespace kv
