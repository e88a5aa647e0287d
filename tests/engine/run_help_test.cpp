// The hint button, the explanation, the help texts of the "Помощ" menu and the
// mode description.

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv {
namespace {

using content::Family;
using testing::Engine;
using testing::MakeBundle;
using testing::PermutationDrawOf;

// Compared whole with the box text, so the "\r\n" breaks and the four spaces before the last line
// have to match exactly.
const QString kMessage22 = QStringLiteral(
    "Чрез този бутон ще изключите един от неверните отговори,\r\n"
    "но ще получите по-малък брой точки за този въпрос!\r\n"
    "    Желаете ли подобна помощ?");

// The answers sit in two parallel control arrays, both indexed from 1 by display position. Callers
// pass SingleChoice == 1 to read the option buttons (Otgowor_E); otherwise the check boxes
// (Otgowor_M) are read.
bool Enabled(MainWindowModel& m, int i, bool options) {
    return options ? m.Otgowor_E[static_cast<std::size_t>(i)].enabled : m.Otgowor_M[static_cast<std::size_t>(i)].enabled;
}

// The question number modulo the number of answers gives the starting position, and remainder 0
// stands for the last one: 8 mod 4 = 0 starts at 4. The search then walks upwards, wraps to 1 and
// stops at the first wrong answer. With 1101000 positions 4, 1 and 2 are right, so 3 is removed.
TEST(Hint, RemovesTheFirstWrongAnswerFromQuestionNumberModM) {
    // Question 8, M = 4: the search starts at display position 4.
    struct Case {
        // The key is written in the bundle's answer order, while "removed" is a display position;
        // the two agree unless s1 turns the shuffling of answers on.
        const char* key;
        int s1;
        int removed;
    } const cases[] = {
        {"1000000", 0, 4},
        {"0001000", 0, 1},  // 4 is right: wrap to 1
        {"1001000", 0, 2},  // 4 and 1 right
        {"0011000", 0, 1},
        {"1101000", 0, 3},
        {"0100000", 1, 1},  // permutation 3142 shows answer 2 at position 4
    };
    for (const Case& c : cases) {
        auto b = MakeBundle(20, 4);
        b.otgowori[0][8] = QString::fromLatin1(c.key);
        // The expected positions hold for question 8 alone, so the run has to open there; the
        // ASSERT after the start stops the case if it does not.
        Engine e(b, {{30, 8}, {19, 1}, {21, 1}, {1, c.s1}});
        // The draws spell the permutation 3142: positions 1 to 4 show answers 3, 1, 4 and 2. In
        // the last case the right answer 2 thus stands at position 4, and the search wraps to 1.
        e.scriptDraws({PermutationDrawOf(3), PermutationDrawOf(1), PermutationDrawOf(4), PermutationDrawOf(2)});
        e.start();
        ASSERT_EQ(e->runState.Question, 8);
        // A key with two or more right answers brings check boxes even with setting 21 at 1, so
        // the control array to inspect differs from case to case.
        const bool options = e->SingleChoice == 1;
        // The reply is queued before the click because the box is shown and answered inside
        // cmdTest_Click.
        e.fake.boxes.answers = {BoxAnswer::Yes};
        e->cmdTest_Click(5);
        EXPECT_EQ(e.boxTexts(), QStringList{kMessage22});
        MainWindowModel& m = e.model();
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(m.Text_otg[static_cast<std::size_t>(i)].underline, i == c.removed) << c.key << " at " << i;
            EXPECT_EQ(Enabled(m, i, options), i != c.removed) << c.key << " at " << i;
            // Checks the table as well as the engine. DisplayKeys follows the display order and
            // at() counts from 1, so the position is used as it is.
            EXPECT_EQ(e->DisplayKeys[8].at(c.removed), QLatin1Char('0')) << "a right answer removed: " << c.key;
        }
        EXPECT_EQ(e->HintUsed[8], 1);
        // The first mark of HelpFlags belongs to the hint: '1' while it is offered, '2' once it is
        // used.
        EXPECT_EQ(e->HelpFlags[8].at(1), QLatin1Char('2'));
        EXPECT_FALSE(m.cmdTest[5].enabled);
        // Removing an answer is not giving one: the question still counts as unanswered.
        EXPECT_EQ(e->GivenAnswers[8].str(), QStringLiteral("000000"));
    }
}

// The percent keeps the hint's charge, so its mark stays "2" whenever the
// question is shown again, on the way back or forward again.
TEST(Hint, AUsedHintStaysMarkedUsed) {
    Engine e(MakeBundle(20, 4), {{2, 1}, {6, 1}, {19, 1}, {21, 1}});
    e.start();
    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->cmdTest_Click(5);
    ASSERT_EQ(e->HelpFlags[1].at(1), QLatin1Char('2'));
    // For question 1 the search starts at position 1, which is right here, so position 2 was
    // removed and answer 1 can still be chosen.
    e.choose(1);
    e->GoNext();
    EXPECT_EQ(e->HelpFlags[2].at(1), QLatin1Char('1')) << "offered on the next question";
    e->GoBack();
    ASSERT_EQ(e->runState.Question, 1);
    EXPECT_EQ(e->HelpFlags[1].at(1), QLatin1Char('2'));
    // The second round trip shows the question from marks that already stand at '2'; rebuilding
    // them from the settings alone would bring back '1'.
    e->GoNext();
    e->GoBack();
    EXPECT_EQ(e->HelpFlags[1].at(1), QLatin1Char('2'));
    EXPECT_EQ(e->HintUsed[1], 1);
}

TEST(Hint, RefusedChangesNothing) {
    Engine e(MakeBundle(20, 4), {{19, 1}, {21, 1}});
    e.start();
    // An answer is given before the hint so that a refusal has something to spoil; the last check
    // shows that it survived.
    e.choose(2);
    e.fake.boxes.answers = {BoxAnswer::No};
    e->cmdTest_Click(5);
    EXPECT_EQ(e.boxTexts(), QStringList{kMessage22});
    EXPECT_EQ(e->HintUsed[1], 0);
    EXPECT_EQ(e->HelpFlags[1].at(1), QLatin1Char('1'));
    EXPECT_TRUE(e.model().cmdTest[5].enabled);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(e.model().Text_otg[static_cast<std::size_t>(i)].underline);
        EXPECT_TRUE(e.model().Otgowor_E[static_cast<std::size_t>(i)].enabled);
    }
    EXPECT_EQ(e.given(), QStringLiteral("010000"));
}

