// The class report's figures: a small class worked out by hand, the classes
// where a figure has nothing to stand on, and how files are grouped by test
// and version, or left out.

#include "report/class_report.h"

#include "hand_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kv::report {
namespace {

using namespace testing::hand;

using results::QuestionRecord;
using results::ReadFailure;
using results::ReadOutcome;
using results::ResultsRecord;

ReadOutcome Read(const ResultsRecord& r) {
    ReadOutcome o;
    o.record = r;
    return o;
}

// No figure of the report may be infinite or not a number.
void ExpectAllFinite(const TestReport& t) {
    auto check = [](std::optional<double> v, const char* what) {
        EXPECT_TRUE(!v || std::isfinite(*v)) << what;
    };
    for (const auto& q : t.questions) {
        SCOPED_TRACE(q.number);
        for (double v : {q.facility, q.hintShare, q.helpShare, q.explanationShare, q.secondsMedian,
                         q.secondsQ1, q.secondsQ3})
            EXPECT_TRUE(std::isfinite(v));
        check(q.sd, "sd");
        check(q.discrimination, "discrimination");
        check(q.efficiency, "efficiency");
    }
    for (double v : {t.test.maxPoints, t.test.mean, t.test.median, t.test.meanPercent})
        EXPECT_TRUE(std::isfinite(v));
    check(t.test.sd, "test sd");
    check(t.test.alpha, "alpha");
    check(t.test.sem, "sem");
}


constexpr double kTol = 1e-6;

TEST(ClassReportFigures, SixStudentsFiveQuestionsWorkedOutByHand) {
    const TestReport t = ComputeTestReport(S("BUL"), MakeFiles("BUL", kSix, SixStudents()));
    ExpectAllFinite(t);
    EXPECT_EQ(t.testIdentifier, S("BUL"));
    EXPECT_EQ(t.answerCount, 4);

    // The class list: class 9а before 10б, number 3 before 12, then the name.
    ASSERT_EQ(t.students.size(), 6u);
    const char* files[] = {"BUL03.CSV", "BUL02.CSV", "BUL01.CSV", "BUL05.CSV", "BUL04.CSV", "BUL06.CSV"};
    const double points[] = {3, 4, 6, 3, 2, 1};
    const int answered[] = {5, 5, 5, 5, 3, 4};
    const int right[] = {3, 3, 4, 2, 2, 1};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(files[i]);
        const StudentRow& row = t.students[i];
        EXPECT_EQ(row.file, S(files[i]));
        EXPECT_DOUBLE_EQ(row.points, points[i]);
        EXPECT_DOUBLE_EQ(row.maxPoints, 7);
        EXPECT_EQ(row.answered, answered[i]);
        EXPECT_EQ(row.right, right[i]);
        EXPECT_FALSE(row.repeated);
    }
    EXPECT_EQ(t.students[0].name, S("Цвета Цанева"));
    EXPECT_EQ(t.students[1].percent, 57);
    EXPECT_EQ(t.students[1].grade, S("Добър (4.00)"));
    EXPECT_TRUE(t.students[1].recovered);
    EXPECT_FALSE(t.students[0].recovered);
    EXPECT_EQ(t.students[1].seconds, 20 + 12 + 50 + 10 + 40);

