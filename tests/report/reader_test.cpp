// The results file read back: files written by runs of the program's engine
// on a real disk, in both forms, read to the same answers, and files that
// are not whole results files refused with the reason.

#include "results/results_reader.h"
#include "results/results_run.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kv {
namespace {

using results::ReadFailure;
using results::ReadResults;
using testing::ResultsRun;

// The test parameter is the form setting the run is played with. GoogleTest builds a new fixture
// for each test and parameter, so no two runs share a folder and no results file left by one test
// can be read by another.
class ResultsReader : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no run is played in a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString root() const { return dir_.path(); }
    // Settings 1 and 2 lead to the .CSV name, higher ones to .TXT. The tests below split on the
    // same GetParam() <= 2 for the form, tabs and line breaks they expect, so these conditions
    // must change together.
    QString fileName() const {
        return GetParam() <= 2 ? QStringLiteral("\\TEST\\BIO203.CSV") : QStringLiteral("\\TEST\\BIO203.TXT");
    }

private:
    // QTemporaryDir replaces the X's with a unique suffix and deletes the folder with the fixture.
    // It does not create missing parents, so the folder in KV_REPORT_TEST_DIR must exist already.
    // The macro must be a string literal, as it is joined to the text after it.
    QTemporaryDir dir_{QStringLiteral(KV_REPORT_TEST_DIR "/drive-XXXXXX")};
};

TEST_P(ResultsReader, ReadsTheWorkedExampleAsTheRunLeftIt) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), testing::ExampleSettings(GetParam()));
    testing::PlayWorkedExample(r);
    const auto outcome = ReadResults(r.read(fileName()));
    // This has to be an ASSERT: the next line dereferences the record, which a refused file does
    // not have.
    ASSERT_TRUE(outcome.record) << outcome.reason.toStdString();
    const results::ResultsRecord& f = *outcome.record;
    EXPECT_EQ(f.form, GetParam() <= 2 ? ResultsForm::Csv : ResultsForm::Txt);
    EXPECT_EQ(f.testIdentifier, QStringLiteral("BIO2"));
    EXPECT_EQ(f.klas, QStringLiteral("10б"));
    // The leading blank belongs to the value, so the reader must hand the number over untrimmed.
    EXPECT_EQ(f.number, QStringLiteral(" 7"));
    EXPECT_EQ(f.name, QStringLiteral("Име Презиме Фамилия"));
    EXPECT_EQ(f.started, QDateTime(QDate(2025, 3, 18), QTime(9, 5, 41)));
    EXPECT_EQ(f.permutation, QStringLiteral("3142"));
    EXPECT_FALSE(f.recovered);
    // The percent agrees with the table below: questions 1 and 4 are right, each question weighs
    // 1, and 2 of 5 is 40%.
    EXPECT_EQ(f.percent, 40);
    EXPECT_EQ(f.grade, QStringLiteral("Слаб (2.00)"));
    EXPECT_EQ(f.answerCount, 4);
    struct Expected {
        const char* given;
        int validity;
        const char* key;
        int seconds;
        int changes;
        const char* help;
    };
    // Validity follows from the two answer strings: 0 when nothing is marked (question 3), 1 when
    // given equals key (questions 1 and 4), otherwise -1, as in question 2, where 1000 stands
    // against 0010.
    const Expected expected[] = {{"0100", 1, "0100", 34, 1, "00000"},
                                 {"1000", -1, "0010", 12, 2, "00200"},
                                 {"0000", 0, "0001", 5, 0, "00000"},
                                 {"1000", 1, "1000", 8, 1, "00000"},
                                 {"0001", -1, "1000", 3, 1, "00000"}};
    // The loop indexes the questions without a bounds check, so a wrong count has to end the test
    // here.
    ASSERT_EQ(f.questions.size(), 5U);
    for (int i = 0; i < 5; ++i) {
        const results::QuestionRecord& q = f.questions[static_cast<std::size_t>(i)];
        const Expected& e = expected[i];
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(q.number, i + 1);
        EXPECT_EQ(q.given, QLatin1String(e.given));
        EXPECT_EQ(q.validity, e.validity);
        EXPECT_EQ(q.key, QLatin1String(e.key));
        EXPECT_EQ(q.weight, 1.0);
        EXPECT_EQ(q.seconds, e.seconds);
        EXPECT_EQ(q.changes, e.changes);
        EXPECT_EQ(q.helpFlags, QLatin1String(e.help));
        EXPECT_FALSE(q.hasArgumentLine);
    }
    // The flags are 00200: the 2 in third place counts as help text but not as a hint. The
    // hand-made file further down has 20200, where the 2 in first place does make hintUsed() true.
    EXPECT_TRUE(f.questions[1].helpTextUsed());
    EXPECT_FALSE(f.questions[1].hintUsed());
}