// With 1111000 the search goes round all four positions without finding a wrong answer. The
// student has already said yes by then, so a second box reports it, and the hint is neither marked
// as used nor charged.
TEST(Hint, WithEveryAnswerRightRemovesNothingAndCostsNothing) {
    auto b = MakeBundle(20, 4);
    b.otgowori[0][1] = QStringLiteral("1111000");
    Engine e(b, {{19, 1}, {21, 1}, {41, 50}});
    e.start();
    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->cmdTest_Click(5);
    ASSERT_EQ(e.boxCount(), 2U) << "the hint says that it has nothing to remove";
    EXPECT_EQ(e.boxTexts().front(), kMessage22);
    EXPECT_EQ(e->HintUsed[1], 0);
    EXPECT_EQ(e->HelpFlags[1].at(1), QLatin1Char('1'));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(e.model().Text_otg[static_cast<std::size_t>(i)].underline);
        EXPECT_TRUE(e.model().Otgowor_M[static_cast<std::size_t>(i)].enabled);
    }
    // Ticking all four matches the key, so the question is wholly right. One of five positions is
    // worth 100 / 5 = 20 percent, and a charged hint would give less.
    for (int i = 1; i <= 4; ++i) e.tick(i);
    e->EvaluateRun(1);
    EXPECT_EQ(e->runState.Percent, 20);  // full weight: one of five positions
}