    ASSERT_EQ(t.questions.size(), 5u);
    // clang-format off
    struct Expected {
        double facility;
        double sd;
        std::optional<double> discrimination;
        std::optional<double> efficiency;
        int unanswered;
    } const expected[] = {
        {1.0, 0.0, std::nullopt, std::nullopt, 0},
        {2.0 / 6, 0.516398, -0.532152, -8.0 / 11, 0},
        {3.0 / 6, 0.547723, 0.156174, 0.2, 1},
        {3.0 / 6, 0.547723, 0.534522, 2.0 / 3, 1},
        {1.0 / 6, 0.408248, 0.488901, 1.0, 1},
    };
    // clang-format on
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        const QuestionStats& q = t.questions[i];
        EXPECT_EQ(q.number, static_cast<int>(i) + 1);
        EXPECT_EQ(q.students, 6);
        EXPECT_NEAR(q.facility, expected[i].facility, kTol);
        ASSERT_TRUE(q.sd);
        EXPECT_NEAR(*q.sd, expected[i].sd, kTol);
        EXPECT_EQ(q.discrimination.has_value(), expected[i].discrimination.has_value());
        if (q.discrimination && expected[i].discrimination) {
            EXPECT_NEAR(*q.discrimination, *expected[i].discrimination, kTol);
        }
        EXPECT_EQ(q.efficiency.has_value(), expected[i].efficiency.has_value());
        if (q.efficiency && expected[i].efficiency) {
            EXPECT_NEAR(*q.efficiency, *expected[i].efficiency, kTol);
        }
        EXPECT_EQ(q.unanswered, expected[i].unanswered);
    }
    EXPECT_EQ(t.questions[2].key, S("0011"));
    EXPECT_DOUBLE_EQ(t.questions[2].weight, 2);

    // Question 2: the strong students both chose the wrong answer 1.
    const QuestionStats& q2 = t.questions[1];
    ASSERT_EQ(q2.answers.size(), 4u);
    struct Choice {
        bool inKey;
        int chosen, upper, lower;
    } const choices[] = {{false, 2, 2, 0}, {true, 2, 0, 1}, {false, 1, 0, 0}, {false, 1, 0, 1}};
    for (std::size_t a = 0; a < 4; ++a) {
        SCOPED_TRACE(a + 1);
        EXPECT_EQ(q2.answers[a].answer, static_cast<int>(a) + 1);
        EXPECT_EQ(q2.answers[a].inKey, choices[a].inKey);
        EXPECT_EQ(q2.answers[a].chosen, choices[a].chosen);
        EXPECT_EQ(q2.answers[a].chosenByUpper, choices[a].upper);
        EXPECT_EQ(q2.answers[a].chosenByLower, choices[a].lower);
    }
    // Hint used by C and D; help texts by B (first) and E (third); the
    // explanation by D. Seconds 8 12 20 30 45 60: Q1 at 1.25 -> 12 + 0.25*8,
    // median at 2.5 -> 25, Q3 at 3.75 -> 30 + 0.75*15.
    EXPECT_NEAR(q2.hintShare, 2.0 / 6, kTol);
    EXPECT_NEAR(q2.helpShare, 2.0 / 6, kTol);
    EXPECT_NEAR(q2.explanationShare, 1.0 / 6, kTol);
    EXPECT_DOUBLE_EQ(q2.secondsQ1, 14);
    EXPECT_DOUBLE_EQ(q2.secondsMedian, 25);
    EXPECT_DOUBLE_EQ(q2.secondsQ3, 41.25);
    EXPECT_EQ(q2.secondsMin, 8);
    EXPECT_EQ(q2.secondsMax, 60);
    EXPECT_DOUBLE_EQ(t.questions[0].hintShare, 0);
    EXPECT_DOUBLE_EQ(t.questions[0].secondsMedian, 20);

    // Question 3: both right answers were chosen by the upper third, so no
    // wrong one outdoes them.
    EXPECT_EQ(t.questions[2].answers[2].chosenByUpper, 2);
    EXPECT_EQ(t.questions[2].answers[3].chosenByUpper, 2);

    // Six students are too few for notes on the questions (the table
    // ClassReportNotes shows which notes each class gets); the page says so.
    for (const QuestionStats& q : t.questions) EXPECT_TRUE(q.flags.isEmpty()) << q.number;
    ASSERT_EQ(t.notes.size(), 1);
    EXPECT_TRUE(t.notes[0].startsWith(S("Бележки за въпросите няма: в теста има 6 ученици, а са нужни поне 10.")))
        << t.notes[0].toStdString();
    EXPECT_EQ(t.test.thirds, TestStats::Thirds::Split);

    EXPECT_EQ(t.test.students, 6);
    EXPECT_EQ(t.test.questions, 5);
    EXPECT_DOUBLE_EQ(t.test.maxPoints, 7);
    EXPECT_NEAR(t.test.mean, 19.0 / 6, kTol);
    EXPECT_DOUBLE_EQ(t.test.median, 3);
    ASSERT_TRUE(t.test.sd && t.test.alpha && t.test.sem);
    EXPECT_NEAR(*t.test.sd, 1.722401, kTol);
    EXPECT_NEAR(*t.test.alpha, 20.0 / 89, kTol);
    EXPECT_NEAR(*t.test.sem, std::sqrt(2.3), kTol);
    EXPECT_NEAR(t.test.meanPercent, 254.0 / 6, kTol);

    // Mean percents: Слаб 17.5, Среден 38.5, Добър 57, Отличен 85.
    const std::vector<QString> grades = {S("Слаб (2.00)"), S("Среден (3.00)"), S("Добър (4.00)"),
                                         S("Отличен (6.00)")};
    EXPECT_EQ(t.grades, grades);
}

