// Whole results files, byte for byte, written on a real disk by runs of the
// test BIO2 driven headless. Expected lines are written from the rules of the
// results file: header, summary, one line per question in question order,
// argument lines after the questions that ask for an argument.

#include "results/results_run.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileDevice>

namespace kv {
namespace {

using testing::Cp1251Lines;
using testing::ExampleSettings;
using testing::kArgumentKeys;
using testing::PlayArguments;
using testing::PlayWorkedExample;
using testing::ResultsRun;

// Gives each test a folder of its own that plays the drive, below the directory set at build time.
// Most tests build a ResultsRun on root(), play a run and compare the whole file, so a stray byte
// anywhere fails.
class ResultsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_{QStringLiteral(KV_RESULTS_TEST_DIR "/drive-XXXXXX")};
};

// After the identity cells a question line holds the question number, the flags given (padded to
// six), the mark and the right flags joined by _, the weight, seconds, tries and hints. The mark
// is 1 for right, -1 for wrong and 0 for no answer. Questions 1 and 4 are right, and 2 of 5 gives
// 40%. Neighbouring string literals without a comma between them are one line of the file.
const QByteArray kExampleCsv = Cp1251Lines({
    "Име на теста,клас,№ в клас,Име презиме фамилия,, Дата ,03-18-2025, Час ,09:05:41, Вид пермутация ,3142, "
    "Допълнителни ",
    "% успеваемост: , 40%,Словесна оценка ,Слаб (2.00), Въпрос , Отговор , Валидност ,Тежест , Секунди ,Опити, "
    "указания",
    "BIO2,10б, 7,Име Презиме Фамилия, 1,0100  , 1_0100  , 1, 34, 1,_00000",
    "BIO2,10б, 7,Име Презиме Фамилия, 2,1000  ,-1_0010  , 1, 12, 2,_00200",
    "BIO2,10б, 7,Име Презиме Фамилия, 3,0000  , 0_0001  , 1, 5, 0,_00000",
    "BIO2,10б, 7,Име Презиме Фамилия, 4,1000  , 1_1000  , 1, 8, 1,_00000",
    "BIO2,10б, 7,Име Презиме Фамилия, 5,0001  ,-1_1000  , 1, 3, 1,_00000",
});

// The same seven lines with tabs as separators. A change to the text of one table has to be made
// in the other too.
const QByteArray kExampleTxt = Cp1251Lines({
    "Име на теста\tклас\t№ в клас\tИме презиме фамилия\t\t Дата \t03-18-2025\t Час \t09:05:41\t Вид пермутация "
    "\t3142\t Допълнителни ",
    "% успеваемост: \t 40%\tСловесна оценка \tСлаб (2.00)\t Въпрос \t Отговор \t Валидност \tТежест \t Секунди "
    "\tОпити\t указания",
    "BIO2\t10б\t 7\tИме Презиме Фамилия\t 1\t0100  \t 1_0100  \t 1\t 34\t 1\t_00000",
    "BIO2\t10б\t 7\tИме Презиме Фамилия\t 2\t1000  \t-1_0010  \t 1\t 12\t 2\t_00200",
    "BIO2\t10б\t 7\tИме Презиме Фамилия\t 3\t0000  \t 0_0001  \t 1\t 5\t 0\t_00000",
    "BIO2\t10б\t 7\tИме Презиме Фамилия\t 4\t1000  \t 1_1000  \t 1\t 8\t 1\t_00000",
    "BIO2\t10б\t 7\tИме Презиме Фамилия\t 5\t0001  \t-1_1000  \t 1\t 3\t 1\t_00000",
});

// Plays the same run under six values of setting 36. Only two different files may come out, so
// each case points to one of the two tables above.
TEST_F(ResultsFile, WorkedExampleInEveryFormOfSetting36) {
    struct Case {
        int s36;
        const char* file;
        const QByteArray* bytes;
    } const cases[] = {
        {1, "\\TEST\\BIO203.CSV", &kExampleCsv}, {2, "\\TEST\\BIO203.CSV", &kExampleCsv},
        {3, "\\TEST\\BIO203.TXT", &kExampleTxt}, {4, "\\TEST\\BIO203.TXT", &kExampleTxt},
        {5, "\\TEST\\BIO203.TXT", &kExampleTxt}, {9, "\\TEST\\BIO203.TXT", &kExampleTxt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "setting 36 = " << c.s36);
        // Each value gets a drive of its own; on a shared one a file left by the case before could
        // pass for the new one.
        QTemporaryDir drive(root() + QStringLiteral("/s36-XXXXXX"));
        ResultsRun r(drive.path(), testing::Bio2Bundle(testing::kBio2Keys), ExampleSettings(c.s36));
        // The settings reach the run through this configuration file, so playing without it would
        // test something else.
        ASSERT_TRUE(r.configWritten);
        PlayWorkedExample(r);
        EXPECT_EQ(r.read(QString::fromLatin1(c.file)), *c.bytes);
        EXPECT_EQ(r.fake.boxes.shown.size(), 2U) << "the boxes of message 18 and of the exit";
        // The exit removed the lock; the results file and the configuration stay.
        EXPECT_EQ(r.testFolder(), (QStringList{QStringLiteral("BIO2.CFG"), QString::fromLatin1(c.file).mid(6)}));
    }
}

TEST_F(ResultsFile, HeaderStandsAloneWhileTheRunGoesOn) {
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), ExampleSettings());
    // The draws must be in place before start(), which shuffles the answers; the header written
    // there already says 3142.
    r.fake.random.values = testing::DrawsForPermutation3142();
    r.start();
    // Cuts the worked example after its first line break, and the 2 keeps the \r\n itself.
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO203.CSV")), kExampleCsv.left(kExampleCsv.indexOf("\r\n") + 2));
    // The room for the results is set aside beside the file.
    EXPECT_EQ(r.testFolder(), (QStringList{QStringLiteral("BIO2.0AS"), QStringLiteral("BIO2.CFG"),
                                           QStringLiteral("BIO2.JNL"), QStringLiteral("BIO203.CSV"),
                                           QStringLiteral("BIO203.CSV.new")}));
    // Still at the first question, nothing answered: ending now writes no
    // body, and the room goes.
    r.exitConfirmed();
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO203.CSV")), kExampleCsv.left(kExampleCsv.indexOf("\r\n") + 2));
    EXPECT_EQ(r.testFolder(), (QStringList{QStringLiteral("BIO2.CFG"), QStringLiteral("BIO203.CSV")}));
}

