// The order of the questions and the answers: the order map, the drawn step
// and offset, the answer permutation, the answer labels and the masks
// between the author's order and the order on screen.

#include "run/answers.h"
#include "support/engine_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kv {
namespace {

using testing::DrawOf;
using testing::Engine;
using testing::MakeBundle;
using testing::PermutationDrawOf;

// Checks the arithmetic that decides which question and which answer stands at each place on
// screen. Most tests build an Engine from a generated bundle and a map of settings, script the
// random draws, run Poema_Nastrojki and then read the order fields it leaves behind. The draws are
// taken from one queue, so they must be scripted before that call and in the order they are used:
// offset first, then step, or the digits of the permutation. OrderMap, AnswerLabel and PermuteMask
// are also called directly with tables of values.
std::vector<int> OrderOf(TestNach& t) {
    std::vector<int> order;
    for (int k = 1; k <= t.QuestionCount; ++k) order.push_back(t.QuestionAt(k));
    return order;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The question at position k is (step * k + offset) mod N, with a remainder of 0 read as N because
// questions are numbered from 1. Step 3, offset 7 and N 20 give 40 mod 20 = 0 at k = 11, so
// question 20.
TEST(OrderMap, AffineMapWithZeroStandingForN) {
    struct Case {
        int step, offset, n, k, q;
    } const cases[] = {
        {3, 7, 20, 1, 10}, {3, 7, 20, 5, 2}, {3, 7, 20, 11, 20}, {3, 7, 20, 20, 7},
        {1, 0, 20, 20, 20}, {7, 29, 20, 1, 16},  // an offset above N
        {29, 29, 70, 70, 29},                    // the largest values fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrderMap(c.step, c.offset, c.n, c.k), c.q)
            << "step " << c.step << " offset " << c.offset << " N " << c.n << " k " << c.k;
}

TEST(QuestionOrder, DrawnOffsetAndStepFollowThePrimeTable) {
    // Offset: draw 4 picks 7. Step: 2 and 5 divide 20 and are drawn again, 3 stays.
    Engine e(MakeBundle(20, 4), {{0, 1}});
    e.scriptDraws({DrawOf(4), DrawOf(1), DrawOf(3), DrawOf(2)});
    e->Poema_Nastrojki();
    EXPECT_EQ(e->OrderOffset, 7);
    EXPECT_EQ(e->OrderStep, 3);
    // Position 1 is 3 + 7 = 10 and position 5 is 22 mod 20 = 2. Since 3 shares no factor with 20,
    // the 20 positions reach 20 different questions.
    EXPECT_EQ(OrderOf(*e), (std::vector<int>{10, 13, 16, 19, 2, 5, 8, 11, 14, 17, 20, 3, 6, 9, 12, 15, 18, 1, 4, 7}));
    EXPECT_EQ(e->AnswerPermutation, QStringLiteral("1234"));
    // An empty queue proves that both rejected step draws were really consumed; a step search that
    // stopped early would leave values behind.
    EXPECT_TRUE(e.fake.random.values.empty()) << "draws left over";
    EXPECT_GE(e.fake.random.seeds, 1);
}

TEST(QuestionOrder, SkipDrawDiscardsAsManyValuesAsItSays) {
    // Skip draw 3: three values dropped, then the offset draw 10 picks 29 and
    // the step draw 7 picks 17.
    Engine e(MakeBundle(20, 4), {{0, 1}});
    // The queue is filled directly because the leading skip draw is part of this case. The three
    // draws of 1 would pick the prime 2 if they were not dropped, so a wrong skip count shows up
    // in the offset or the step.
    e.fake.random.values = {DrawOf(3), DrawOf(1), DrawOf(1), DrawOf(1), DrawOf(10), DrawOf(7)};
    e->Poema_Nastrojki();
    EXPECT_EQ(e->OrderOffset, 29);
    EXPECT_EQ(e->OrderStep, 17);
    EXPECT_EQ(e->QuestionAt(1), 6);  // (17 + 29) mod 20
}

// Setting 30 names the question to start from and turns the order into a rotation with step 1.
// With 25 and N = 20 the offset is 24, so position 1 is 25 mod 20 = 5. Values 0 and 1 both leave
// the order as it is.
TEST(QuestionOrder, SettingsChooseFixedRotationOrShuffle) {
    struct Case {
        int s0, s30;
        std::vector<int> order;
    } const cases[] = {
        {0, 0, Range(1, 20)},
        {0, 1, Range(1, 20)},
        {0, 5, Concat(Range(5, 20), Range(1, 4))},
        {1, 5, Concat(Range(5, 20), Range(1, 4))},  // setting 30 wins over setting 0
        {2, 25, Concat(Range(5, 20), Range(1, 4))},  // a rotation by 24 mod 20
    };
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{0, c.s0}, {30, c.s30}});
        // These draws would give offset 7 and step 3, putting question 10 first, so a shuffle that
        // ran by mistake could not pass for a rotation.
        e.scriptDraws({DrawOf(4), DrawOf(2)});
        e->Poema_Nastrojki();
        EXPECT_EQ(OrderOf(*e), c.order) << "setting 0 = " << c.s0 << ", setting 30 = " << c.s30;
    }
}