// Classes where a figure has nothing to stand on: it is left empty, never
// made up, and nothing else breaks.
TEST(ClassReportFigures, FiguresWithoutASpreadAreLeftEmpty) {
    // clang-format off
    struct Case {
        const char* name;
        Version version;
        std::vector<Student> students;
        bool itemSd;          // of question 1
        bool discrimination;  // of question 1
        bool testSd;
        bool alpha;
        double facility;      // of question 1
        double maxPoints;
    } const cases[] = {
        {"a class of one", {{"10", "01"}, {1, 1}}, {{"A", "1", "1", "A", {"10", "10"}}},
         false, false, false, false, 1.0, 2},
        {"a test of one question", {{"10"}, {1}},
         {{"A", "1", "1", "A", {"10"}}, {"B", "1", "2", "B", {"01"}}, {"C", "1", "3", "C", {"00"}}},
         true, false, true, false, 1.0 / 3, 1},
        {"nobody answered question 1", {{"10", "01"}, {1, 1}},
         {{"A", "1", "1", "A", {"00", "01"}}, {"B", "1", "2", "B", {"00", "10"}}, {"C", "1", "3", "C", {"00", "01"}}},
         true, false, true, true, 0.0, 2},
        // Each question on its own tells the two students apart; their
        // totals do not, so neither is the stronger: no discrimination.
        {"everybody has the same points", {{"10", "01"}, {1, 1}},
         {{"A", "1", "1", "A", {"10", "10"}}, {"B", "1", "2", "B", {"01", "01"}}},
         true, false, true, false, 0.5, 2},
        {"weights of 0 and below", {{"10", "01", "10"}, {0, -1, 2}},
         {{"A", "1", "1", "A", {"10", "01", "10"}}, {"B", "1", "2", "B", {"01", "01", "01"}},
          {"C", "1", "3", "C", {"10", "10", "10"}}, {"D", "1", "4", "D", {"01", "10", "01"}}},
         true, true, true, true, 0.5, 2},
        // Sums past what a double holds: no figure may become infinite.
        {"weights too large to add", {{"10", "10"}, {1e308, 1e308}},
         {{"A", "1", "1", "A", {"10", "10"}}, {"B", "1", "2", "B", {"01", "10"}}, {"C", "1", "3", "C", {"01", "01"}}},
         true, false, false, false, 1.0 / 3, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestReport t = ComputeTestReport(S("T"), MakeFiles("T", c.version, c.students));
        ExpectAllFinite(t);
        ASSERT_FALSE(t.questions.empty());
        const QuestionStats& q = t.questions.front();
        EXPECT_EQ(q.sd.has_value(), c.itemSd);
        EXPECT_EQ(q.discrimination.has_value(), c.discrimination);
        EXPECT_EQ(q.efficiency.has_value(), c.discrimination);
        EXPECT_EQ(t.test.sd.has_value(), c.testSd);
        EXPECT_EQ(t.test.alpha.has_value(), c.alpha);
        EXPECT_EQ(t.test.sem.has_value(), c.alpha);
        EXPECT_NEAR(q.facility, c.facility, kTol);
        EXPECT_DOUBLE_EQ(t.test.maxPoints, c.maxPoints);
        EXPECT_EQ(t.students.size(), c.students.size());
    }
}

TEST(ClassReportFigures, NegativeWeightsCountInPointsButNotInTheMaximum) {
    // Weights 0, -1, 2. Points A 0-1+2 = 1, B -1, C 0+0+2 = 2, D 0; the
    // most is 0 + 0 + 2 = 2.
    // q1 (weight 0): x 1 0 1 0, R = T: 1 -1 2 0. Deviations x +-1/2, R 1/2
    // -3/2 3/2 -1/2: cov 2/3, var x 1/3, var R 5/3, r = 2/sqrt(5) = 0.894:
    // its right answer goes with a better rest although it earns nothing.
    // Item variances w^2 var x: q1 0; q2 x 1 1 0 0 -> 1/3; q3 x 1 0 1 0 ->
    // 4 * 1/3; sum 5/3. var T of 1 -1 2 0 (mean 1/2) = 5/3.
    // alpha = 3/2 * (1 - (5/3)/(5/3)) = 0, so sem = sd = sqrt(5/3).
    const TestReport t = ComputeTestReport(S("T"), MakeFiles("T", {{"10", "01", "10"}, {0, -1, 2}},
                                                             {{"A", "1", "1", "A", {"10", "01", "10"}},
                                                              {"B", "1", "2", "B", {"01", "01", "01"}},
                                                              {"C", "1", "3", "C", {"10", "10", "10"}},
                                                              {"D", "1", "4", "D", {"01", "10", "01"}}}));
    ASSERT_EQ(t.students.size(), 4u);
    const double points[] = {1, -1, 2, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(t.students[i].points, points[i]) << i;
        EXPECT_DOUBLE_EQ(t.students[i].maxPoints, 2) << i;
    }
    ASSERT_TRUE(t.questions[0].discrimination);
    EXPECT_NEAR(*t.questions[0].discrimination, 2 / std::sqrt(5.0), kTol);
    ASSERT_TRUE(t.test.alpha && t.test.sem && t.test.sd);
    EXPECT_NEAR(*t.test.alpha, 0, kTol);
    EXPECT_NEAR(*t.test.sd, std::sqrt(5.0 / 3), kTol);
    EXPECT_NEAR(*t.test.sem, *t.test.sd, kTol);
    EXPECT_NEAR(t.test.mean, 0.5, kTol);
}

TEST(ClassReportFigures, QuestionsPullingApartGiveANegativeAlphaAndTheSemOfTheWholeSpread) {
    // Two questions that nobody answers both right: x1 1 0 1 0 0, x2 0 1 0 1 0.
    // Totals 1 1 1 1 0, mean 4/5, var T = (4 * 1/25 + 16/25)/4 = 1/5.
    // Two right of five: var x = 2*3/(5*4) = 3/10 for each question.
    // alpha = 2 * (1 - (6/10)/(1/5)) = 2 * (1 - 3) = -4; the reliability is
    // taken as 0, so the error of measurement is the whole sd = sqrt(1/5).
    const TestReport t = ComputeTestReport(S("T"), MakeFiles("T", {{"10", "10"}, {1, 1}},
                                                             {{"A", "1", "1", "A", {"10", "01"}},
                                                              {"B", "1", "2", "B", {"01", "10"}},
                                                              {"C", "1", "3", "C", {"10", "01"}},
                                                              {"D", "1", "4", "D", {"01", "10"}},
                                                              {"E", "1", "5", "E", {"01", "01"}}}));
    ASSERT_TRUE(t.test.alpha && t.test.sem && t.test.sd);
    EXPECT_NEAR(*t.test.alpha, -4, kTol);
    EXPECT_NEAR(*t.test.sd, std::sqrt(0.2), kTol);
    EXPECT_NEAR(*t.test.sem, std::sqrt(0.2), kTol);
    // What the page says of a negative alpha is in the table ClassReportNotes.
}

// The upper and lower thirds: a third rounded up, never more than half, so
// no student is in both; and only when they are apart, every student of the
// upper third above every student of the lower one. Here the best student
// has two points and all the others none: from four students on, a third
// would take some of those tied at none, chosen by their file names.
TEST(ClassReportFigures, ThirdsOfSmallClasses) {
    using Thirds = TestStats::Thirds;
    struct Case {
        int students;
        Thirds thirds;
        int third;                   // students in each third
        int rightUpper, rightLower;  // answer 1, chosen by the best student only
        int wrongUpper, wrongLower;  // answer 2, chosen by all the others
    } const cases[] = {{1, Thirds::OneStudent, 0, 0, 0, 0, 0}, {2, Thirds::Split, 1, 1, 0, 0, 1},
                       {3, Thirds::Split, 1, 1, 0, 0, 1},       {4, Thirds::NotApart, 0, 0, 0, 0, 0},
                       {5, Thirds::NotApart, 0, 0, 0, 0, 0},    {7, Thirds::NotApart, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.students);
        std::vector<std::string> names;
        for (int i = 0; i < c.students; ++i) names.push_back("S" + std::to_string(i));
        std::vector<Student> students;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const char* given = i == 0 ? "10" : "01";
            students.push_back({names[i].c_str(), "1", names[i].c_str(), "X", {given, given}});
        }
        const TestReport t = ComputeTestReport(S("T"), MakeFiles("T", {{"10", "10"}, {1, 1}}, students));
        EXPECT_EQ(t.test.thirds, c.thirds);
        EXPECT_EQ(t.test.thirdSize, c.third);
        const std::vector<AnswerChoice>& a = t.questions[0].answers;
        EXPECT_EQ(a[0].chosen, 1);
        EXPECT_EQ(a[1].chosen, c.students - 1);
        EXPECT_EQ(a[0].chosenByUpper, c.rightUpper);
        EXPECT_EQ(a[0].chosenByLower, c.rightLower);
        EXPECT_EQ(a[1].chosenByUpper, c.wrongUpper);
        EXPECT_EQ(a[1].chosenByLower, c.wrongLower);
    }
}