TEST_F(ResultsFile, ShuffledQuestionsAreWrittenInQuestionOrderWithContentOrderAnswers) {
    // Setting 30 = 2: questions 2, 3, 4, 5, 1, so the run ends with question
    // 1 on screen at its last position; answers shuffled 3142.
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), {{1, 1}, {6, 1}, {30, 2}, {36, 1}});
    r.fake.random.values = testing::DrawsForPermutation3142();
    r.start();
    // Indexed by position less one: position 1 shows question 2 and position 5 shows question 1.
    const int expectedOrder[] = {2, 3, 4, 5, 1};
    // On screen: question 2 answer 3 (right), 3 answer 4 (right), 4 answer 3
    // (wrong), 5 answer 1 (right), 1 nothing.
    const int picks[] = {1, 3, 1, 2, 0};
    // Under permutation 3142 the first place on screen shows answer 3, the second answer 1, the
    // third answer 4 and the last answer 2. Pick 2 at question 5 is therefore answer 1 and is
    // written as 1000.
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(r.e().runState.Question, expectedOrder[k]) << "position " << k + 1;
        if (picks[k] != 0) r.pick(picks[k]);
        // At the last position "next" is not pressed; the confirmed exit ends the run there.
        if (k < 4) r.next();
    }
    r.exitConfirmed();
    // Lines go by question number and flags by the author's order, whatever the screen showed.
    // Question 1 came last and was left open, so its line has 0000 and mark 0. Questions 2, 3 and
    // 5 are right, and 3 of 5 gives 60%.
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO203.CSV")),
              Cp1251Lines({
                  "Име на теста,клас,№ в клас,Име презиме фамилия,, Дата ,03-18-2025, Час ,09:05:41, Вид пермутация "
                  ",3142, Допълнителни ",
                  "% успеваемост: , 60%,Словесна оценка ,Среден (3.00), Въпрос , Отговор , Валидност ,Тежест , "
                  "Секунди ,Опити, указания",
                  "BIO2,10б, 7,Име Презиме Фамилия, 1,0000  , 0_0100  , 1, 0, 0,_00000",
                  "BIO2,10б, 7,Име Презиме Фамилия, 2,0010  , 1_0010  , 1, 0, 1,_00000",
                  "BIO2,10б, 7,Име Презиме Фамилия, 3,0001  , 1_0001  , 1, 0, 1,_00000",
                  "BIO2,10б, 7,Име Презиме Фамилия, 4,0010  ,-1_1000  , 1, 0, 1,_00000",
                  "BIO2,10б, 7,Име Презиме Фамилия, 5,1000  , 1_1000  , 1, 0, 1,_00000",
              }));
}

