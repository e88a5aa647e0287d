// Identification and the start of the run, showing a question, answering,
// moving between the questions and the questions the next button asks.

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using content::Family;
using testing::DrawOf;
using testing::Engine;
using testing::MakeBundle;

const QString kMessage4 = QStringLiteral("Липсват пълни данни за име, клас и номер!");
// Asked when the next button would leave an unanswered question and the student cannot come back
// to it.
const QString kMessage18 = QStringLiteral(
    "В този режим на теста нямате възможност да се върнете към текущия въпрос!\r\n"
    "Действително ли ще оставите този въпрос без отговор?");
const QString kMessage23 = QStringLiteral("Това беше последният въпрос от\r\nтеста. Използвайте бутон оцени.");
const QString kMessage24 = QStringLiteral("Трябва първо да отговорите на\r\nпоставения въпрос от теста.");
// This text and the next are just the beginnings of their messages, so they are compared with
// startsWith and not as a whole.
const QString kMessage26Start = QStringLiteral("В момента работи обучителен режим на теста");
const QString kMessage27Start = QStringLiteral("Нужно е да аргументирате отговора си");

// Works on its own copy of the bundle and empties each list, so no unread explanation can hold up
// the next button when setting 5 is on. The loop variable must be a reference, or just copies of
// the lists would be cleared.
content::BundleData WithoutExplanations(content::BundleData b) {
    for (auto& list : b.textOpis) list.clear();
    return b;
}

// Each case leaves one of the three fields empty. The refusal must change nothing: question 0
// means that the run has not begun, the typed text stays, the fields remain open for correction
// and the clock stands still.
TEST(Identification, RequiredIdentityRefusesAnyEmptyFieldThenStarts) {
    struct Case {
        const char16_t* name;
        const char16_t* number;
        const char16_t* klass;
    } const missing[] = {{u"", u" 7", u"10а"}, {u"Иван Петров Иванов", u"", u"10а"}, {u"Иван Петров Иванов", u" 7", u""}};
    for (const Case& c : missing) {
        Engine e(MakeBundle(20, 4), {{18, 1}});
        e.identify(QString::fromUtf16(c.name), QString::fromUtf16(c.number), QString::fromUtf16(c.klass));
        e->cmdTest_Click(0);
        EXPECT_EQ(e.boxTexts(), QStringList{kMessage4});
        EXPECT_EQ(e->runState.Question, 0);
        EXPECT_EQ(e.model().Text_Dru[0].text, QString::fromUtf16(c.name));
        EXPECT_TRUE(e.model().Text_Dru[0].enabled);
        EXPECT_TRUE(e.model().klas[0].enabled);
        EXPECT_TRUE(e.model().cmdTest[0].enabled);
        EXPECT_EQ(e.model().cmdTest[0].text, QStringLiteral("Въведи"));
        EXPECT_FALSE(e.model().cmdTest[4].enabled);
        EXPECT_FALSE(e.model().Timer1.enabled);

        // Completed, the next press starts the run.
        e.identify();
        e->cmdTest_Click(0);
        // The box count is cumulative, so a count still at 1 means that the second press asked
        // nothing.
        EXPECT_EQ(e.boxCount(), 1U);
        EXPECT_EQ(e->runState.Question, 1);
        EXPECT_EQ(e.model().Text_Dru[0].text, QStringLiteral("Иван Петров Иванов"));
    }
}

TEST(Identification, OptionalIdentityNamesAnAnonymousStudent) {
    Engine e(MakeBundle(20, 4), {{18, 0}});
    e.identify(QString(), QString(), QString());
    e->cmdTest_Click(0);
    EXPECT_EQ(e.boxCount(), 0U);
    EXPECT_EQ(e->runState.Question, 1);
    EXPECT_EQ(e.model().Text_Dru[0].text, QStringLiteral("Анонимен"));
    // Just the name gets a substitute; the number stays empty.
    EXPECT_EQ(e.model().klas[0].items.first(), QString());
}

