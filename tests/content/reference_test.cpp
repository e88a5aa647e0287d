// The reference test "Булеви функции" as the program sees it.

#include <gtest/gtest.h>

#include <QStringList>

#include "content/bundle.h"
#include "content/compiled_bundle.h"
#include "printers.h"

namespace kv::content {
// Checks the content of one compiled bundle by reading it back through Bundle, row by row, against
// texts and keys written out here. Questions are numbered from 1, and in the per-question lists
// row 0 is a header or help text, so index 0 is rarely a question or an answer. The key table is
// the second, independent copy of the right answers: one test compares it with the bundle, and
// later ones use it to pick the right answer texts and hold explanations and help texts against
// them. The last test reads the same identifier and one key through compiledBundle().
const BundleData& referenceBundle();
}

namespace {

using namespace Qt::StringLiterals;
using kv::content::Bundle;
using kv::content::Container;
using kv::content::Family;

// Loops run q from 1 to this value inclusive, and the metadata rows must state the same numbers as
// text, so a change in the test's size has to be made in both places.
constexpr int kQuestions = 20;
constexpr int kAnswers = 4;

// Question q is at index q - 1, and answer a is character a - 1 of its key. Question 12 is
// "0101000", so answers 2 and 4 are right; the characters after the first four mark none of the
// four answers.
const char* const kKeys[kQuestions] = {
    "1000000", "0010000", "0010000", "0010000", "0100000", "0010000", "0100000",
    "0010000", "1000000", "0010000", "1000000", "0101000", "0100000", "0001000",
    "0001000", "0001000", "0010000", "1000000", "0100000", "0010000",
};

// Collects one list in row order, header row included, so positions in the result equal the row
// numbers of the bundle. A list with no rows gives an empty result.
QStringList rows(const Bundle& bundle, Family family, int index) {
    QStringList out;
    for (int r = 0; r < bundle.rowCount(family, index); ++r) {
        out << bundle.row(family, index, r);
    }
    return out;
}

// GoogleTest constructs a new fixture for each TEST_F, so every test starts from its own Bundle,
// including the one that calls setArgument.
class ReferenceTest : public ::testing::Test {
protected:
    Bundle bundle{kv::content::referenceBundle()};
};

TEST_F(ReferenceTest, MetadataNamesTheTestAndItsSize) {
    const QStringList meta = rows(bundle, Family::List_awtori, 0);
    // An ASSERT ends the test on failure, which keeps the indexing below inside the list.
    ASSERT_EQ(meta.size(), 6);
    EXPECT_EQ(meta[0], u"Дискретна математика. "_s);
    EXPECT_FALSE(meta[1].isEmpty());
    EXPECT_FALSE(meta[2].isEmpty());
    EXPECT_EQ(meta[3], u"BULEVI"_s);
    EXPECT_EQ(meta[4], u"20"_s);
    EXPECT_EQ(meta[5], u"4"_s);
}

TEST_F(ReferenceTest, KeysWeightsAndPictureKindsWithTheirHeaders) {
    EXPECT_EQ(bundle.row(Family::Otgowori, 0, 0),
              u"Верните отговори - въвеждат се с цифри, като този ред се счита за нулев"_s);
    EXPECT_EQ(bundle.row(Family::Otgowori, 1, 0),
              u"Тежест на въпрои - въвеждат се с цифри, като този ред се счита за нулев"_s);
    EXPECT_EQ(bundle.row(Family::Grafika_Spi_O, 0, 0),
              u"Всеки ред отразява вида графика за въпрос като този ред е нулев"_s);
    EXPECT_EQ(bundle.row(Family::Grafika_Spi_W, 0, 0), u"0"_s);
    for (const Family family : {Family::Otgowori, Family::Grafika_Spi_W, Family::Grafika_Spi_O}) {
        // One header row plus twenty questions makes 21 rows, which lets question q be read at row
        // q with no offset.
        EXPECT_EQ(bundle.rowCount(family, 0), kQuestions + 1);
    }
    EXPECT_EQ(bundle.rowCount(Family::Otgowori, 1), kQuestions + 1);

    for (int q = 1; q <= kQuestions; ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(bundle.row(Family::Otgowori, 0, q), QString::fromLatin1(kKeys[q - 1]));
        EXPECT_EQ(bundle.row(Family::Otgowori, 1, q), u"1"_s);
        EXPECT_EQ(bundle.row(Family::Grafika_Spi_W, 0, q), u"0"_s);
        EXPECT_EQ(bundle.row(Family::Grafika_Spi_O, 0, q), u"0"_s);
        EXPECT_FALSE(bundle.picture(Container::Test_GraW, q).has_value());
        EXPECT_FALSE(bundle.picture(Container::Test_GraO, q).has_value());
    }
}

TEST_F(ReferenceTest, QuestionTwoAnswerList) {
    const QStringList expected = {u""_s, u"A v B"_s, u"B"_s, u"A"_s, u"A ^ B"_s, u"5"_s, u"6"_s, u"?"_s};
    EXPECT_EQ(rows(bundle, Family::Distrak, 2), expected);
    EXPECT_EQ(bundle.row(Family::Text_Opis, 2, 1), u"Верен отговор: A"_s);
    // The list has rows 0 to 7, so row 8 is the first one past its end and must read as empty
    // text.
    EXPECT_EQ(bundle.row(Family::Distrak, 2, 8), QString());
}

TEST_F(ReferenceTest, QuestionEightHasNoHelpAndAsksAboutConjunction) {
    const QStringList expected = {u""_s, u"С какво свързвате понятието конюнкция?"_s};
    EXPECT_EQ(rows(bundle, Family::Text_wyp, 8), expected);
}

TEST_F(ReferenceTest, QuestionTwelveIsTheMultipleAnswerOne) {
    EXPECT_EQ(bundle.row(Family::Otgowori, 0, 12), u"0101000"_s);
    const QStringList expected = {u"а) A=0, B=0, C=0;"_s, u"б) A=1, B=0, C=0;"_s, u"в) A=0, B=1, C=1;"_s,
                                  u"г) A=1, B=1, C=1;"_s};
    // Leaves out the help text in row 0 and rows 5 to 7, keeping just the four answers.
    EXPECT_EQ(rows(bundle, Family::Distrak, 12).mid(1, kAnswers), expected);
}

// Every explanation starts by naming the answer its key marks: a key and an
// explanation that disagree mean one of them is wrong.
TEST_F(ReferenceTest, EveryQuestionIsCompleteAndItsExplanationNamesTheKeyedAnswer) {
    for (int q = 1; q <= kQuestions; ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(bundle.rowCount(Family::Text_wyp, q), 2);
        EXPECT_FALSE(bundle.row(Family::Text_wyp, q, 1).isEmpty());

        ASSERT_EQ(bundle.rowCount(Family::Distrak, q), 8);
        QStringList right;
        for (int a = 1; a <= kAnswers; ++a) {
            EXPECT_FALSE(bundle.row(Family::Distrak, q, a).isEmpty());
            if (kKeys[q - 1][a - 1] == '1') {
                right << bundle.row(Family::Distrak, q, a);
            }
        }
        // Four answers leave slots 5 and 6 unused, and they hold their own number as a
        // placeholder. Row 7 is the argument slot, "?" until a student's text replaces it.
        EXPECT_EQ(bundle.row(Family::Distrak, q, 5), u"5"_s);
        EXPECT_EQ(bundle.row(Family::Distrak, q, 6), u"6"_s);
        EXPECT_EQ(bundle.row(Family::Distrak, q, 7), u"?"_s);

        // Row 0 is the help text and row 1 names the answer, so three rows mean that at least one
        // row of explanation follows.
        ASSERT_GE(bundle.rowCount(Family::Text_Opis, q), 3);
        const QString named = bundle.row(Family::Text_Opis, q, 1);
        if (right.size() == 1) {
            EXPECT_EQ(named, u"Верен отговор: "_s + right[0]);
        } else {
            // Answers of the multiple-answer question start with their letter, "б) ...".
            EXPECT_EQ(named, u"Верен отговор: "_s + right[0].left(2) + u" и "_s + right[1].left(2));
        }
    }
}

// Help marks cost nothing in the score, so a help text must not hand over a
// right answer: it never quotes one (answers of a few characters, such as
// "A", are too short to tell).
TEST_F(ReferenceTest, NoHelpTextQuotesARightAnswer) {
    for (int q = 1; q <= kQuestions; ++q) {
        // Help for a question is spread over row 0 of three families, and a quote in any of them
        // counts.
        const QString help[] = {bundle.row(Family::Text_wyp, q, 0), bundle.row(Family::Distrak, q, 0),
                                bundle.row(Family::Text_Opis, q, 0)};
        for (int a = 1; a <= kAnswers; ++a) {
            if (kKeys[q - 1][a - 1] != '1') {
                continue;
            }
            QString answer = bundle.row(Family::Distrak, q, a);
            // The size is tested first because at(1) needs a second character to exist.
            if (answer.size() > 3 && answer.at(1) == u')') {
                answer = answer.mid(3);  // "б) A=1, ..." without its letter
            }
            // Punctuation that closes an answer would hide a quote of it: "б) A=1, B=0, C=0;" is
            // searched for as "A=1, B=0, C=0".
            answer = answer.chopped(answer.endsWith(u';') ? 1 : 0).trimmed();
            if (answer.size() < 6) {
                continue;
            }
            for (const QString& text : help) {
                // Ignoring case also finds an answer quoted in the middle of a sentence.
                EXPECT_FALSE(text.contains(answer, Qt::CaseInsensitive))
                    << "question " << q << " gives away \"" << answer.toStdString() << "\"";
            }
        }
    }
}

TEST_F(ReferenceTest, HelpMaterialOnSeveralQuestionsButNotOnTwoAndEight) {
    int withHelp = 0;
    for (int q = 1; q <= kQuestions; ++q) {
        const bool any = !bundle.row(Family::Text_wyp, q, 0).isEmpty() ||
                         !bundle.row(Family::Distrak, q, 0).isEmpty() ||
                         !bundle.row(Family::Text_Opis, q, 0).isEmpty();
        withHelp += any ? 1 : 0;
        if (q == 2 || q == 8) {
            EXPECT_FALSE(any) << "question " << q;
        }
    }
    EXPECT_GE(withHelp, 5);
}

TEST_F(ReferenceTest, StartInstructionsAreTenParagraphsIndentedBySevenBlanks) {
    const QStringList instructions = rows(bundle, Family::List_awtori, 1);
    ASSERT_EQ(instructions.size(), 11);
    EXPECT_EQ(instructions[0], QString());
    for (int r = 1; r <= 10; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(instructions[r].startsWith(u"       "_s));
        // Together with the check above, a non-blank eighth character makes the indent exactly
        // seven blanks.
        EXPECT_FALSE(instructions[r].at(7).isSpace());
    }
    EXPECT_TRUE(instructions.join(u'\n').contains(u"\"Въведи\""_s));
}

TEST_F(ReferenceTest, IntroductionGlossaryAndLiterature) {
    EXPECT_GT(bundle.rowCount(Family::Text_wyp, 0), 1);
    EXPECT_GT(bundle.rowCount(Family::Text_Opis, 0), 1);
    EXPECT_FALSE(bundle.row(Family::Text_Opis, 0, 0).isEmpty());
    EXPECT_GT(bundle.rowCount(Family::Distrak, 0), 1);
    EXPECT_EQ(bundle.row(Family::Distrak, 0, 0), u"Списък на използвана литература "_s);
}

TEST_F(ReferenceTest, NothingBeyondQuestionTwenty) {
    for (const Family family : {Family::Text_wyp, Family::Distrak, Family::Text_Opis}) {
        EXPECT_EQ(bundle.rowCount(family, kQuestions + 1), 0);
    }
    // Keys share one list for all questions, so a question past the end shows as an empty row
    // there, while the families above keep a list per question and show zero rows.
    EXPECT_EQ(bundle.row(Family::Otgowori, 0, kQuestions + 1), QString());
}

TEST_F(ReferenceTest, ArgumentSlotTakesTheStudentsText) {
    bundle.setArgument(12, u"F = A ^ (B v ¬C)"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 12, 7), u"F = A ^ (B v ¬C)"_s);
    // Another row of question 12 and the argument slot of question 11 stay as they were, so the
    // text lands in that one slot.
    EXPECT_EQ(bundle.row(Family::Distrak, 12, 4), u"г) A=1, B=1, C=1;"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 11, 7), u"?"_s);
}

TEST(CompiledBundle, IsTheReferenceTestUnlessTheBuildChoseAnotherFolder) {
    if (!KV_COMPILES_REFERENCE) {
        // GTEST_SKIP returns from the test, so compiledBundle() is not compared with values that
        // belong to a different test folder.
        GTEST_SKIP() << "this build compiles another test folder in";
    }
    const Bundle compiled(kv::content::compiledBundle());
    EXPECT_EQ(compiled.row(Family::List_awtori, 0, 3), u"BULEVI"_s);
    EXPECT_EQ(compiled.row(Family::Otgowori, 0, 12), u"0101000"_s);
}

}  // namespace
