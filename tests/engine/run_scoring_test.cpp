// The weighted percentage, the grade scale, and the hint's cost.

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::Engine;
using testing::MakeBundle;
using testing::PermutationDrawOf;

// Checks how a run is turned into a percentage and the percentage into a grade label. The tests
// start an Engine, answer or skip questions, evaluate through the button or EvaluateRun, and read
// runState.Percent and the two result boxes, Text_Dru[2] and Text_Dru[3]. The percentage is the
// weight earned over the weight of the positions that count, which are those reached but no fewer
// than the compulsory number. The grade tests at the end write runState.Percent themselves and
// call ShowGrade, so they can sit exactly on a threshold.
const QString kWeak = QStringLiteral("Слаб (2.00)");

// Each pair holds the lowest percentage of a grade and its label. Nothing covers 0 to 49, where
// kWeak is expected.
const std::vector<std::pair<int, QString>> kGrades = {
    {50, QStringLiteral("Среден (3.00)")}, {70, QStringLiteral("Добър (4.00)")}, {90, QStringLiteral("Отличен (6.00)")}};

// Answers the questions of positions 1..count, right where `right` says so,
// and stays on the last of them.
void AnswerPositions(Engine& e, const std::vector<bool>& right) {
    for (std::size_t k = 0; k < right.size(); ++k) {
        // Moving on before each answer except the first leaves the last answered question on
        // screen, so Position equals the number of answers when the caller evaluates.
        if (k > 0) e->GoNext();
        // Answer 1 is the right one in the generated bundle, so 2 serves as the wrong one.
        e.choose(right[k] ? 1 : 2);
    }
}

// Setting 31 makes 10 questions compulsory. After only 4 the boxes are visible but empty and a
// message gives the required number, while the percentage is still computed against all 10.
TEST(Scoring, BelowTheCompulsoryCountComputesButShowsNothing) {
    Engine e(MakeBundle(20, 4), {{3, 1}, {21, 1}, {31, 10}}, kGrades);
    e.start();
    AnswerPositions(e, {true, true, false, true});
    ASSERT_EQ(e->runState.Position, 4);
    e->cmdTest_Click(1);
    EXPECT_EQ(e->runState.Percent, 30);  // 3 of the 10 compulsory
    EXPECT_EQ(e.boxTexts(), QStringList{QStringLiteral(
                                "Трябва да сте отговорили на задължителния\r\nброй въпроси от теста. В случая те са 10")});
    EXPECT_EQ(e.model().Text_Dru[2].text, QString());
    EXPECT_EQ(e.model().Text_Dru[3].text, QString());
    EXPECT_TRUE(e.model().Text_Dru[2].visible);
    // The evaluated question is locked.
    EXPECT_FALSE(e.model().Otgowor_E[1].enabled);

    // The silent evaluation asks nothing.
    e->EvaluateRun(1);
    // The count is still 1 from the button click above: argument 1 evaluates without the message,
    // although the run is still short of the compulsory number.
    EXPECT_EQ(e.boxCount(), 1U);
}

TEST(Scoring, AtTheCompulsoryCountShowsPercentAndGrade) {
    Engine e(MakeBundle(20, 4), {{3, 1}, {21, 1}, {31, 10}}, kGrades);
    e.start();
    AnswerPositions(e, {true, false, true, true, true, false, true, true, true, false, true, true});
    ASSERT_EQ(e->runState.Position, 12);
    e->cmdTest_Click(1);
    EXPECT_EQ(e.boxCount(), 0U);
    // Twelve positions are more than the compulsory 10, so the divisor is now 12 and no longer 10.
    EXPECT_EQ(e->runState.Percent, 75);  // 9 of 12
    EXPECT_EQ(e.model().Text_Dru[2].text, QStringLiteral(" 75%"));
    EXPECT_EQ(e.model().Text_Dru[3].text, QStringLiteral("Добър (4.00)"));
    // The next move empties the boxes.
    e->GoNext();
    EXPECT_EQ(e.model().Text_Dru[2].text, QString());
    EXPECT_EQ(e.model().Text_Dru[3].text, QString());
}

// Setting 3 controls only the display. The percentage must still be computed, here from five right
// answers out of five.
TEST(Scoring, WithoutSetting3TheBoxesStayHidden) {
    Engine e(MakeBundle(20, 4), {{3, 0}, {21, 1}});
    e.start();
    AnswerPositions(e, {true, true, true, true, true});
    e->EvaluateRun(0);
    EXPECT_EQ(e->runState.Percent, 100);
    EXPECT_FALSE(e.model().Text_Dru[2].visible);
    EXPECT_FALSE(e.model().Text_Dru[3].visible);
}