TEST(Identification, StartFreezesTheIdentityAndSetsUpTheButtons) {
    Engine e(MakeBundle(20, 4), {{3, 1}, {4, 0}, {5, 0}, {2, 0}, {11, 1}, {19, 1}, {9, 0}, {20, 1}});
    // A typed value that is not in the list has to end up first in the items, where the checks
    // below read it.
    e.identify(QStringLiteral("Мария Иванова"), QStringLiteral("31"), QStringLiteral("8в"));  // typed, not listed
    e->cmdTest_Click(0);
    MainWindowModel& m = e.model();
    EXPECT_EQ(m.klas[0].items.first(), QStringLiteral("31"));
    EXPECT_EQ(m.klas[1].items.first(), QStringLiteral("8в"));
    EXPECT_FALSE(m.klas[0].enabled);
    EXPECT_FALSE(m.klas[1].enabled);
    EXPECT_FALSE(m.Text_Dru[0].enabled);
    EXPECT_EQ(m.Text_Dru[0].text, QStringLiteral("Мария Иванова"));
    EXPECT_FALSE(m.Text_Dru[4].visible);
    EXPECT_EQ(m.window.text, QStringLiteral("Тема"));
    EXPECT_EQ(m.cmdTest[0].text, QStringLiteral("Помощ"));
    // Evaluating is on through setting 3. The explanation button next to it is off because
    // settings 4 and 5 are both 0.
    EXPECT_TRUE(m.cmdTest[1].enabled);
    EXPECT_FALSE(m.cmdTest[2].enabled);
    EXPECT_FALSE(m.cmdTest[3].enabled);
    EXPECT_TRUE(m.cmdTest[4].enabled);
    EXPECT_TRUE(m.cmdTest[5].visible);
    EXPECT_FALSE(m.Label1[0].visible);
    EXPECT_TRUE(m.Timer1.enabled);
    EXPECT_EQ(m.Text_otg[7].toolTip, QStringLiteral(" Изложете аргументите за избрания от Вас отговор! "));
    EXPECT_EQ(e->GivenAnswers[0].str(), QStringLiteral("7     "));

    // Pressing the first button again opens the help menu, it never restarts.
    const auto before = e->runState;
    e->cmdTest_Click(0);
    EXPECT_EQ(m.helpPopupRequests, 1);
    EXPECT_EQ(e->runState.Position, before.Position);
    EXPECT_EQ(e.fake.random.seeds, 1);
}

// Option buttons need setting 21 at 1 and a key with at most one right answer. A key without any
// right answer counts as single choice too, while 0101000 gets check boxes whatever the setting
// allows. Exactly one of the two frames is visible.
TEST(Presentation, ChoiceModeFollowsTheNumberOfRightAnswers) {
    struct Case {
        const char* key;
        int s21;
        bool options;
    } const cases[] = {{"1000000", 1, true}, {"0000000", 1, true}, {"0101000", 1, false},
                       {"1000000", 0, false}, {"1111000", 1, false}};
    for (const Case& c : cases) {
        auto b = MakeBundle(20, 4);
        b.otgowori[0][1] = QString::fromLatin1(c.key);
        Engine e(b, {{21, c.s21}});
        e.start();
        EXPECT_EQ(e->SingleChoice, c.options ? 1 : 0) << c.key << " setting 21 = " << c.s21;
        EXPECT_EQ(e.model().Frame[1].visible, c.options) << c.key;
        EXPECT_EQ(e.model().Frame[2].visible, !c.options) << c.key;
    }
}