// Either setting is enough for the explanation to open and lock the answers. Setting 4 adds the
// bold and underline marks, setting 5 adds the "read" mark in HelpFlags.
TEST(Explanation, LocksAppendsAndMarksByTheSettings) {
    struct Case {
        int s4, s5;
        const char* flags;
    } const cases[] = {{1, 0, "00000"}, {0, 1, "00002"}, {1, 1, "00002"}};
    for (const Case& c : cases) {
        auto b = MakeBundle(20, 4);
        b.otgowori[0][1] = QStringLiteral("0100000");
        // The first entry is left empty; the expected ending consists of the two after it, each
        // led by its own line break.
        b.textOpis[1] = {QString(), QStringLiteral("Верен е вторият."), QStringLiteral("Първият не е.")};
        Engine e(b, {{4, c.s4}, {5, c.s5}, {21, 1}, {19, 1}});
        e.start();
        // A wrong choice is needed so that the two kinds of marking fall on different answers.
        e.choose(1);  // wrong
        e->cmdTest_Click(2);
        MainWindowModel& m = e.model();
        // The table leaves the hint's mark at 0. Setting 19 offers the hint, so the first
        // character is replaced: "00002" is compared as "10002".
        EXPECT_EQ(e->HelpFlags[1].str(), QString::fromLatin1(c.flags).replace(0, 1, QStringLiteral("1")))
            << "s4 " << c.s4 << " s5 " << c.s5;
        EXPECT_TRUE(m.Text_otg[7].text.endsWith(QStringLiteral("\r\nВерен е вторият.\r\nПървият не е.")));
        for (int i = 1; i <= 4; ++i) EXPECT_FALSE(m.Otgowor_E[static_cast<std::size_t>(i)].enabled);
        EXPECT_FALSE(m.cmdTest[5].enabled);
        // The right answer 2 turns bold and the wrong choice 1 is underlined. Answer 3 is wrong
        // too, but was not chosen, so it stays plain.
        EXPECT_EQ(m.Text_otg[2].bold, c.s4 > 0);
        EXPECT_EQ(m.Text_otg[1].underline, c.s4 > 0);
        EXPECT_FALSE(m.Text_otg[1].bold);
        EXPECT_FALSE(m.Text_otg[3].underline);
    }
}

TEST(Explanation, InArgumentModeKeepsTheArgumentAboveASeparator) {
    auto b = MakeBundle(20, 4);
    // The seventh digit of the key asks for an argument; the digits before it belong to the
    // answers.
    b.otgowori[0][1] = QStringLiteral("1000001");
    Engine e(b, {{5, 1}, {21, 1}});
    e.start();
    EXPECT_EQ(e.model().Text_otg[7].text, QStringLiteral("?"));
    e.model().Text_otg[7].text = QStringLiteral("довод");
    e.choose(1);
    e->cmdTest_Click(2);
    const QString once = QStringLiteral("довод\r\n==========\r\n\r\nВерен отговор: 1");
    EXPECT_EQ(e.model().Text_otg[7].text, once);
    // The argument is stored by the first press, before the explanation joins it in the field, so
    // row 7 holds the student's words alone.
    EXPECT_EQ(e->bundle().row(Family::Distrak, 1, 7), QStringLiteral("довод"));
    EXPECT_TRUE(e.model().Text_otg[7].locked);
    e->cmdTest_Click(2);
    EXPECT_EQ(e->bundle().row(Family::Distrak, 1, 7), QStringLiteral("довод"));  // not the first explanation
    // A second press appends the separator and the explanation once more. What stands above the
    // separator is by then partly explanation, which is why the stored row must not be taken from
    // the field again.
    EXPECT_EQ(e.model().Text_otg[7].text, once + QStringLiteral("\r\n==========\r\n\r\nВерен отговор: 1"));
    e->GoNext();
    EXPECT_EQ(e->bundle().row(Family::Distrak, 1, 7), QStringLiteral("довод"));
}