// An empty weight would not show the rule, so the three weights differ from the default of 1. The
// skipped question 2 and the unreached questions 4 and 5 add to the total but earn nothing: 4 /
// 7.5 = 53.3, cut to 53.
TEST(Scoring, WeightsAndSkippedQuestionsCount) {
    auto b = MakeBundle(20, 4);
    b.otgowori[1][1] = QStringLiteral("3");
    b.otgowori[1][2] = QStringLiteral("0.5");
    b.otgowori[1][5] = QStringLiteral("2");
    Engine e(b, {{21, 1}, {2, 1}, {6, 1}});
    e.start();
    e.choose(1);   // q1 right, weight 3
    e->GoNext();   // q2 skipped, weight 0.5
    e->GoNext();
    e.choose(1);   // q3 right, weight 1
    e->EvaluateRun(1);
    // Five positions count (3 + 0.5 + 1 + 1 + 2 = 7.5); 4 earned.
    EXPECT_EQ(e->runState.Percent, 53);
}

// The ticks must match the key exactly, in whatever order they are made. A missing answer or an
// extra one earns nothing, with no partial credit, and this must hold for shuffled answers too.
TEST(Scoring, OnlyTheExactSelectionOfQuestion12Counts) {
    // Question 12 of the reference test: answers 2 and 4 are right. The test
    // starts there and the student ticks by the texts seen on screen.
    struct Case {
        std::vector<int> answers;  // answer numbers in the author's order
        bool right;
    } const cases[] = {{{2, 4}, true}, {{4, 2}, true}, {{2, 4, 1}, false}, {{2}, false}, {{4}, false},
                       {{1, 3}, false}, {{1, 2, 3, 4}, false}};
    const auto& reference = content::referenceBundle();
    for (int s1 : {0, 1}) {
        for (const auto& c : cases) {
            // Setting 30 = 12 puts question 12 at position 1, so it can be answered without moving
            // through the test.
            Engine e(reference, {{30, 12}, {21, 1}, {1, s1}});
            e.scriptDraws({PermutationDrawOf(3), PermutationDrawOf(1), PermutationDrawOf(4), PermutationDrawOf(2)});
            e.start();
            ASSERT_EQ(e->runState.Question, 12);
            ASSERT_EQ(e->SingleChoice, 0);
            ASSERT_EQ(e->AnswerPermutation, s1 == 0 ? QStringLiteral("1234") : QStringLiteral("3142"));
            for (int a : c.answers) {
                // The text is looked up by its number in the author's order, and the tick is then
                // made where that text is shown. Under 3142, answers 2 and 4 are ticked at
                // positions 4 and 3, so a key not converted to the screen order would fail.
                const QString text = reference.distrak[12].at(static_cast<std::size_t>(a));
                int shownAt = 0;
                for (int i = 1; i <= 4; ++i)
                    if (e.model().Text_otg[static_cast<std::size_t>(i)].text.endsWith(text)) shownAt = i;
                // Positions start at 1, so 0 can stand for a text that was not found; the test
                // stops there before ticking a position that does not exist.
                ASSERT_NE(shownAt, 0) << text.toStdString();
                e.tick(shownAt);
            }
            e->EvaluateRun(1);
            // Five positions count: 12..16, weight 1 each.
            EXPECT_EQ(e->runState.Percent, c.right ? 20 : 0) << "permutation " << e->AnswerPermutation.toStdString()
                                                              << ", " << c.answers.size() << " ticks";
        }
    }
}

// Setting 41 is the percentage of the question's weight that a hint takes away. At 25 a right
// answer keeps 0.75 of a point, and 0.75 / 5 gives 15 %.
TEST(Scoring, HintCostsItsShareOfTheWeight) {
    struct Case {
        int s41;
        int percent;
    } const cases[] = {{0, 20}, {50, 10}, {100, 0}, {25, 15}};
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{41, c.s41}, {19, 1}, {21, 1}});
        e.start();
        // Asking for the hint opens a box that needs a Yes, so the reply must be in place before
        // the click.
        e.fake.boxes.answers = {BoxAnswer::Yes};
        e->cmdTest_Click(5);
        ASSERT_EQ(e->HintUsed[1], 1);
        e.choose(1);
        e->EvaluateRun(1);
        EXPECT_EQ(e->runState.Percent, c.percent) << "setting 41 = " << c.s41;  // of five positions
    }
}