TEST(Presentation, ShuffledQuestionShowsPositionNotQuestionNumber) {
    auto b = MakeBundle(20, 4);
    // Gives question 10 a weight of its own, so the tooltip below proves that the weight is looked
    // up by question number and not by position.
    b.otgowori[1][10] = QStringLiteral("3");
    Engine e(b, {{0, 1}, {1, 1}, {10, 1}, {11, 1}});
    // Offset 7, step 3: position 1 is question 10. Permutation 3142.
    e.scriptDraws({testing::PermutationDrawOf(3), testing::PermutationDrawOf(1), testing::PermutationDrawOf(4),
                   testing::PermutationDrawOf(2), DrawOf(4), DrawOf(2)});
    e.start();
    const MainWindowModel& m = e.model();
    EXPECT_EQ(e->runState.Question, 10);
    EXPECT_EQ(m.Text_otg[0].text, QStringLiteral(" 1. Въпрос 10"));
    // The three numbers are the current position, the highest position reached and the number of
    // questions.
    EXPECT_EQ(m.Text_Dru[1].text, QStringLiteral("№1/1/20"));
    EXPECT_EQ(m.Text_otg[0].toolTip, QStringLiteral("Относителната тежест на въпроса при оценяване е 3"));
    EXPECT_EQ(m.Text_otg[2].toolTip, QStringLiteral("Ползвайте допълнителната информация чрез менюто Помощ"));
    EXPECT_EQ(m.Text_otg[1].text, QStringLiteral("     Отговор 3"));
    EXPECT_EQ(m.Text_otg[2].text, QStringLiteral("     Отговор 1"));
    // Key 1000000 of question 10: the right answer 1 stands at display position 2.
    EXPECT_EQ(e->DisplayKeys[10].str(), QStringLiteral("010000"));

    e.choose(2);
    e->GoNext();
    // Position p shows question 7 + 3p, so position 2 gives 13, while the label goes on counting
    // positions.
    EXPECT_EQ(e->runState.Question, 13);
    EXPECT_EQ(m.Text_otg[0].text, QStringLiteral(" 2. Въпрос 13"));
    EXPECT_EQ(m.Text_Dru[1].text, QStringLiteral("№2/2/20"));
}

// Three rounds of ticking and clearing make 3 x 2 = 6 changes and leave no answer, so the count
// cannot be derived from the answer.
TEST(Answering, EveryTickAndClearIsCountedUpTo255) {
    Engine e(MakeBundle(20, 4), {{21, 0}});
    e.start();
    for (int i = 0; i < 3; ++i) {
        e.tick(2);
        e.tick(2, false);
    }
    EXPECT_EQ(e->ChangeCounts[1], 6);
    EXPECT_EQ(e.given(), QStringLiteral("000000"));
    e.tick(4);
    EXPECT_EQ(e.given(), QStringLiteral("000100"));

    // Set just below the limit: the first tick reaches 255 and the two events after it leave it
    // there instead of wrapping to 0. The answers still follow the events, ending at "100100" with
    // the earlier tick on 4.
    e->ChangeCounts[1] = 254;
    e.tick(1);
    e.tick(1, false);
    e.tick(1);
    EXPECT_EQ(e->ChangeCounts[1], 255);
    EXPECT_EQ(e.given(), QStringLiteral("100100"));
}

TEST(Answering, OptionButtonKeepsOneSelection) {
    Engine e(MakeBundle(20, 4), {{21, 1}});
    e.start();
    e.choose(3);
    e.choose(1);
    EXPECT_EQ(e.given(), QStringLiteral("100000"));
    // Choosing 1 also releases 3, but the release is not counted: two choices, two changes. Check
    // boxes differ, since clearing one there is a change of its own.
    EXPECT_EQ(e->ChangeCounts[1], 2);
}