// The student's own text comes back as typed: commas, quotes, line breaks and
// formula starts, in the identity and in the written arguments.
TEST_P(ResultsReader, ReadsIdentityAndArgumentsAsTyped) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kArgumentKeys), testing::ExampleSettings(GetParam()));
    // The draws are put in place before the run is played, so that the run works with fixed values
    // instead of whatever the fake would give by default.
    r.fake.random.values = testing::DrawsForPermutation3142();
    testing::PlayArguments(r);
    const auto outcome = ReadResults(r.read(fileName()));
    ASSERT_TRUE(outcome.record) << outcome.reason.toStdString();
    const results::ResultsRecord& f = *outcome.record;
    // Commas became blanks when the run started; a tab stays only in the
    // comma-separated form.
    EXPECT_EQ(f.name, GetParam() <= 2 ? QStringLiteral("=Име  Фамилия\tВтора") : QStringLiteral("=Име  Фамилия Втора"));
    EXPECT_EQ(f.number, QStringLiteral("-7"));
    EXPECT_EQ(f.klas, QStringLiteral("@10б"));
    ASSERT_EQ(f.questions.size(), 5U);
    // Question 2's break is CR LF in the comma-separated form and LF in the other, while question
    // 5's is a lone LF in both. A reader that turned all breaks into one kind would fail here for
    // the .CSV file. The tab inside question 2's argument survives in both forms, unlike the one
    // in the name.
    const QString lineBreak = GetParam() <= 2 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    EXPECT_TRUE(f.questions[1].hasArgumentLine);
    EXPECT_EQ(f.questions[1].argument,
              QStringLiteral("=SUM(A1:A9), \"цитат\"") + lineBreak + QStringLiteral("втори ред\tс табулация"));
    EXPECT_TRUE(f.questions[4].hasArgumentLine);
    EXPECT_EQ(f.questions[4].argument, QStringLiteral("Защото\nтака, и \"само\" така"));
    for (int i : {0, 2, 3}) EXPECT_FALSE(f.questions[static_cast<std::size_t>(i)].hasArgumentLine);

    // With false as second argument the reader leaves out the argument's text but still sets
    // hasArgumentLine, so a caller can tell that an argument was written without holding it.
    const auto lean = ReadResults(r.read(fileName()), false);
    ASSERT_TRUE(lean.record);
    EXPECT_TRUE(lean.record->questions[1].hasArgumentLine);
    EXPECT_TRUE(lean.record->questions[1].argument.isEmpty());
}

// A run still going on, or broken off without recovery, has only its header.
TEST_P(ResultsReader, HeaderAloneIsAnUnfinishedRun) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), testing::ExampleSettings(GetParam()));
    // The run is started but no question is answered or finished, which leaves the header alone.
    // The reader must call this Truncated, not Damaged, and its reason must name the command that
    // recovers such a run.
    r.start();
    const auto outcome = ReadResults(r.read(fileName()));
    EXPECT_FALSE(outcome.record);
    EXPECT_EQ(outcome.failure, ReadFailure::Truncated);
    EXPECT_TRUE(outcome.reason.contains(QStringLiteral("kvarelon-results recover"))) << outcome.reason.toStdString();
}