// Class, number and name begin with @, - and =, so each gets the mark '. A comma in the name
// becomes a blank, but its tab may stay. The arguments to questions 2 and 5 follow their question
// lines as single quoted cells, in which commas, breaks and tabs remain and inner quotes are
// doubled.
TEST_F(ResultsFile, ArgumentsAndIdentityStayInTheirCellsInTheCommaForm) {
    ResultsRun r(root(), testing::Bio2Bundle(kArgumentKeys), ExampleSettings(1));
    r.fake.random.values = testing::DrawsForPermutation3142();
    PlayArguments(r);
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO203.CSV")),
              Cp1251Lines({
                  "Име на теста,клас,№ в клас,Име презиме фамилия,, Дата ,03-18-2025, Час ,09:05:41, Вид пермутация "
                  ",3142, Допълнителни ",
                  "% успеваемост: , 40%,Словесна оценка ,Слаб (2.00), Въпрос , Отговор , Валидност ,Тежест , "
                  "Секунди ,Опити, указания",
                  "BIO2,'@10б,'-7,'=Име  Фамилия\tВтора, 1,0100  , 1_0100  , 1, 0, 1,_00000",
                  "BIO2,'@10б,'-7,'=Име  Фамилия\tВтора, 2,0001  ,-1_0010  , 1, 0, 1,_00000",
                  "\"'=SUM(A1:A9), \"\"цитат\"\"\r\nвтори ред\tс табулация\"",
                  "BIO2,'@10б,'-7,'=Име  Фамилия\tВтора, 3,0000  , 0_0001  , 1, 0, 0,_00000",
                  "BIO2,'@10б,'-7,'=Име  Фамилия\tВтора, 4,0000  , 0_1000  , 1, 0, 0,_00000",
                  "BIO2,'@10б,'-7,'=Име  Фамилия\tВтора, 5,1000  , 1_1000  , 1, 0, 1,_00000",
                  "\"Защото\nтака, и \"\"само\"\" така\"",
              }));
}

// The same play with tabs as separators. Now the tab in the name has to become a blank, and an
// argument is kept on one line by writing its breaks as ¶ and its tab as ¦, with no quotes around
// it.
TEST_F(ResultsFile, ArgumentsAndIdentityStayInTheirCellsInTheTabForm) {
    ResultsRun r(root(), testing::Bio2Bundle(kArgumentKeys), ExampleSettings(3));
    r.fake.random.values = testing::DrawsForPermutation3142();
    PlayArguments(r);
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO203.TXT")),
              Cp1251Lines({
                  "Име на теста\tклас\t№ в клас\tИме презиме фамилия\t\t Дата \t03-18-2025\t Час \t09:05:41\t Вид "
                  "пермутация \t3142\t Допълнителни ",
                  "% успеваемост: \t 40%\tСловесна оценка \tСлаб (2.00)\t Въпрос \t Отговор \t Валидност \tТежест "
                  "\t Секунди \tОпити\t указания",
                  "BIO2\t'@10б\t'-7\t'=Име  Фамилия Втора\t 1\t0100  \t 1_0100  \t 1\t 0\t 1\t_00000",
                  "BIO2\t'@10б\t'-7\t'=Име  Фамилия Втора\t 2\t0001  \t-1_0010  \t 1\t 0\t 1\t_00000",
                  "'=SUM(A1:A9), \"цитат\"¶втори ред¦с табулация",
                  "BIO2\t'@10б\t'-7\t'=Име  Фамилия Втора\t 3\t0000  \t 0_0001  \t 1\t 0\t 0\t_00000",
                  "BIO2\t'@10б\t'-7\t'=Име  Фамилия Втора\t 4\t0000  \t 0_1000  \t 1\t 0\t 0\t_00000",
                  "BIO2\t'@10б\t'-7\t'=Име  Фамилия Втора\t 5\t1000  \t 1_1000  \t 1\t 0\t 1\t_00000",
                  "Защото¶така, и \"само\" така",
              }));
}