TEST(Answering, RestoringTheControlsCountsTheirEvents) {
    Engine e(MakeBundle(20, 4), {{21, 0}, {2, 1}});
    e.start();
    e.tick(1);
    e.tick(2);
    ASSERT_EQ(e->ChangeCounts[1], 2);
    // The events of the restored boxes must fall on the question being shown, so the current
    // question has to change before the controls do. Otherwise question 1 would get these two
    // counts, and clearing its boxes would wipe its stored answer.
    e->GoNext();  // question 2 clears both boxes: two events on question 2
    ASSERT_EQ(e->runState.Question, 2);
    EXPECT_EQ(e->ChangeCounts[2], 2);
    EXPECT_EQ(e.given(), QStringLiteral("000000"));
    EXPECT_FALSE(e.model().Otgowor_M[1].checked);
    e->GoBack();  // question 1 ticks them again
    ASSERT_EQ(e->runState.Question, 1);
    // Two ticks by the student and two by the restoring make 4.
    EXPECT_EQ(e->ChangeCounts[1], 4);
    EXPECT_EQ(e.given(), QStringLiteral("110000"));
    EXPECT_TRUE(e.model().Otgowor_M[1].checked);
    EXPECT_TRUE(e.model().Otgowor_M[2].checked);
    EXPECT_FALSE(e.model().Otgowor_M[3].checked);
}

// Reads the option buttons alone, so its callers set 21 to 1. After the loop one of the two flags
// must still be true; a mixture of open and locked answers leaves both false and fails the test
// here.
bool OptionsEnabled(MainWindowModel& m) {
    bool all = true;
    bool none = true;
    for (int i = 1; i <= 4; ++i) {
        all = all && m.Otgowor_E[static_cast<std::size_t>(i)].enabled;
        none = none && !m.Otgowor_E[static_cast<std::size_t>(i)].enabled;
    }
    EXPECT_TRUE(all || none) << "some answers locked, others not";
    return all;
}

// Any of settings 3, 4 and 5 is enough to lock an answered question on return; shuffling the
// questions (setting 0) makes no difference. The lock covers the way back, not the highest
// position reached, and never an unanswered question.
TEST(Navigation, ReturningToAnAnsweredQuestionLocksItWhenEvaluationOrExplanationsAreOn) {
    struct Case {
        int s0, s3, s4, s5;
        bool locks;
    } const cases[] = {{0, 0, 0, 0, false}, {0, 1, 0, 0, true}, {0, 0, 1, 0, true},
                       {0, 0, 0, 1, true},  {1, 1, 0, 0, true}, {1, 0, 0, 0, false}};
    for (const Case& c : cases) {
        Engine e(WithoutExplanations(MakeBundle(20, 4)),
                 {{0, c.s0}, {3, c.s3}, {4, c.s4}, {5, c.s5}, {2, 1}, {6, 1}, {21, 1}, {19, 1}});
        e.scriptDraws({DrawOf(4), DrawOf(2)});  // shuffled: 10, 13, 16, 19, ...
        e.start();
        // Read from the engine because it depends on the case: question 1 in the fixed order,
        // question 10 in the shuffled one.
        const int first = e->runState.Question;
        e.choose(1);
        e->GoNext();
        EXPECT_TRUE(OptionsEnabled(e.model())) << "first visit, case s0 " << c.s0 << " s3 " << c.s3;
        e.choose(2);
        e->GoBack();
        ASSERT_EQ(e->runState.Question, first);
        EXPECT_EQ(OptionsEnabled(e.model()), !c.locks) << "s0 " << c.s0 << " s3 " << c.s3 << " s4 " << c.s4
                                                       << " s5 " << c.s5;
        if (c.locks) {
            EXPECT_FALSE(e.model().cmdTest[5].enabled);
            EXPECT_TRUE(e.model().Text_otg[7].locked);
        }
        e->GoNext();  // back at the highest position reached: open again
        EXPECT_EQ(e->runState.Position, 2);
        EXPECT_TRUE(OptionsEnabled(e.model()));
        // The answer to position 2 was given before going back and must still be there afterwards.
        EXPECT_EQ(e.given(), QStringLiteral("010000"));

        // Leaves a gap behind the highest position, to see that the lock depends on the answer and
        // not just on the position.
        e->GoNext();  // position 3 left unanswered (setting 6), then returned to
        e->GoNext();
        ASSERT_EQ(e->runState.Position, 4);
        e->GoBack();
        EXPECT_TRUE(OptionsEnabled(e.model())) << "an unanswered question stays open";
    }
}

