// Which notes each class gets: a note says only what the figures can say.
// A class too small, a class whose points do not differ, thirds that cannot
// be told apart, a negative alpha and an even class each get the one word
// on the whole test that their cause asks for, and the notes on questions
// that rest on what is there. Each row names the notes a class must get
// and those it must not; the figures behind them are worked out in the
// comments from the rules in docs/report.md.

#include "report/class_report.h"

#include "hand_class.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <vector>

namespace kv::report {
namespace {

using namespace testing::hand;

// A note expected (or not) on question `question`, or on the whole test
// when it is 0: one that contains `text`.
struct Note {
    int question;
    const char* text;
};

struct NotesCase {
    const char* name;
    Version version;
    // One line per student, the answers to the questions separated by
    // blanks; the files are S01.CSV, S02.CSV, … in this order.
    std::vector<const char*> students;
    std::vector<Note> must;
    std::vector<Note> mustNot;
    bool noQuestionNotes = false;
    TestStats::Thirds thirds = TestStats::Thirds::Split;
};

TestReport Compute(const NotesCase& c) {
    std::vector<std::pair<QString, results::ResultsRecord>> files;
    int i = 0;
    for (const char* line : c.students) {
        ++i;
        const std::string file = (i < 10 ? "S0" : "S") + std::to_string(i) + ".CSV";
        const std::string number = std::to_string(i);
        std::vector<std::string> answers;
        for (const QString& part : QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            answers.push_back(part.toStdString());
        Student s{file.c_str(), "10а", number.c_str(), file.c_str(), {}};
        for (const std::string& a : answers) s.given.push_back(a.c_str());
        files.emplace_back(S(s.file), MakeRecord("T", c.version, s));
    }
    return ComputeTestReport(S("T"), files);
}

const QStringList& NotesOn(const TestReport& t, int question) {
    return question == 0 ? t.notes : t.questions.at(static_cast<std::size_t>(question - 1)).flags;
}

bool Has(const QStringList& notes, const char* text) {
    for (const QString& n : notes)
        if (n.contains(QString::fromUtf8(text))) return true;
    return false;
}

constexpr const char* kTooFew = "Бележки за въпросите няма";
constexpr const char* kTied = "Всички ученици имат еднакъв брой точки";
constexpr const char* kNotApart = "Горна и долна третина няма";
constexpr const char* kNegativeAlpha = "Алфата на Кронбах е отрицателна";
constexpr const char* kEven = "въпроса слабо разграничават учениците";
constexpr const char* kDistractor = "е избран от повече силни ученици";
constexpr const char* kNegative = "по-слабите ученици отговарят вярно по-често";
constexpr const char* kWeak = "слабо разграничава силните от слабите";
constexpr const char* kHard = "твърде труден";
constexpr const char* kEasy = "твърде лесен";
constexpr const char* kUnscorable = "никой не може да отговори вярно";

const NotesCase kCases[] = {
    // Three students, six questions: 1, 4 and 5 points. Question 1 was
    // answered right by the student with the worst rest of the test alone
    // (rests 0, 4, 5): the efficiency is -1, the most it can go against the
    // rest. No question gets a note: each would rest on one student.
    {"a class of three",
     {{"1000", "1000", "1000", "1000", "1000", "1000"}, {1, 1, 1, 1, 1, 1}},
     {"1000 0100 0100 0100 0100 0100", "0100 1000 1000 1000 1000 0100", "0100 1000 1000 1000 1000 1000"},
     {{0, "в теста има 3 ученици, а са нужни поне 10"}},
     {{0, kNegativeAlpha}, {0, kNotApart}},
     true},
    // Every student has two points of four. S01-S04, first by file name,
    // chose the wrong answer 2 of questions 3 and 4: were they taken for
    // the upper third, answer 2 would seem to draw the strong students, and
    // with the same total for all, every question would seem to go against
    // the rest of the test (rest = 2 - x).
    {"everybody tied",
     {{"1000", "1000", "1000", "1000"}, {1, 1, 1, 1}},
     {"1000 1000 0100 0100", "1000 1000 0100 0100", "1000 1000 0100 0100", "1000 1000 0100 0100",
      "0010 0010 1000 1000", "0010 0010 1000 1000", "0010 0010 1000 1000", "0010 0010 1000 1000",
      "1000 0001 1000 0001", "1000 0001 1000 0001", "1000 0001 1000 0001", "1000 0001 1000 0001"},
     {{0, kTied}},
     {{0, kNotApart}, {0, kEven}, {0, kTooFew}, {3, kDistractor}, {4, kDistractor}, {1, kNegative}},
     true,
     TestStats::Thirds::NotApart},
    // Points 2 for S01-S09, 4, 4 and 3 for S10-S12: a third of twelve is
    // four, so the upper third would take one of the nine tied at 2, and
    // the lower third four of them: the thirds are not apart. The questions
    // pull against each other (alpha = -0.6747), which has a note of its
    // own; every discrimination is below 0 (-0.130, -0.258, -0.258, -0.239).
    {"thirds that are not apart",
     {{"1000", "1000", "1000", "1000"}, {1, 1, 1, 1}},
     {"1000 1000 0100 0100", "1000 1000 0100 0100", "1000 1000 0100 0100", "0100 1000 1000 0100",
      "0100 1000 1000 0100", "0100 1000 1000 0100", "0100 0100 1000 1000", "0100 0100 1000 1000",
      "0100 0100 1000 1000", "1000 1000 1000 1000", "1000 1000 1000 1000", "1000 1000 1000 0100"},
     {{0, kNotApart}, {0, kNegativeAlpha}, {1, kNegative}, {4, kNegative}},
     {{0, kEven}, {0, kTied}, {1, kDistractor}, {2, kDistractor}, {3, kDistractor}, {4, kDistractor}},
     false,
     TestStats::Thirds::NotApart},
    // Ten students, five right-or-wrong questions: alpha = -0.075, and the
    // discriminations 0.124, 0.153, 0.035, -0.280, -0.089: three weak of
    // five. Counted with the two below 0 the weak would be five of five and
    // the page would blame an even class beside the key; the negative alpha
    // points at the key alone.
    {"a negative alpha with weak questions",
     {{"10", "10", "10", "10", "10"}, {1, 1, 1, 1, 1}},
     {"01 01 01 10 01", "01 01 01 10 01", "10 10 01 01 01", "10 01 01 01 10", "10 10 01 10 10",
      "01 10 01 10 10", "01 01 01 01 10", "10 10 10 01 01", "01 10 01 01 01", "10 10 01 01 01"},
     {{0, kNegativeAlpha}, {4, kNegative}, {5, kNegative}, {1, kWeak}, {2, kWeak}, {3, kWeak}},
     {{0, kEven}, {4, kWeak}, {5, kWeak}}},
    // The same class without its last student: nine are too few.
    {"nine students",
     {{"10", "10", "10", "10", "10"}, {1, 1, 1, 1, 1}},
     {"01 01 01 10 01", "01 01 01 10 01", "10 10 01 01 01", "10 01 01 01 10", "10 10 01 10 10",
      "01 10 01 10 10", "01 01 01 01 10", "10 10 10 01 01", "01 10 01 01 01"},
     {{0, "в теста има 9 ученици, а са нужни поне 10"}},
     {{0, kNegativeAlpha}, {0, kEven}},
     true},
    // Ten students, alpha = 0.1875; discriminations -0.218, 0.102, 0.372,
    // 0.102, 0.134. Weak are the three from 0 up to below 0.2, of the five
    // with a discrimination: more than half, an even class. The one below 0
    // has its own note and is not counted weak.
    {"an even class",
     {{"10", "10", "10", "10", "10"}, {1, 1, 1, 1, 1}},
     {"10 10 10 10 01", "01 10 10 10 10", "01 01 01 10 01", "01 10 10 10 10", "10 10 01 10 10",
      "01 01 10 10 10", "01 10 01 01 10", "01 10 01 10 01", "10 10 01 01 01", "01 10 10 10 10"},
     {{0, "3 от 5 въпроса слабо разграничават учениците"}, {1, kNegative}, {2, kWeak}, {4, kWeak}, {5, kWeak}},
     {{0, kNegativeAlpha}, {0, "4 от 5"}, {1, kWeak}, {3, kWeak}}},
    // Twelve students in three groups: the upper third S01 (6 points) and
    // S02-S04 (5), the middle S05-S08 (4), the lower third S09-S12 (1).
    //  1 (key 1): the wrong answer 2 drew three of the upper third and none
    //    of the lower; the right answer one of the upper.
    //  2 (key 2+4, scored only when both are marked): the upper third chose
    //    answer 2 alone (3) or the wrong 3 (1), none the 4; the wrong 3
    //    drew three of the lower third, more than of the upper: it works.
    //  7 (key 2+3): nobody marked more than one answer, so nobody could be
    //    right.  8: everybody right.  9 (key 4): nobody right, and answer
    //    2 drew the whole upper third.  10 (key 2+3): nobody right, yet S01
    //    marked three answers: the run allowed several, the question is hard.
    {"answers that draw the strong students, and one that works",
     {{"1000", "0101", "1000", "1000", "1000", "1000", "0110", "1000", "0001", "0110"}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
     {"1000 0100 1000 1000 1000 1000 0100 1000 0100 0111", "0100 0100 1000 1000 1000 1000 0010 1000 0100 0100",
      "0100 0100 1000 1000 1000 1000 0100 1000 0100 0100", "0100 0010 1000 1000 1000 1000 0010 1000 0100 0010",
      "1000 0101 1000 0100 0100 0100 0100 1000 1000 0100", "1000 0101 1000 0100 0100 0100 0100 1000 1000 0100",
      "1000 0101 1000 0100 0100 0100 0100 1000 1000 0100", "1000 0101 1000 0100 0100 0100 0100 1000 1000 0100",
      "0010 0010 0100 0100 0100 0100 0010 1000 0010 0010", "0010 0010 0100 0100 0100 0100 0010 1000 0010 0010",
      "0010 0010 0100 0100 0100 0100 0010 1000 0010 0010", "0010 1000 0100 0100 0100 0100 0100 1000 0010 0010"},
     {{1, "грешният отговор 2 е избран от повече силни ученици"}, {7, kUnscorable}, {8, kEasy}, {9, kHard},
      {9, "грешният отговор 2 е избран от повече силни ученици"}, {10, kHard}},
     {{2, kDistractor}, {1, kWeak}, {1, kNegative}, {7, kHard}, {10, kUnscorable}, {0, kNotApart}, {0, kTooFew},
      {0, kEven}, {0, kNegativeAlpha}}},
};

TEST(ClassReportNotes, EachClassGetsTheNotesItsFiguresCanSay) {
    for (const NotesCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TestReport t = Compute(c);
        ASSERT_EQ(t.students.size(), c.students.size());
        for (const Note& n : c.must)
            EXPECT_TRUE(Has(NotesOn(t, n.question), n.text))
                << "question " << n.question << " lacks \"" << n.text << "\": "
                << NotesOn(t, n.question).join(QStringLiteral(" | ")).toStdString();
        for (const Note& n : c.mustNot)
            EXPECT_FALSE(Has(NotesOn(t, n.question), n.text))
                << "question " << n.question << " has \"" << n.text << "\": "
                << NotesOn(t, n.question).join(QStringLiteral(" | ")).toStdString();
        if (c.noQuestionNotes) {
            for (const QuestionStats& q : t.questions)
                EXPECT_TRUE(q.flags.isEmpty()) << "question " << q.number << ": " << q.flags.join(u'|').toStdString();
        }
        EXPECT_EQ(t.test.thirds, c.thirds);
        if (c.thirds != TestStats::Thirds::Split) {
            EXPECT_EQ(t.test.thirdSize, 0);
            for (const QuestionStats& q : t.questions)
                for (const AnswerChoice& a : q.answers) EXPECT_EQ(a.chosenByUpper + a.chosenByLower, 0);
        }
        // No figure outside the range it is read in.
        for (const QuestionStats& q : t.questions) {
            if (q.discrimination) {
                EXPECT_TRUE(*q.discrimination >= -1 && *q.discrimination <= 1) << q.number;
            }
            if (q.efficiency) {
                EXPECT_TRUE(*q.efficiency >= -1 && *q.efficiency <= 1) << q.number;
            }
        }
    }
}

// Where everybody has the same points, nothing is a discrimination.
TEST(ClassReportNotes, TiedPointsHaveNoDiscrimination) {
    const TestReport t = Compute(kCases[1]);
    for (const QuestionStats& q : t.questions) {
        EXPECT_FALSE(q.discrimination) << q.number;
        EXPECT_FALSE(q.efficiency) << q.number;
    }
}

// The efficiency of question 1 in the class of three: the one right answer
// went to the worst rest of the test, as far against it as it can go.
TEST(ClassReportNotes, EfficiencyRunsFromMinusOneToOne) {
    const TestReport t = Compute(kCases[0]);
    ASSERT_TRUE(t.questions[0].efficiency);
    EXPECT_NEAR(*t.questions[0].efficiency, -1, 1e-9);
    EXPECT_EQ(t.test.thirdSize, 1);
}

}  // namespace
}  // namespace kv::report