TEST(QuestionOrder, StepNeverDividesThirty) {
    // Whatever prime comes first, 2, 3 and 5 are drawn again; the first prime
    // of the sequence that does not divide 30 stays.
    for (int first = 1; first <= 10; ++first) {
        Engine e(MakeBundle(30, 4), {{0, 1}});
        e.scriptDraws({DrawOf(1)});  // offset 2
        // Queues all ten primes once, starting at the one under test and wrapping round, after the
        // offset draw already in the queue. For first = 3 the step draws are 5, 7 and so on: 5
        // divides 30 and 7 stays.
        for (int i = 0; i < 10; ++i) e.fake.random.values.push_back(DrawOf((first - 1 + i) % 10 + 1));
        e->Poema_Nastrojki();
        const int expected = first <= 3 ? 7 : std::vector<int>{2, 3, 5, 7, 11, 13, 17, 19, 23, 29}[first - 1];
        EXPECT_EQ(e->OrderStep, expected) << "first step draw " << first;
        const std::vector<int> order = OrderOf(*e);
        // A set drops duplicates, so 30 entries mean that no question is repeated or lost. A step
        // of 5 would come back to the same question after 6 positions.
        EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 30U) << "first step draw " << first;
    }
}

TEST(AnswerPermutation, DrawsRejectZeroAndDigitsAlreadyTaken) {
    // M = 4: draws modulo 5. 3, then 0 and 3 again (both drawn anew), 1, 4, 2.
    Engine e(MakeBundle(20, 4), {{1, 1}});
    e.scriptDraws({PermutationDrawOf(8), PermutationDrawOf(100), PermutationDrawOf(13), PermutationDrawOf(1),
                   PermutationDrawOf(49), PermutationDrawOf(97)});
    e->Poema_Nastrojki();
    EXPECT_EQ(e->AnswerPermutation, QStringLiteral("3142"));
    // Each digit handed out is overwritten with 0 in the pool, so a pool of zeros means that all
    // four answers have been placed.
    EXPECT_EQ(e->PermutationPool, QStringLiteral("0000"));
    // Setting 0 is not given here, so shuffling the answers must leave the questions in their own
    // order: step 1 and offset 0 map k to k.
    EXPECT_EQ(e->OrderStep, 1);
    EXPECT_EQ(e->OrderOffset, 0);
}

TEST(AnswerPermutation, SettingOneZeroKeepsTheAuthorsOrderAnyOtherValueShuffles) {
    struct Case {
        int s1;
        int m;
        const char* permutation;
    } const cases[] = {{0, 4, "1234"}, {0, 6, "123456"}, {-1, 4, "2413"}, {3, 4, "2413"}};
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, c.m), {{1, c.s1}});
        // Modulo 5 these draws are 2, 4, 1 and 3, hence 2413. The rows with setting 1 = 0 get the
        // same draws and must still show the author's order.
        e.scriptDraws({PermutationDrawOf(2), PermutationDrawOf(4), PermutationDrawOf(6), PermutationDrawOf(3)});
        e->Poema_Nastrojki();
        EXPECT_EQ(e->AnswerPermutation, QString::fromLatin1(c.permutation)) << "setting 1 = " << c.s1;
    }
}

TEST(AnswerPermutation, SixAnswersTakeDrawsModuloSeven) {
    Engine e(MakeBundle(20, 6), {{1, 1}});
    // 100 mod 7 = 2, 7 -> 0 (again), 13 -> 6, 99 -> 1, 5, 4 -> 4, 3.
    e.scriptDraws({PermutationDrawOf(100), PermutationDrawOf(7), PermutationDrawOf(13), PermutationDrawOf(99),
                   PermutationDrawOf(5), PermutationDrawOf(4), PermutationDrawOf(3)});
    e->Poema_Nastrojki();
    EXPECT_EQ(e->AnswerPermutation, QStringLiteral("261543"));
}