// The questions still without an answer are listed by position; where the
// configuration lets the student go back, one already reached is gone to at
// once, as the back button goes (the highest position stays, forward as far as
// it). Without the way back, before the start or past what was reached: never.
TEST(Navigation, AReachedQuestionWithoutAnAnswerIsGoneToWhereGoingBackIsAllowed) {
    Engine e(WithoutExplanations(MakeBundle(20, 4)), {{2, 1}, {6, 1}, {21, 1}});
    EXPECT_FALSE(e->CanGoToPosition(1));
    // The list is empty before the start, not filled with all positions.
    EXPECT_TRUE(e->UnansweredPositions().isEmpty());
    e.start();
    MainWindowModel& m = e.model();
    EXPECT_FALSE(e->CanGoToPosition(1));  // where the student is
    e->GoNext();                          // 1 left without an answer
    e.choose(2);
    e->GoNext();
    e->GoNext();  // 3 left too
    ASSERT_EQ(e->runState.Position, 4);
    // The list holds the gaps 1 and 3, the current position 4 and the positions not reached yet,
    // so being listed does not mean that a position can be gone to.
    QList<int> open{1, 3};
    for (int p = 4; p <= 20; ++p) open << p;
    EXPECT_EQ(e->UnansweredPositions(), open);
    // One position below the range, one just past the highest reached (4) and one past the last
    // question.
    for (int p : {0, 5, 21}) EXPECT_FALSE(e->CanGoToPosition(p)) << p;
    // A refused move reports false and leaves the position as it was.
    EXPECT_FALSE(e->GoToPosition(5));
    EXPECT_EQ(e->runState.Position, 4);

    ASSERT_TRUE(e->GoToPosition(1));
    EXPECT_EQ(e->runState.Position, 1);
    EXPECT_EQ(e->runState.MaxPosition, 4);
    EXPECT_EQ(m.Text_Dru[1].text, QStringLiteral("№1/4/20"));
    EXPECT_TRUE(m.Text_otg[0].text.startsWith(QStringLiteral(" 1. ")));
    EXPECT_EQ(m.focusRequest, m.Text_otg[0].name);
    EXPECT_TRUE(m.Otgowor_E[1].enabled);  // still open: it can be answered
    e.choose(3);
    // Answering position 1 takes it off the list at once, without the question being left first.
    EXPECT_EQ(e->UnansweredPositions().first(), 3);
    ASSERT_TRUE(e->GoToPosition(3));  // forward, within what was reached
    EXPECT_EQ(m.Text_Dru[1].text, QStringLiteral("№3/4/20"));
    EXPECT_FALSE(m.Otgowor_E[1].checked);

    // Forward only from a question the next button would leave: where none may
    // stay without an answer, the one gone back to is answered first.
    Engine strict(WithoutExplanations(MakeBundle(20, 4)), {{2, 1}, {6, 0}, {21, 0}});
    strict.start();
    for (int p = 1; p <= 3; ++p) {
        // Setting 21 is 0 in this run, so the answers are check boxes and have to be ticked, not
        // chosen. They can be cleared again too, which the steps below rely on.
        strict.tick(1);
        strict->GoNext();
    }
    ASSERT_EQ(strict->runState.Position, 4);
    ASSERT_TRUE(strict->GoToPosition(2));
    strict.tick(1, false);  // the answer taken back: the question is open again
    ASSERT_EQ(strict->UnansweredPositions().first(), 2);
    EXPECT_FALSE(strict->CanGoToPosition(4));
    EXPECT_FALSE(strict->GoToPosition(4));
    EXPECT_EQ(strict->runState.Position, 2);
    EXPECT_TRUE(strict->CanGoToPosition(1));  // back is always the back button's way
    // A different answer than before will do: what opens the way forward is that there is one, not
    // which.
    strict.tick(3);
    EXPECT_TRUE(strict->GoToPosition(4));

    Engine exam(WithoutExplanations(MakeBundle(20, 4)), {{2, 0}, {6, 1}, {21, 1}});
    exam.start();
    exam.choose(1);
    exam->GoNext();
    ASSERT_EQ(exam->runState.Position, 2);
    EXPECT_FALSE(exam->CanGoToPosition(1));
    EXPECT_FALSE(exam->GoToPosition(1));
    EXPECT_EQ(exam->runState.Position, 2);
    // The list is kept even where going back is not allowed; position 1 is absent from it because
    // it was answered.
    EXPECT_EQ(exam->UnansweredPositions().first(), 2);
}