TEST(ClassReportFigures, TheSameStudentTwiceIsKeptTwiceAndMarked) {
    const TestReport t =
        ComputeTestReport(S("T"), MakeFiles("T", {{"10"}, {1}},
                                            {{"T01.CSV", "9а", "7", "Иван Петров", {"10"}},
                                             {"T02.CSV", " 9А ", "7", "иван  петров ", {"01"}},
                                             {"T03.CSV", "9а", "8", "Иван Петров", {"10"}},
                                             {"T04.CSV", "9б", "7", "Иван Петров", {"10"}}}));
    ASSERT_EQ(t.students.size(), 4u);
    const char* files[] = {"T01.CSV", "T02.CSV", "T03.CSV", "T04.CSV"};
    const bool repeated[] = {true, true, false, false};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.students[i].file, S(files[i]));
        EXPECT_EQ(t.students[i].repeated, repeated[i]) << files[i];
    }
    EXPECT_EQ(t.test.students, 4);
    EXPECT_DOUBLE_EQ(t.students[0].points, 1);
    EXPECT_DOUBLE_EQ(t.students[1].points, 0);
}

TEST(ClassReportBuilder, GroupsByTestAndLeavesOutOtherVersionsAndFailures) {
    const Version v{{"10", "01", "11"}, {1, 1, 2}};
    const Student s{"", "1", "1", "X", {"10", "01", "11"}};
    ReportBuilder builder;
    builder.add(S("BUL03.CSV"), Read(MakeRecord("BUL", v, s)));
    builder.add(S("BUL01.CSV"), Read(MakeRecord("BUL", v, s)));
    builder.add(S("BUL02.CSV"), Read(MakeRecord(" BUL ", v, s)));
    builder.add(S("BUL10.CSV"), Read(MakeRecord("BUL", {{"10", "10", "11"}, {1, 1, 2}}, s)));
    builder.add(S("BUL11.CSV"), Read(MakeRecord("BUL", {{"10", "01", "11"}, {1, 1, 3}}, s)));
    // The first two questions of the test and no more: cut short, not another version.
    builder.add(S("BUL12.CSV"), Read(MakeRecord("BUL", {{"10", "01"}, {1, 1}}, s)));
    builder.add(S("BUL15.CSV"), Read(MakeRecord("BUL", {{"01", "01"}, {1, 1}}, s)));
    builder.add(S("BUL13.CSV"), Read(MakeRecord("BUL", {{"01", "10", "10"}, {2, 1, 2}}, s)));
    builder.add(S("BUL14.CSV"), Read(MakeRecord("BUL", {{"100", "010", "110"}, {1, 1, 2}},
                                                {"", "1", "1", "X", {"100", "010", "110"}})));
    builder.add(S("BIO01.TXT"), Read(MakeRecord("BIO", {{"10"}, {1}}, {"", "1", "1", "X", {"10"}})));

    ReadOutcome damaged;
    damaged.failure = ReadFailure::Damaged;
    damaged.reason = S("ред 4: липсва ключът");
    builder.add(S("BUL05.CSV"), damaged);
    ReadOutcome truncated;
    truncated.failure = ReadFailure::Truncated;
    builder.add(S("BUL04.CSV"), truncated);
    builder.leaveOut(S("A.TXT"), S("файлът не може да бъде отворен"), S("the file cannot be opened"));

    const ClassReport report = std::move(builder).build(S("/class"));
    EXPECT_EQ(report.folder, S("/class"));
    EXPECT_EQ(report.filesRead, 13);
    ASSERT_EQ(report.tests.size(), 2u);
    EXPECT_EQ(report.tests[0].testIdentifier, S("BIO"));
    EXPECT_EQ(report.tests[1].testIdentifier, S("BUL"));
    ASSERT_EQ(report.tests[1].students.size(), 3u);
    EXPECT_EQ(report.tests[1].students[0].file, S("BUL01.CSV"));
    EXPECT_EQ(report.tests[1].students[2].file, S("BUL03.CSV"));

    const std::pair<const char*, const char*> leftOut[] = {
        {"A.TXT", "файлът не може да бъде отворен"},
        {"BUL04.CSV", "файлът не е прочетен като файл с резултати"},
        {"BUL05.CSV", "ред 4: липсва ключът"},
        {"BUL10.CSV", "друга версия на теста BUL: ключът на въпрос 2 е различен"},
        {"BUL11.CSV", "друга версия на теста BUL: тежестта на въпрос 3 е различна"},
        {"BUL12.CSV",
         "непълен файл: свършва след въпрос 2 от 3 на теста BUL (записът или копирането на файла е прекъснато)"},
        {"BUL13.CSV",
         "друга версия на теста BUL: ключовете на въпроси 1, 2 и 3 са различни; тежестта на въпрос 1 е "
         "различна"},
        {"BUL14.CSV", "друга версия на теста BUL: въпросите имат по 3 отговора вместо 2"},
        {"BUL15.CSV", "друга версия на теста BUL: има 2 въпроса вместо 3"},
    };
    ASSERT_EQ(report.leftOut.size(), std::size(leftOut));
    for (std::size_t i = 0; i < std::size(leftOut); ++i) {
        EXPECT_EQ(report.leftOut[i].file, S(leftOut[i].first));
        EXPECT_EQ(report.leftOut[i].reason, S(leftOut[i].second));
    }
}