// The argument field also shows help texts and explanations; whatever the
// student does next, what is kept is the argument the student wrote.
TEST(Arguments, TheStudentsOwnArgumentIsKeptInEveryPath) {
    struct Case {
        const char* name;
        // Each action starts with "довод" in the field and answer 1 chosen, and has to leave the
        // question or end the run itself, because the stored row is read straight afterwards.
        std::function<void(Engine&)> act;
        const char* kept;
    } const cases[] = {
        {"help text, then next",
         [](Engine& e) {
             e->MenuClick(QStringLiteral("mnu_help_Za_Test"));
             e->GoNext();
         },
         "довод"},
        {"mode description, then exit",
         [](Engine& e) {
             e->MenuClick(QStringLiteral("mnu_Revim_na_Test"));
             e.fake.boxes.answers = {BoxAnswer::Yes};
             e->MenuClick(e.model().mnuKrajtest.name);
         },
         "довод"},
        {"explanation, then next",
         [](Engine& e) {
             e->cmdTest_Click(2);
             e->GoNext();
         },
         "довод"},
        {"help text, then more written below it",
         [](Engine& e) {
             e->MenuClick(QStringLiteral("mnu_help_Za_Test"));
             // The field now holds the help text and the addition. Stored is the earlier argument
             // with the addition behind it, without the help text between them.
             e.model().Text_otg[7].text += QStringLiteral("\r\nи още");
             e->GoNext();
         },
         "довод\r\nи още"},
        {"help text replaced by a new argument",
         [](Engine& e) {
             e->MenuClick(QStringLiteral("mnu_help_Za_Test"));
             // Overwriting the help text makes a new argument, which replaces "довод" instead of
             // being joined to it.
             e.model().Text_otg[7].text = QStringLiteral("нов довод");
             e->GoNext();
         },
         "нов довод"},
        {"the test's time runs out",
         [](Engine& e) {
             // The clock ends the run without a button being pressed, so the argument has to be
             // stored on this way out too.
             e.second(61);
             EXPECT_TRUE(e->ended());
         },
         "довод"},
    };
    for (const Case& c : cases) {
        auto b = MakeBundle(20, 4);
        b.otgowori[0][1] = QStringLiteral("1000001");
        Engine e(b, {{5, 1}, {21, 1}, {2, 1}, {6, 1}, {34, 1}});
        e.start();
        e.model().Text_otg[7].text = QStringLiteral("довод");
        e.choose(1);
        c.act(e);
        // The expected text is Cyrillic in UTF-8. fromLatin1, which serves for the digit keys,
        // would turn each letter into two wrong characters.
        EXPECT_EQ(e->bundle().row(Family::Distrak, 1, 7), QString::fromUtf8(c.kept)) << c.name;
    }
}

TEST(HelpTexts, GeneralListsShowEveryRowEachWithItsLineBreak) {
    // The run is not started: the general lists open before it as well.
    Engine e(content::referenceBundle());
    e->MenuClick(QStringLiteral("mnu_Test_Dis_Otgowori0"));
    EXPECT_EQ(e.model().Text_otg[7].text,
              QStringLiteral(" Списък на използвана литература \r\n"
                             "1. Денев, Й., Р. Павлов, Я. Деметрович. Дискретна математика. София, Наука и изкуство.\r\n"
                             "2. Манев, К. Увод в дискретната математика. София, КЛМН.\r\n"
                             "3. Rosen, K. H. Discrete Mathematics and Its Applications. McGraw-Hill.\r\n"));
    e->MenuClick(QStringLiteral("mnu_help_Ochakw_rez"));
    EXPECT_TRUE(e.model().Text_otg[7].text.startsWith(QStringLiteral(" Въведение\r\nТестът обхваща")));
    // The heading row ends with a line break too, so nine breaks stand for nine rows. Starting
    // with the heading also shows that the previous list was replaced, not added to.
    EXPECT_EQ(e.model().Text_otg[7].text.count(QStringLiteral("\r\n")), 9);
    e->MenuClick(QStringLiteral("mnu_help_dopuln_pomosh"));
    EXPECT_TRUE(e.model().Text_otg[7].text.startsWith(QStringLiteral(" Основни понятия\r\nБулева функция")));
    EXPECT_TRUE(e.model().Text_otg[7].text.endsWith(QStringLiteral("булева функция.\r\n")));
}

TEST(HelpTexts, PerQuestionHelpShowsRowZeroAndMarksItsUse) {
    Engine e(content::referenceBundle(), {{10, 1}, {11, 1}, {21, 1}, {2, 1}});
    e.start();
    MainWindowModel& m = e.model();
    // Question 1 has help on the question and on its answers, nothing else.
    EXPECT_TRUE(m.mnu_help_dopuln_wypros.visible);
    EXPECT_TRUE(m.mnu_Test_Dis_OtgoworiN.visible);
    EXPECT_FALSE(m.mnu_help_dopuln_pomoshN.visible);
    EXPECT_TRUE(m.cmdTest[0].visible);
    EXPECT_TRUE(m.cmdTest[0].enabled);
    // The second and third marks stand for the help on the question and on its answers, with the
    // same '1' for offered and '2' for used as the hint has.
    EXPECT_EQ(e->HelpFlags[1].str(), QStringLiteral("01100"));

    e->MenuClick(QStringLiteral("mnu_help_dopuln_wypros"));
    EXPECT_EQ(m.Text_otg[7].text,
              QStringLiteral(" Булевата функция се определя напълно от стойностите си върху всички набори на аргументите.\r\n"));
    EXPECT_EQ(e->HelpFlags[1].str(), QStringLiteral("02100"));
    // Opened twice on purpose: the text must appear once and the mark must stay at '2'.
    e->MenuClick(QStringLiteral("mnu_Test_Dis_OtgoworiN"));
    e->MenuClick(QStringLiteral("mnu_Test_Dis_OtgoworiN"));
    EXPECT_EQ(m.Text_otg[7].text, QStringLiteral(" Пресметнете първо броя на наборите на две променливи.\r\n"));
    EXPECT_EQ(e->HelpFlags[1].str(), QStringLiteral("02200"));

    // Question 2 has none: the items and the help button go.
    e.choose(1);
    e->GoNext();
    EXPECT_FALSE(m.mnu_help_dopuln_wypros.visible);
    EXPECT_FALSE(m.mnu_Test_Dis_OtgoworiN.visible);
    EXPECT_FALSE(m.cmdTest[0].visible);
    EXPECT_EQ(e->HelpFlags[2].str(), QStringLiteral("00000"));
    // The marks stay when the question comes back.
    e->GoBack();
    EXPECT_EQ(e->HelpFlags[1].str(), QStringLiteral("02200"));
}