// Setting 2 decides whether the student is asked and setting 6 whether the question may be left.
// With both at 0 the question is asked, yet a yes does not move on. With setting 2 at 1 nothing is
// asked and setting 6 decides alone.
TEST(Navigation, NextOnAnUnansweredQuestion) {
    struct Case {
        int s2, s6;
        BoxAnswer answer;
        bool asks;
        int position;
    } const cases[] = {
        {0, 0, BoxAnswer::No, true, 1},   {0, 0, BoxAnswer::Yes, true, 1}, {0, 1, BoxAnswer::No, true, 1},
        {0, 1, BoxAnswer::Yes, true, 2},  {1, 0, BoxAnswer::Yes, false, 1}, {1, 1, BoxAnswer::Yes, false, 2},
    };
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{2, c.s2}, {6, c.s6}, {21, 1}});
        e.start();
        e.fake.boxes.answers = {c.answer};
        e->GoNext();
        EXPECT_EQ(e.boxTexts(), c.asks ? QStringList{kMessage18} : QStringList{})
            << "s2 " << c.s2 << " s6 " << c.s6;
        EXPECT_EQ(e->runState.Position, c.position) << "s2 " << c.s2 << " s6 " << c.s6;
        EXPECT_EQ(e->runState.MaxPosition, c.position);
        // Both %1 are filled by the single arg() call. Position and highest position agree because
        // this run has not gone back.
        EXPECT_EQ(e.model().Text_Dru[1].text, QStringLiteral("№%1/%1/20").arg(c.position));
        EXPECT_EQ(e->GivenAnswers[1].str(), QStringLiteral("000000"));
    }
}

TEST(Navigation, AnsweredQuestionMovesOnWithoutAsking) {
    Engine e(MakeBundle(20, 4), {{2, 0}, {6, 0}, {21, 1}});
    e.start();
    e.choose(1);
    e->GoNext();
    EXPECT_EQ(e.boxCount(), 0U);
    EXPECT_EQ(e->runState.Position, 2);
}

// The run ends at the compulsory count when setting 8 is 1 and going back is off; the -1 case
// shows that other values of setting 2 than 1 count as off.
TEST(Navigation, NextAtTheCompulsoryCountEndsTheRunInTheExamMode) {
    struct Case {
        int s8, s2;
        bool ends;
    } const cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {1, -1, true}};
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{8, c.s8}, {2, c.s2}, {6, 1}, {21, 1}, {31, 3}});
        // The count is 5 although setting 31 asks for 3, so the loop below has to answer four
        // questions to reach it.
        ASSERT_EQ(e->CompulsoryCount, 5);
        e.start();
        for (int k = 1; k <= 4; ++k) {
            e.choose(1);
            e->GoNext();
        }
        ASSERT_EQ(e->runState.Position, 5);
        ASSERT_EQ(e.boxCount(), 0U);
        // Where message 18 is asked, the no keeps the student at position 5. Where the run ends,
        // the reply must stay unused.
        e.fake.boxes.answers = {BoxAnswer::No};
        e->GoNext();  // position 5 unanswered
        EXPECT_EQ(e->ended(), c.ends) << "s8 " << c.s8 << " s2 " << c.s2;
        EXPECT_EQ(e.fake.process.ends, c.ends ? 1 : 0);
        if (c.ends) {
            EXPECT_EQ(e.boxCount(), 0U) << "the end asks nothing";
            EXPECT_FALSE(e.model().Timer1.enabled);
            e->cmdTest_Click(4);  // nothing runs after the end
            EXPECT_EQ(e->runState.Position, 5);
        }
    }
}