// Every cut of a whole file either is refused with a reason or reads as the
// questions before the cut, unchanged: a cut never invents an answer.
TEST_P(ResultsReader, EveryCutIsRefusedOrAPrefix) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kArgumentKeys), testing::ExampleSettings(GetParam()));
    r.fake.random.values = testing::DrawsForPermutation3142();
    testing::PlayArguments(r);
    const QByteArray whole = r.read(fileName());
    const auto full = ReadResults(whole);
    ASSERT_TRUE(full.record);
    // The cuts run byte by byte from the empty file to one byte short of the whole, so they also
    // fall inside fields, quoted arguments and line ends.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const auto cut = ReadResults(whole.left(n));
        if (!cut.record) {
            // A refused cut must carry a kind of failure and a reason in both languages; there is
            // no record to compare, so the loop goes on to the next length.
            EXPECT_NE(cut.failure, ReadFailure::None);
            EXPECT_FALSE(cut.reason.isEmpty());
            EXPECT_FALSE(cut.reasonEnglish.isEmpty());
            continue;
        }
        SCOPED_TRACE(n);
        // This also guards the indexing of the full record below, which would run past its end if
        // a cut gave more questions than the whole file.
        ASSERT_LE(cut.record->questions.size(), full.record->questions.size());
        for (std::size_t i = 0; i < cut.record->questions.size(); ++i) {
            const auto& a = cut.record->questions[i];
            const auto& b = full.record->questions[i];
            EXPECT_EQ(a.given, b.given);
            EXPECT_EQ(a.validity, b.validity);
            EXPECT_EQ(a.seconds, b.seconds);
            EXPECT_EQ(a.helpFlags, b.helpFlags);
            // Only the last question's argument can be cut short.
            if (i + 1 < cut.record->questions.size()) {
                // With two questions left, for example, question 1's argument must match in full
                // and question 2's is not compared.
                EXPECT_EQ(a.argument, b.argument);
            }
        }
    }
}

// One value from each side of the GetParam() <= 2 split, so the four test bodies above run once
// per form, eight tests in all.
INSTANTIATE_TEST_SUITE_P(BothForms, ResultsReader, ::testing::Values(1, 3));

// Builds a small comma-separated file by hand, without the engine: two header lines, then question
// 1 answered right and question 2 wrong. An empty headerMark leaves two commas in a row before the
// date field, the spot where a case below puts an unknown mark. The file reads as good although it
// states 40% with one of two equal questions right, so the reader does not work the percent out
// again from the answers.
QByteArray Example(const QString& headerMark = {}) {
    return testing::Cp1251Lines({}) +
           platform::encodeCp1251(
               QStringLiteral("Име на теста,клас,№ в клас,Име презиме фамилия,%1, Дата ,03-18-2025, Час ,09:05:41, "
                              "Вид пермутация ,3142, Допълнителни \r\n")
                   .arg(headerMark)) +
           testing::Cp1251Lines({"% успеваемост: , 40%,Словесна оценка ,Слаб (2.00), Въпрос , Отговор , Валидност "
                                 ",Тежест , Секунди ,Опити, указания",
                                 "BIO2,10б, 7,Име, 1,0100  , 1_0100  , 1, 34, 1,_00000",
                                 "BIO2,10б, 7,Име, 2,1000  ,-1_0010  , 1, 12, 2,_20200"});
}

TEST(ResultsReaderMarks, RecoveredRunIsReadAndMarked) {
    const auto outcome = ReadResults(Example(titles::RecoveredMarker()));
    ASSERT_TRUE(outcome.record) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.record->recovered);
    EXPECT_TRUE(outcome.record->questions[1].hintUsed());
}