// Percentages as a person works them out: a hint of 10 % leaves 0.9 of a
// point, and 0.9 of 5 points is 18 %, not one below it.
TEST(Scoring, HintedAnswersGiveTheHandComputedPercent) {
    struct Case {
        int s41;
        const char* answers;  // per position: R right, H right after the hint, W wrong
        int percent;
    } const cases[] = {
        {10, "H", 18},           // 0.9 / 5
        {30, "H", 14},           // 0.7 / 5
        {10, "HRRWW", 58},       // 2.9 / 5
        {10, "HHHRRRRWWW", 67},  // 6.7 / 10
        {20, "HHR", 52},         // 2.6 / 5
        {15, "HHHHHHH", 85},     // 5.95 / 7
        {33, "HRR", 53},         // 2.67 / 5 = 53.4
        {70, "HHHRR", 58},       // 2.9 / 5
        {0, "RRRWWWW", 42},      // 3 / 7 = 42.86
        {110, "H", -2},          // -0.1 / 5
        {150, "HR", 10},         // 0.5 / 5
    };
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{41, c.s41}, {19, 1}, {21, 1}, {2, 1}});
        e.start();
        const std::string answers = c.answers;
        for (std::size_t k = 0; k < answers.size(); ++k) {
            if (k > 0) e->GoNext();
            // The hint has to be taken before the answer is chosen, while the question on screen
            // is still open. The reply is set again for every H because each hint asks anew.
            if (answers[k] == 'H') {
                e.fake.boxes.answers = {BoxAnswer::Yes};
                e->cmdTest_Click(5);
            }
            e.choose(answers[k] == 'W' ? 2 : 1);
        }
        e->EvaluateRun(1);
        // Fractions are cut off, not rounded: 3 / 7 is 42.86 % and gives 42. A cost above 100
        // makes a right answer count against the student, so the result may fall below 0.
        EXPECT_EQ(e->runState.Percent, c.percent) << "setting 41 = " << c.s41 << ", answers " << c.answers;
    }
}

// With every weight 0 the division would be 0 / 0. The result must be a plain 0 %, and since all
// five questions are answered, the boxes are filled as usual.
TEST(Scoring, ZeroTotalWeightGivesZeroPercent) {
    auto b = MakeBundle(5, 4);
    for (int q = 1; q <= 5; ++q) b.otgowori[1][static_cast<std::size_t>(q)] = QStringLiteral("0");
    Engine e(b, {{3, 1}, {21, 1}, {2, 1}});
    e.start();
    AnswerPositions(e, {true, true, true, true, true});
    e->cmdTest_Click(1);
    EXPECT_EQ(e->runState.Percent, 0);
    EXPECT_EQ(e.model().Text_Dru[2].text, QStringLiteral(" 0%"));
    EXPECT_EQ(e.model().Text_Dru[3].text, kWeak);
}

TEST(Grade, LabelOfTheHighestThresholdNotAbovePercent) {
    Engine e(MakeBundle(20, 4), {}, kGrades);
    e.start();
    ASSERT_EQ(e->GradeCount, 3);
    struct Case {
        int percent;
        QString label;
    } const cases[] = {{0, kWeak},
                       {49, kWeak},
                       {50, QStringLiteral("Среден (3.00)")},
                       {69, QStringLiteral("Среден (3.00)")},
                       {70, QStringLiteral("Добър (4.00)")},
                       {89, QStringLiteral("Добър (4.00)")},
                       {100, QStringLiteral("Отличен (6.00)")}};
    for (const Case& c : cases) {
        // Writing the percentage directly reaches values such as 49 and 69, just under a
        // threshold, without building a run for each.
        e->runState.Percent = static_cast<std::int16_t>(c.percent);
        e->ShowGrade();
        EXPECT_EQ(e.model().Text_Dru[3].text, c.label) << c.percent;
    }
}

// The thresholds are searched in stored order up to the first one above the percentage, and the
// label before it is taken. For 50 the search stops at 60, so the grade is weak although 40 comes
// next. For 60 or 95 nothing is above, so the last label stands. The arrays are filled from index
// 1.
TEST(Grade, NonAscendingThresholdsTakeTheFirstThresholdAbove) {
    Engine e(MakeBundle(20, 4));
    e.start();
    e->GradeThresholds[1] = 60;
    e->GradeLabels[1] = QStringLiteral("Шестдесет");
    e->GradeThresholds[2] = 40;
    e->GradeLabels[2] = QStringLiteral("Четиридесет");
    e->GradeCount = 2;
    struct Case {
        int percent;
        QString label;
    } const cases[] = {{50, kWeak}, {39, kWeak}, {60, QStringLiteral("Четиридесет")}, {95, QStringLiteral("Четиридесет")}};
    for (const Case& c : cases) {
        e->runState.Percent = static_cast<std::int16_t>(c.percent);
        e->ShowGrade();
        EXPECT_EQ(e.model().Text_Dru[3].text, c.label) << c.percent;
    }
}

// With no thresholds there is no label to choose, so even 100 % falls back to the weak grade.
TEST(Grade, WithoutGradeLinesEveryPercentIsWeak) {
    Engine e(MakeBundle(20, 4));
    e.start();
    ASSERT_EQ(e->GradeCount, 0);
    for (int percent : {0, 55, 100}) {
        e->runState.Percent = static_cast<std::int16_t>(percent);
        e->ShowGrade();
        EXPECT_EQ(e.model().Text_Dru[3].text, kWeak) << percent;
    }
}

}  // namespace
}  // namespace kv