// Seven questions, but setting 31 holds 5, and the run ends there without an exit by the student.
TEST_F(ResultsFile, EndAtTheCompulsoryCountWritesEveryQuestion) {
    // N = 7, setting 8 ends the run when "next" is pressed at position 5;
    // the percentage counts the 5 positions reached.
    ResultsRun r(root(), testing::Bio2Bundle({"0100000", "0010000", "0001000", "1000000", "1000000", "0100000",
                                              "0010000"}),
                 {{8, 1}, {31, 5}, {32, 0}, {36, 1}});
    // No draws are set here, and the header says 1234: a pick on screen is the author's answer of
    // the same number.
    r.start(QStringLiteral("Ана"), QStringLiteral(" 12"), QStringLiteral("8а"));
    // Answers in the author's order: 2 right, 3 right, 1 wrong, 1 right, 1 right.
    const int picks[] = {2, 3, 1, 1, 1};
    // "Next" is pressed after the fifth pick as well, because that press is what ends this run.
    for (int p : picks) {
        r.pick(p);
        r.next();
    }
    ASSERT_TRUE(r.e().ended());
    // Setting 32 = 0 gives the name BIO200. Four of the five positions reached are right, which
    // makes 80%; counted over all seven questions it would be 57%. Questions 6 and 7 were not
    // reached but still get their lines, with 0000, mark 0 and no tries.
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO200.CSV")),
              Cp1251Lines({
                  "Име на теста,клас,№ в клас,Име презиме фамилия,, Дата ,03-18-2025, Час ,09:05:41, Вид пермутация "
                  ",1234, Допълнителни ",
                  "% успеваемост: , 80%,Словесна оценка ,Добър (4.00), Въпрос , Отговор , Валидност ,Тежест , "
                  "Секунди ,Опити, указания",
                  "BIO2,8а, 12,Ана, 1,0100  , 1_0100  , 1, 0, 1,_00000",
                  "BIO2,8а, 12,Ана, 2,0010  , 1_0010  , 1, 0, 1,_00000",
                  "BIO2,8а, 12,Ана, 3,1000  ,-1_0001  , 1, 0, 1,_00000",
                  "BIO2,8а, 12,Ана, 4,1000  , 1_1000  , 1, 0, 1,_00000",
                  "BIO2,8а, 12,Ана, 5,1000  , 1_1000  , 1, 0, 1,_00000",
                  "BIO2,8а, 12,Ана, 6,0000  , 0_0100  , 1, 0, 0,_00000",
                  "BIO2,8а, 12,Ана, 7,0000  , 0_0010  , 1, 0, 0,_00000",
              }));
    // The run ended by itself: the lock is left stale (3 bytes) for the next start.
    EXPECT_EQ(r.read(QStringLiteral("\\TEST\\BIO2.0AS")), QByteArray(" \r\n"));
}