// With the help button off, a question with help keeps the button hidden
// (it would still read "Въведи"); its help is in the Help menu all the same.
TEST(HelpTexts, WithTheHelpButtonOffTheHelpIsInTheMenuOnly) {
    Engine e(content::referenceBundle(), {{10, 1}, {11, 0}, {21, 1}, {2, 1}});
    e.start();
    MainWindowModel& m = e.model();
    EXPECT_TRUE(m.mnu_help_dopuln_wypros.visible);
    EXPECT_FALSE(m.cmdTest[0].visible);
    EXPECT_FALSE(m.cmdTest[0].enabled);
    e->MenuClick(QStringLiteral("mnu_help_dopuln_wypros"));
    EXPECT_EQ(e->HelpFlags[1].str(), QStringLiteral("02100"));
}

TEST(ModeDescription, DescribesTheSettingsThatEqualOne) {
    // Setting 0 is 2 and setting 1 is 0. Neither equals 1, so the test is described as static
    // although one of them is not zero.
    Engine e(MakeBundle(20, 4), {{0, 2}, {1, 0}, {21, 1}, {2, 1}, {20, 0}, {5, 1}, {31, 12}});
    e->MenuClick(QStringLiteral("mnu_Revim_na_Test"));
    EXPECT_EQ(e.model().Text_otg[7].text,
              QStringLiteral(" \r\nРежимът на теста в момента е:"
                             "\r\n   - статичен - без промяна поредността на въпроси/отговори"
                             "\r\n   - едновариантен отговор"
                             "\r\n   - с възможност за връщане към предходен въпрос"
                             "\r\n   - затворен тест"
                             "\r\n   - обучаващ и оценяващ"
                             "\r\n     Броят въпроси в теста е 20"
                             "\r\n     Минималният брой въпроси, на който задължително трябва да отговорите е  12"));
}

TEST(ModeDescription, OtherValuesAndTheUnclampedQuestionCount) {
    // The bundle states "80" but holds 20 questions, and the description repeats the 80. Settings
    // 2 and 5 are 2, which reads as "off" here. Setting 31 at 0 gives a minimum of 5, whereas the
    // 12 of the test above is shown as it is.
    Engine e(MakeBundle(20, 4, QStringLiteral("80")), {{1, 1}, {21, 0}, {2, 2}, {20, 1}, {5, 2}, {31, 0}});
    e.start();
    ASSERT_EQ(e->ArgumentMode, 1);
    // The description has to replace this text completely; the comparison of the whole field would
    // fail if a piece of the argument stayed in it.
    e.model().Text_otg[7].text = QStringLiteral("недовършен довод");
    e->MenuClick(QStringLiteral("mnu_Revim_na_Test"));
    EXPECT_EQ(e.model().Text_otg[7].text,
              QStringLiteral(" \r\nРежимът на теста в момента е:"
                             "\r\n   - динамичен  - с промяна поредността на въпроси/отговори"
                             "\r\n   - многовариантен отговор"
                             "\r\n   - без възможност за връщане към предходен въпрос"
                             "\r\n   - полуотворен тест - задължително се въвежда текст за аргументиране на отговора"
                             "\r\n   - оценяващ"
                             "\r\n     Броят въпроси в теста е 80"
                             "\r\n     Минималният брой въпроси, на който задължително трябва да отговорите е  5"));
}

}  // namespace
}  // namespace kv