TEST(Navigation, LastQuestionStaysAndStillKeepsTheArgument) {
    auto b = MakeBundle(5, 4);
    b.otgowori[0][5] = QStringLiteral("1000001");  // question 5 asks for an argument
    // Setting 8 is 0, so reaching position 5 does not end the run and the next button meets the
    // end of the questions instead.
    Engine e(b, {{21, 1}, {8, 0}});
    e.start();
    for (int k = 1; k <= 4; ++k) {
        e.choose(1);
        e->GoNext();
    }
    ASSERT_EQ(e->runState.Position, 5);
    ASSERT_TRUE(e.lastBox().startsWith(kMessage27Start));
    EXPECT_EQ(e.model().Text_otg[7].text, QStringLiteral("?"));
    EXPECT_FALSE(e.model().Text_otg[7].locked);
    e.choose(1);
    e.model().Text_otg[7].text = QStringLiteral("Защото първият е верен.");
    const auto before = e.boxCount();
    e->GoNext();
    EXPECT_EQ(e.boxCount(), before + 1);
    EXPECT_EQ(e.lastBox(), kMessage23);
    EXPECT_EQ(e->runState.Position, 5);
    EXPECT_FALSE(e->ended());
    // The argument is stored although the position does not change. If storing depended on moving
    // to another question, the argument of the last one would be lost.
    EXPECT_EQ(e->bundle().row(Family::Distrak, 5, 7), QStringLiteral("Защото първият е верен."));
    EXPECT_TRUE(e.model().Text_otg[7].locked);
}

TEST(Navigation, ArgumentQuestionAsksEveryTimeItIsShown) {
    auto b = MakeBundle(20, 4);
    b.otgowori[0][2] = QStringLiteral("1000001");
    // Setting 20 is 0, so the argument is asked for through the seventh digit of question 2 alone;
    // question 1 shows a locked field and no box.
    Engine e(b, {{21, 1}, {2, 1}, {20, 0}});
    e.start();
    EXPECT_EQ(e.boxCount(), 0U);
    EXPECT_TRUE(e.model().Text_otg[7].locked);
    e.choose(1);
    e->GoNext();
    ASSERT_EQ(e->runState.Question, 2);
    EXPECT_TRUE(e.lastBox().startsWith(kMessage27Start));
    EXPECT_EQ(e->ArgumentMode, 1);
    // The help menu is closed while an argument is being written and has to open again once the
    // question is left.
    EXPECT_FALSE(e.model().mnu_help.enabled);
    EXPECT_FALSE(e.model().Text_otg[7].locked);
    e.model().Text_otg[7].text = QStringLiteral("моят довод");
    e.choose(1);
    e->GoNext();
    EXPECT_TRUE(e.model().mnu_help.enabled);
    EXPECT_EQ(e->ArgumentMode, 0);
    EXPECT_EQ(e->bundle().row(Family::Distrak, 2, 7), QStringLiteral("моят довод"));
    const auto before = e.boxCount();
    e->GoBack();
    EXPECT_EQ(e.boxCount(), before + 1);
    EXPECT_TRUE(e.lastBox().startsWith(kMessage27Start));
    // On return the field is filled from the stored row and not reset to "?".
    EXPECT_EQ(e.model().Text_otg[7].text, QStringLiteral("моят довод"));
}