TEST(ClassReportBuilder, OnATieTheVersionOfTheFirstFileWins) {
    const Version a{{"10"}, {1}};
    const Version b{{"01"}, {1}};
    const Student s{"", "1", "1", "X", {"10"}};
    ReportBuilder builder;
    builder.add(S("T04.CSV"), Read(MakeRecord("T", a, s)));
    builder.add(S("T02.CSV"), Read(MakeRecord("T", b, s)));
    builder.add(S("T03.CSV"), Read(MakeRecord("T", a, s)));
    builder.add(S("T1.CSV"), Read(MakeRecord("T", b, s)));
    const ClassReport report = std::move(builder).build(S("."));
    ASSERT_EQ(report.tests.size(), 1u);
    // T1 sorts before T02 by its number: version b has the first file.
    EXPECT_EQ(report.tests[0].questions.at(0).key, S("01"));
    ASSERT_EQ(report.leftOut.size(), 2u);
    EXPECT_EQ(report.leftOut[0].file, S("T03.CSV"));
    EXPECT_EQ(report.leftOut[1].file, S("T04.CSV"));
    EXPECT_EQ(report.leftOut[0].reason, S("друга версия на теста T: ключът на въпрос 1 е различен"));
}

// The key a sort of many names uses orders them as the comparison does: by
// the numbers' values, letters without regard to case, "07" beside "7".
TEST(ClassReportOrder, NaturalKeysOrderAsTheNaturalComparison) {
    const QString alphabet = QStringLiteral("0017 9aAбБ-.");
    std::mt19937 random(29);
    const auto text = [&] {
        QString t;
        const int length = static_cast<int>(random() % 7);
        for (int i = 0; i < length; ++i) t += alphabet.at(static_cast<qsizetype>(random() % alphabet.size()));
        return t;
    };
    const auto sign = [](int c) { return (c > 0) - (c < 0); };
    for (int n = 0; n < 20000; ++n) {
        const QString a = text();
        const QString b = text();
        EXPECT_EQ(sign(NaturalCompare(a, b)), sign(NaturalKey(a).compare(NaturalKey(b))))
            << a.toStdString() << " | " << b.toStdString();
    }
    for (const auto& [a, b] : {std::pair{"PC2", "PC10"}, std::pair{"9а", "10б"}, std::pair{"BUL07", "bul012"}})
        EXPECT_LT(NaturalKey(S(a)).compare(NaturalKey(S(b))), 0) << a;
    EXPECT_EQ(NaturalKey(S("BUL07")), NaturalKey(S("bul7")));
}

TEST(ClassReportBuilder, NothingReadGivesAnEmptyReport) {
    ReportBuilder builder;
    const ClassReport report = std::move(builder).build(S("."));
    EXPECT_TRUE(report.tests.empty());
    EXPECT_TRUE(report.leftOut.empty());
    EXPECT_EQ(report.filesRead, 0);
    const TestReport empty = ComputeTestReport(S("T"), {});
    EXPECT_EQ(empty.test.students, 0);
    EXPECT_TRUE(empty.students.empty());
    EXPECT_FALSE(empty.test.sd);
}

}  // namespace
}  // namespace kv::report