// Both runs share one drive and one file name. The whole file is compared, so a line left from the
// first run, or the second run's lines added after them, would fail.
TEST_F(ResultsFile, SecondRunReplacesTheFirstRunsFile) {
    {
        // The block ends the first run's objects before the second run starts on the same folder.
        ResultsRun first(root(), testing::Bio2Bundle(testing::kBio2Keys), ExampleSettings());
        PlayWorkedExample(first);
        ASSERT_EQ(first.read(QStringLiteral("\\TEST\\BIO203.CSV")), kExampleCsv);
    }
    // The first file is also read-only: it is still replaced.
    const QString file = root() + QStringLiteral("/TEST/BIO203.CSV");
    // An ordinary user cannot open a read-only file for writing, so a run that merely opened the
    // old file would fail here.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    ResultsRun second(root(), testing::Bio2Bundle(testing::kBio2Keys), {{6, 1}, {32, 3}, {36, 1}});
    // Set before start(), which puts date and time into the header: 03-19-2025 and 14:00:02
    // instead of the first run's.
    second.fake.calendar.current = QDateTime(QDate(2025, 3, 19), QTime(14, 0, 2));
    second.start(QStringLiteral("Боби"), QStringLiteral(" 3"), QStringLiteral("10б"));
    const int picks[] = {2, 3, 4, 1, 1};  // all right
    for (int k = 0; k < 5; ++k) {
        second.pick(picks[k]);
        if (k < 4) second.next();
    }
    second.exitConfirmed();
    // The five picks match the right answers in the author's order, hence mark 1 in each line and
    // 100%.
    EXPECT_EQ(second.read(QStringLiteral("\\TEST\\BIO203.CSV")),
              Cp1251Lines({
                  "Име на теста,клас,№ в клас,Име презиме фамилия,, Дата ,03-19-2025, Час ,14:00:02, Вид пермутация "
                  ",1234, Допълнителни ",
                  "% успеваемост: , 100%,Словесна оценка ,Добър (4.00), Въпрос , Отговор , Валидност ,Тежест , "
                  "Секунди ,Опити, указания",
                  "BIO2,10б, 3,Боби, 1,0100  , 1_0100  , 1, 0, 1,_00000",
                  "BIO2,10б, 3,Боби, 2,0010  , 1_0010  , 1, 0, 1,_00000",
                  "BIO2,10б, 3,Боби, 3,0001  , 1_0001  , 1, 0, 1,_00000",
                  "BIO2,10б, 3,Боби, 4,1000  , 1_1000  , 1, 0, 1,_00000",
                  "BIO2,10б, 3,Боби, 5,1000  , 1_1000  , 1, 0, 1,_00000",
              }));
}

// A full run with five right answers, so there would be something to write. With setting 36 at 0
// it must leave earlier results alone, in either form.
TEST_F(ResultsFile, Setting36ZeroWritesNothingAndDeletesNothing) {
    QDir(root()).mkpath(QStringLiteral("TEST"));
    const QByteArray old = "old results\r\n";
    // BIO203 in both forms is what setting 32 = 3 would name; BIO200 is the name for 0. The files
    // must be there before the run begins.
    for (const char* name : {"/TEST/BIO203.CSV", "/TEST/BIO203.TXT", "/TEST/BIO200.CSV"}) {
        QFile f(root() + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    ResultsRun r(root(), testing::Bio2Bundle(testing::kBio2Keys), {{6, 1}, {32, 3}, {36, 0}});
    const int picks[] = {2, 3, 4, 1, 1};
    r.start();
    for (int k = 0; k < 5; ++k) {
        r.pick(picks[k]);
        if (k < 4) r.next();
    }
    r.exitConfirmed();
    ASSERT_TRUE(r.e().ended());
    // Checked apart from the bytes below, so an append to some other file would show as well.
    EXPECT_EQ(r.files.appends, 0);
    // Lock, journal and .new file must not remain either; only the configuration joins the three
    // old files.
    EXPECT_EQ(r.testFolder(), (QStringList{QStringLiteral("BIO2.CFG"), QStringLiteral("BIO200.CSV"),
                                           QStringLiteral("BIO203.CSV"), QStringLiteral("BIO203.TXT")}));
    for (const char* name : {"\\TEST\\BIO203.CSV", "\\TEST\\BIO203.TXT", "\\TEST\\BIO200.CSV"})
        EXPECT_EQ(r.read(QString::fromLatin1(name)), old) << name;
}

}  // namespace
}  // namespace kv