// The last mark of HelpFlags is '1' while the explanation is unread. A yes to the warning leaves
// the question all the same; a no opens the explanation, sets the mark to '2' and stays, so the
// next press has nothing left to warn about.
TEST(Navigation, UnreadExplanationWarnsInTheTeachingMode) {
    struct Case {
        int s5;
        BoxAnswer answer;
        bool asks;
        int position;
    } const cases[] = {{1, BoxAnswer::No, true, 1}, {1, BoxAnswer::Yes, true, 2}, {0, BoxAnswer::No, false, 2}};
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{5, c.s5}, {21, 1}});
        e.start();
        EXPECT_EQ(e->HelpFlags[1].str(), c.s5 > 0 ? QStringLiteral("00001") : QStringLiteral("00000"));
        e.choose(1);
        e.fake.boxes.answers = {c.answer};
        e->GoNext();
        ASSERT_EQ(e.boxCount(), c.asks ? 1U : 0U) << "setting 5 = " << c.s5;
        if (c.asks) {
            EXPECT_TRUE(e.lastBox().startsWith(kMessage26Start));
        }
        EXPECT_EQ(e->runState.Position, c.position);
        // Both conditions are needed: the last case also has a no queued, but is never asked.
        if (c.answer == BoxAnswer::No && c.asks) {
            // The explanation is shown instead, and the next press moves on.
            EXPECT_EQ(e->HelpFlags[1].at(5), QLatin1Char('2'));
            EXPECT_TRUE(e.model().Text_otg[7].text.endsWith(QStringLiteral("\r\nВерен отговор: 1")));
            EXPECT_FALSE(e.model().Otgowor_E[1].enabled);
            e->GoNext();
            EXPECT_EQ(e.boxCount(), 1U);
            EXPECT_EQ(e->runState.Position, 2);
        }
    }
}

// Both buttons refuse with the same message and must leave no trace: no result, no change in the
// text field, the explanation still unread and the answers open.
TEST(Navigation, EvaluateOrExplainBeforeAnsweringShowsMessage24) {
    Engine e(MakeBundle(20, 4), {{3, 1}, {5, 1}, {21, 1}});
    e.start();
    const QString field = e.model().Text_otg[7].text;
    e->cmdTest_Click(1);
    e->cmdTest_Click(2);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(e.boxTexts(), (QStringList{kMessage24, kMessage24}));
    EXPECT_EQ(e.model().Text_Dru[2].text, QString());
    EXPECT_EQ(e.model().Text_otg[7].text, field);
    EXPECT_EQ(e->HelpFlags[1].str(), QStringLiteral("00001"));
    EXPECT_TRUE(OptionsEnabled(e.model()));

    // Answered, but only the first position reached: "Оцени" does nothing.
    e.choose(1);
    e->cmdTest_Click(1);
    // The count still at 2 shows that the evaluation was declined silently, unlike the refusal
    // above.
    EXPECT_EQ(e.boxCount(), 2U);
    EXPECT_EQ(e.model().Text_Dru[2].text, QString());
    EXPECT_TRUE(OptionsEnabled(e.model()));
}

TEST(MessageBoxes, OneBoxAtATime) {
    Engine e(MakeBundle(20, 4), {{2, 0}, {21, 1}});
    e.start();
    QString inner;
    bool nested = false;
    e.fake.boxes.onShow = [&] {
        // Keeps the callback from calling itself without end if a second box did open; the test
        // then fails on the box list instead of overflowing the stack.
        if (nested) return;
        nested = true;
        // Asked while another box is open, this returns "No" at once. It neither shows its own
        // text nor uses up the reply queued for message 18.
        inner = e->Greska_Otgowor1(8);  // as a clock tick would ask
        e->cmdTest_Click(4);            // the window does not react meanwhile
    };
    e.fake.boxes.answers = {BoxAnswer::No};
    e->GoNext();  // message 18
    EXPECT_EQ(e.boxTexts(), QStringList{kMessage18});
    EXPECT_EQ(inner, QStringLiteral("No"));
    EXPECT_EQ(e->runState.Position, 1);
    // The flag has to be cleared when the box closes, or later boxes and clicks would be ignored
    // too.
    EXPECT_FALSE(e->messageBoxOpen());
}

}  // namespace
}  // namespace kv