// A result of "0" means the digit is not available, whether it was taken before, lies above M or
// is 0 itself. The pool stays unchanged in those cases, which is what lets a rejected draw simply
// be repeated.
TEST(AnswerPermutation, TakeFromPoolGivesEachDigitOnce) {
    Engine e(MakeBundle(20, 4));
    e->PermutationPool = QStringLiteral("1234");
    EXPECT_EQ(e->TakeFromPool(QStringLiteral("3")), QStringLiteral("3"));
    EXPECT_EQ(e->PermutationPool, QStringLiteral("1204"));
    EXPECT_EQ(e->TakeFromPool(QStringLiteral("3")), QStringLiteral("0"));
    EXPECT_EQ(e->TakeFromPool(QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(e->TakeFromPool(QStringLiteral("5")), QStringLiteral("0"));  // not among M = 4
    EXPECT_EQ(e->PermutationPool, QStringLiteral("1204"));
}

TEST(AnswerLabels, ElevenStylesFiveCharactersEach) {
    struct Case {
        int style;
        const char16_t* first;  // display position 1
        const char16_t* third;
        const char16_t* sixth;
    } const cases[] = {
        {0, u"     ", u"     ", u"     "},
        {1, u" -   ", u" -   ", u" -   "},
        {2, u" *   ", u" *   ", u" *   "},
        {3, u" 1.  ", u" 3.  ", u" 6.  "},
        {4, u" 1)  ", u" 3)  ", u" 6)  "},
        {5, u" A.  ", u" C.  ", u" F.  "},
        {6, u" a)  ", u" c)  ", u" f)  "},
        {7, u" А.  ", u" В.  ", u" Е.  "},
        {8, u" а)  ", u" в)  ", u" е)  "},
        {9, u" I.  ", u" III.", u" VI. "},
        {10, u" i)  ", u" iii)", u" vi) "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerLabel(c.style, 1), QString::fromUtf16(c.first)) << "style " << c.style;
        EXPECT_EQ(AnswerLabel(c.style, 3), QString::fromUtf16(c.third)) << "style " << c.style;
        EXPECT_EQ(AnswerLabel(c.style, 6), QString::fromUtf16(c.sixth)) << "style " << c.style;
        // The fixed width keeps the answer texts aligned under each other. The longest numeral
        // checked, III with its dot or bracket, uses up all the padding.
        EXPECT_EQ(AnswerLabel(c.style, 1).size(), 5) << "style " << c.style;
    }
    // The Cyrillic capital is U+0410, not the Latin A.
    EXPECT_EQ(AnswerLabel(7, 1).at(1).unicode(), 0x0410);
}

TEST(AnswerLabels, StandBeforeTheAnswerTextsInDisplayOrder) {
    // Permutation 2143 and style 7: position 1 shows answer 2 after " А.  ".
    Engine e(MakeBundle(20, 4), {{1, 1}, {40, 7}});
    e.scriptDraws({PermutationDrawOf(2), PermutationDrawOf(1), PermutationDrawOf(4), PermutationDrawOf(3)});
    e.start();
    ASSERT_EQ(e->AnswerPermutation, QStringLiteral("2143"));
    // The letter follows the position while the text follows the permutation, so the letters stay
    // in alphabetical order however the answers are shuffled.
    EXPECT_EQ(e.model().Text_otg[1].text, QStringLiteral(" А.  Отговор 2"));
    EXPECT_EQ(e.model().Text_otg[2].text, QStringLiteral(" Б.  Отговор 1"));
    EXPECT_EQ(e.model().Text_otg[3].text, QStringLiteral(" В.  Отговор 4"));
    EXPECT_EQ(e.model().Text_otg[4].text, QStringLiteral(" Г.  Отговор 3"));
}

// Character i of a mask stands for answer i in the author's order, or for position i on screen.
// With 3142, answers 2 and 4 are shown at positions 4 and 3, so 0101 becomes 0011 going forward
// and returns to 0101 going back. The results have six characters, even from a source of seven or
// a permutation of two.
TEST(PermuteMask, ForwardAndInverse) {
    struct Case {
        const char* permutation;
        const char* source;
        // "1" converts from the author's order to the screen; the other values in the table, "2",
        // "0" and the empty string, convert back.
        const char* direction;
        const char* result;
    } const cases[] = {
        {"3142", "0101000", "1", "001100"},
        {"3142", "001100", "2", "010100"},
        {"3142", "001100", "", "010100"},
        {"1234", "0101000", "1", "010100"},
        {"21", "1000000", "1", "010000"},
        {"654321", "100000", "1", "000001"},
        {"654321", "000001", "0", "100000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PermuteMask(QString::fromLatin1(c.permutation), QString::fromLatin1(c.source),
                              QString::fromLatin1(c.direction)),
                  QString::fromLatin1(c.result))
            << c.permutation << " " << c.source << " direction '" << c.direction << "'";
}

}  // namespace
}  // namespace kv