// Files that are not whole results files of this program, each refused with
// its kind of failure and the line it fails on.
TEST(ResultsReaderRefuses, HostileAndForeignFiles) {
    // The unchanged file must read well first; otherwise the refusals below could come from the
    // base file and not from the one change each case makes.
    const QByteArray good = Example();
    ASSERT_TRUE(ReadResults(good).record);
    // Works on a copy, so the cases do not add up. Both texts are encoded as the file is, since
    // Cyrillic in UTF-8 would never match its bytes. A pattern that is not found leaves the file
    // good, and the case then fails because a record comes back.
    const auto replaced = [&](const char* from, const char* to) {
        return QByteArray(good).replace(platform::encodeCp1251(QString::fromUtf8(from)),
                                        platform::encodeCp1251(QString::fromUtf8(to)));
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        ReadFailure failure;
        const char* reasonHas;
        const char* englishHas;  // the same reason for a terminal that speaks English
    };
    const Case cases[] = {
        {"empty", QByteArray(), ReadFailure::NotResults, "празен", "empty"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), ReadFailure::NotResults, "двоичен", "binary"},
        {"saved as UTF-8", QString::fromLatin1(good).toUtf8(), ReadFailure::NotResults, "първият ред", "first line"},
        {"another program's CSV", QByteArray("name,points\r\nA,1\r\n"), ReadFailure::NotResults, "първият ред", "first line"},
        {"header of another kind", replaced(" Час ", " Time "), ReadFailure::NotResults, "заглавният ред", "title line"},
        {"unknown header mark", replaced(",, Дата", ",X, Дата"), ReadFailure::Damaged, "ред 1", "line 1"},
        {"bad date", replaced("03-18-2025", "18-03-2025"), ReadFailure::Damaged, "датата", "date"},
        {"percent above 100", replaced(" 40%", " 400%"), ReadFailure::Damaged, "ред 2", "line 2"},
        {"validity against the answers", replaced(" 1_0100", "-1_0100"), ReadFailure::Damaged, "ред 3: валидността", "line 3: the validity"},
        {"questions out of order", replaced(", 2,1000", ", 3,1000"), ReadFailure::Damaged, "ред 4: очаква се въпрос 2", "line 4: question 2 expected"},
        {"another student inside", replaced("7,Име, 2", "7,Друг, 2"), ReadFailure::Damaged, "ред 4", "line 4"},
        {"key of another width", replaced("-1_0010  ", "-1_00100 "), ReadFailure::Damaged, "ред 4", "line 4"},
        {"a cell too many", replaced(",_20200", ",_20200,=cmd|' /C calc'!A0"), ReadFailure::Damaged, "12 полета", "12 fields"},
        {"help marks of another kind", replaced("_20200", "_20300"), ReadFailure::Damaged, "указанията", "help marks"},
        {"seconds not a number", replaced(" 34,", " 3x,"), ReadFailure::Damaged, "секундите", "seconds"},
        {"weight not finite", replaced(" 12, 2", " 12, 2").replace(", 1, 12", ", inf, 12"), ReadFailure::Damaged,
         "тежестта", "weight"},
        {"last line cut", good.chopped(2), ReadFailure::Truncated, "прекъснат", "cut"},
        {"open quote at the end", good + "\"never closed", ReadFailure::Truncated, "прекъснат", "cut"},
        {"two argument lines", good + "\"a\"\r\n\"b\"\r\n", ReadFailure::Damaged, "нито въпрос, нито обосновка", "neither a question nor an argument"},
    };
    // The checks are EXPECTs, so one wrong case does not hide those after it, and the trace names
    // the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = ReadResults(c.bytes);
        EXPECT_FALSE(outcome.record);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_TRUE(outcome.reason.contains(QString::fromUtf8(c.reasonHas))) << outcome.reason.toStdString();
        EXPECT_TRUE(outcome.reasonEnglish.contains(QString::fromUtf8(c.englishHas)))
            << outcome.reasonEnglish.toStdString();
    }
}

}  // namespace
}  // namespace kv
