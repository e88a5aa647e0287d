// kvarelon-results on real files: every state a stop can leave has a way out
// through the tool, a journal it cannot take up is named and kept, and no
// command writes through a link planted at a name it writes.

#include "results/recovery.h"

#include "content/bundle.h"
#include "engine/test_nach.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>
#include <vector>

namespace kv {
namespace {

using testing::MakeBundle;

// A temporary folder plays the drive. A test puts journal, lock and results files into its TEST
// folder by hand, runs commands of the tool on them, and then checks the return code, the lines
// said and the bytes left on disk. GoogleTest builds a new fixture for each test, so no files pass
// from one test to the next.
class RecoveryTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was not made.
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("TEST")));
    }
    // An empty name gives the TEST folder itself with its closing slash; the listing and clearing
    // code relies on that.
    QString local(const QString& name) const { return dir_.path() + QStringLiteral("/TEST/") + name; }
    // Replaces what stood under the name. It would also write through a link, so the tests put
    // their files first and plant links afterwards. A failed ASSERT leaves only this helper, not
    // the test that called it.
    void put(const QString& name, const QByteArray& bytes) const {
        QFile f(local(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that cannot be opened reads as "<missing>", so a check against empty bytes also
    // proves that the file is still there.
    QByteArray read(const QString& name) const {
        QFile f(local(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The journal of a run of this test that reached question 2 with one
    // answer, ending in mark when one is given.
    QByteArray Journal(journal::Mark mark = journal::Mark::None, const QString& version = TestNach::ProgramVersion) {
        RunFrame f;
        // The id comes back in two tests: as the text abc in DEMO.RSM, which is this number in
        // hex, and in the journal that resume writes anew.
        f.runId = 0xabc;
        f.testIdentifier = QStringLiteral("DEMO");
        f.programVersion = version;
        // Taken from the same bundle that Run hands to the tool, so the journal belongs to the
        // content the tool knows. The two counts below repeat the 6 and 4 given to MakeBundle.
        f.contentFingerprint = ComputeContentFingerprint(content::Bundle(bundle_));
        f.questionCount = 6;
        f.answerCount = 4;
        // Setting 36 = 1 is the comma form and has to agree with the .CSV in resultsFilePath
        // below.
        f.settings[36] = 1;
        f.gradeCount = 0;
        f.resultsFilePath = QStringLiteral("\\TEST\\DEMO00.CSV");
        RunRecord r;
        r.name = QStringLiteral("Иван");
        // The blank before the 7 is part of the stored number; the JSON status gives it back
        // without the blank.
        r.number = QStringLiteral(" 7");
        r.klass = QStringLiteral("10а");
        r.started = QDateTime(QDate(2026, 12, 16), QTime(9, 0, 0));
        // Answers stand in the author's order, so the flags given below appear unchanged in a
        // recovered results line.
        r.AnswerPermutation = QStringLiteral("1234");
        // The flags are six wide although a question has four answers; the results line shows four
        // of them and two blanks. A 1 at the first place of entry 1 means that question 1 was
        // answered with answer 1.
        for (auto& g : r.GivenAnswers) g = QStringLiteral("000000");
        for (auto& h : r.HelpFlags) h = QStringLiteral("00000");
        r.GivenAnswers[1] = QStringLiteral("100000");
        // Question 2 is on screen but has no answer yet, so the run counts one answer.
        r.runState.Position = 2;
        r.runState.MaxPosition = 2;
        r.runState.Question = 2;
        QByteArray bytes = journal::WholeJournal(f, 0, r, r.started);
        // The mark goes after the whole journal as an entry of its own. Without one the journal
        // reads as a run that was broken off.
        if (mark != journal::Mark::None) bytes += journal::MarkEntry(mark, r.started);
        return bytes;
    }

    // The same run going on: question 2 answered, some seconds, question 3
    // answered; starts holds where each entry after the first two begins.
    QByteArray LongerJournal(std::vector<qsizetype>& starts) {
        // Starts from the record that the journal itself replays to, so the first change is
        // measured against what a reader will hold at that point.
        QByteArray bytes = Journal();
        RunRecord r = journal::Read(bytes).record;
        // Writes the difference between the last record and a changed copy, then makes the copy
        // the last record; without that step later entries would repeat earlier changes. The start
        // is noted before the bytes are added. It only appends to starts, so callers pass an empty
        // vector.
        const auto step = [&](const std::function<void(RunRecord&)>& change) {
            RunRecord next = r;
            change(next);
            starts.push_back(bytes.size());
            bytes += journal::ChangeEntry(r, next);
            r = next;
        };
        step([](RunRecord& n) { n.GivenAnswers[2] = QStringLiteral("010000"); });
        // These three ticks begin at starts[1], starts[2] and starts[3]; the answer to question 2
        // begins at starts[0]. The damage tests pick their bytes by these indexes, so a step added
        // before here would move their targets.
        for (int second = 1; second <= 3; ++second) step([second](RunRecord& n) { n.RunClock = second; });
        step([](RunRecord& n) { n.runState.Position = n.runState.MaxPosition = n.runState.Question = 3; });
        step([](RunRecord& n) { n.GivenAnswers[3] = QStringLiteral("001000"); });
        step([](RunRecord& n) { n.RunClock = 4; });
        return bytes;
    }
    // The dash in the pattern keeps out the live DEMO.JNL and DEMO.JNL.new and leaves the copies
    // with a date and time in their names.
    QStringList AsideJournals() const {
        return QDir(local(QString())).entryList({QStringLiteral("DEMO-*.JNL")}, QDir::Files);
    }

    enum Command { status, recover, resume, unlock };
    // Builds a new Tool for each command, so one command learns of an earlier one only through the
    // files on disk. The lines are cleared first, so a check sees what the last command said and
    // nothing older.
    int Run(Command command, QStringList& lines) {
        lines.clear();
        resultstool::Tool tool(bundle_, files_, calendar_, resultstool::Texts{false});
        switch (command) {
            case status: return tool.status(lines);
            case recover: return tool.recover(lines);
            case resume: return tool.resume(lines);
            case unlock: return tool.unlock(lines);
        }
        // Reached only for a value outside the enum; -1 matches none of the codes the tests
        // expect.
        return -1;
    }
    static std::string Text(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

    content::BundleData bundle_ = MakeBundle(6, 4);
    // Must stay above files_, which takes its path while the members are built in the order they
    // are declared.
    QTemporaryDir dir_;
    platform::LocalFileService files_{dir_.path()};
    // The clock stands still, so the name of a journal set aside is known beforehand:
    // DEMO-20261216-093000.JNL.
    testing::FixedCalendar calendar_;
};


// The journal says the run ended, but its lock is still there and empty, without the three bytes
// that a run ending by itself leaves in it. Nothing is left to recover or resume, so both refuse
// with 1, and resume points to unlock as status does.
TEST_F(RecoveryTool, AnEndCutShortAfterItsMarkIsFreedByUnlock) {
    put(QStringLiteral("DEMO.JNL"), Journal(journal::Mark::Ended));
    put(QStringLiteral("DEMO.0AS"), QByteArray());
    QStringList lines;
    EXPECT_EQ(Run(status, lines), 0);
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("unlock"))) << Text(lines);
    EXPECT_EQ(Run(recover, lines), 1);
    EXPECT_EQ(Run(resume, lines), 1);
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("unlock"))) << Text(lines);
    EXPECT_EQ(Run(unlock, lines), 0) << Text(lines);
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("DEMO.0AS"))));
}

// Neither journal can be replayed here, so the tool cannot tell which answers are inside. Status
// fails with 1 and names the file and the problem, recover and resume leave the bytes alone, and
// unlock frees the test by moving the journal aside instead of deleting it.
TEST_F(RecoveryTool, AJournalItCannotTakeUpIsNamedKeptAndMovedAside) {
    struct Case {
        const char* what;
        // Bytes with a length of their own, because the damaged case holds zeros that would end a
        // C string: 4 leading bytes and 24 letters and blanks make 28.
        QByteArray journal;
        const char* problem;
    } const cases[] = {
        {"damaged", QByteArray("\x10\0\0\0garbage and more garbage", 28), "cannot be read"},
        {"another version", Journal(journal::Mark::None, QStringLiteral("1.35")), "another version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases set their journal aside under the same name, since the clock is fixed.
        // Clearing the folder keeps the copy of the first case from passing for that of the
        // second.
        QDir(local(QString())).removeRecursively();
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("TEST")));
        put(QStringLiteral("DEMO.JNL"), c.journal);
        put(QStringLiteral("DEMO.0AS"), QByteArray());
        QStringList lines;
        EXPECT_EQ(Run(status, lines), 1);
        const QString said = lines.join(QLatin1Char('\n'));
        EXPECT_TRUE(said.contains(local(QStringLiteral("DEMO.JNL")))) << Text(lines);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.problem))) << Text(lines);
        EXPECT_FALSE(said.contains(QStringLiteral("no answers"))) << Text(lines);
        EXPECT_FALSE(said.contains(QStringLiteral("resume"))) << "resume would set the answers aside: " << Text(lines);
        // These two come before unlock, which takes the journal away from its name.
        for (auto command : {recover, resume}) {
            EXPECT_EQ(Run(command, lines), 1);
            EXPECT_EQ(read(QStringLiteral("DEMO.JNL")), c.journal);
        }
        EXPECT_EQ(Run(unlock, lines), 0) << Text(lines);
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("DEMO.0AS"))));
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("DEMO.JNL"))));
        EXPECT_EQ(read(QStringLiteral("DEMO-20261216-093000.JNL")), c.journal) << "kept aside, whole";
    }
}

// A readable journal with one answer and no mark is the opposite case: unlock would give up
// answers that recover can still write, so it refuses and leaves lock and journal in place.
TEST_F(RecoveryTool, UnlockRefusesWhileAnswersAreNotWritten) {
    put(QStringLiteral("DEMO.JNL"), Journal());
    put(QStringLiteral("DEMO.0AS"), QByteArray());
    QStringList lines;
    EXPECT_EQ(Run(unlock, lines), 1);
    EXPECT_TRUE(QFileInfo::exists(local(QStringLiteral("DEMO.0AS"))));
    // Journal() is built from fixed values, so a second call gives the same bytes to compare with.
    EXPECT_EQ(read(QStringLiteral("DEMO.JNL")), Journal());
}

// The link is planted in turn at the results file, at the .new file beside it and at the lock. The
// target outside must keep its text, and the link must still be a link afterwards, so replacing it
// with a real file also fails the test.
TEST_F(RecoveryTool, RecoverWritesNothingThroughALink) {
    const QString outside = dir_.path() + QStringLiteral("/outside.txt");
    for (const QString& name : {QStringLiteral("DEMO00.CSV.new"), QStringLiteral("DEMO00.CSV"),
                                QStringLiteral("DEMO.0AS")}) {
        SCOPED_TRACE(name.toStdString());
        // Removes the link of the round before, so that put cannot write through it. System makes
        // the listing take in links whose target is gone as well.
        for (const QString& file : QDir(local(QString())).entryList(QDir::Files | QDir::System))
            QFile::remove(local(file));
        put(QStringLiteral("DEMO.JNL"), Journal());
        // symlink() fails on a name that exists, so the lock is not put when the link is to stand
        // there.
        if (name != QStringLiteral("DEMO.0AS")) put(QStringLiteral("DEMO.0AS"), QByteArray());
        {
            // The block ends the QFile, which flushes and closes it before recover runs.
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("untouched") == 9);
        }
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(local(name)).constData()), 0);
        QStringList lines;
        // The return code is left open; what counts is that the link is named and its target
        // untouched.
        Run(recover, lines);
        EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(local(name))) << "names the link: " << Text(lines);
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("untouched"));
        EXPECT_TRUE(QFileInfo(local(name)).isSymLink());
    }
}

// One flipped byte in the middle of a journal loses that entry alone: status
// says where the damage is, recover writes the answers given after it too,
// marks the results file, and keeps the journal as it was under a new name.
TEST_F(RecoveryTool, AJournalDamagedInTheMiddleIsReadPastTheDamageAndKept) {
    // One bit changes and the length stays, so the later entries keep their places. starts[2] is
    // the tick to second 2.
    std::vector<qsizetype> starts;
    QByteArray damaged = LongerJournal(starts);
    const qsizetype flipped = starts[2] + 9;  // inside the second tick's entry
    damaged[flipped] = static_cast<char>(damaged[flipped] ^ 0x01);
    put(QStringLiteral("DEMO.JNL"), damaged);
    put(QStringLiteral("DEMO.0AS"), QByteArray());

    QStringList lines;
    // Damage alone does not make status fail, since the run can still be recovered.
    EXPECT_EQ(Run(status, lines), 0);
    const QString said = lines.join(QLatin1Char('\n'));
    // The first answer comes from Journal(), the second was given before the damage and the third
    // after it.
    EXPECT_TRUE(said.contains(QStringLiteral("questions answered: 3 of 6"))) << Text(lines);
    // The damage is named from the start of the lost entry, nine bytes before the flipped one.
    EXPECT_TRUE(said.contains(QStringLiteral("damaged from byte %1").arg(starts[2]))) << Text(lines);
    // Before it stand the two opening entries, the answer to question 2 and the first tick. After
    // it come the third tick, the move to question 3, its answer and the last tick.
    EXPECT_TRUE(said.contains(QStringLiteral("4 entries were read before the damage and 4 after it"))) << Text(lines);

    ASSERT_EQ(Run(recover, lines), 0) << Text(lines);
    const QStringList results =
        platform::decodeCp1251(read(QStringLiteral("DEMO00.CSV"))).split(QStringLiteral("\r\n"));
    ASSERT_GE(results.size(), 5);
    // In the file of a normal run the cell between the name and the date is empty; here it carries
    // the warning.
    EXPECT_TRUE(results[0].contains(QStringLiteral(",ПРЕКЪСНАТ ТЕСТ - ВЪЗСТАНОВЕН ОТ ПОВРЕДЕН ДНЕВНИК, Дата ,")))
        << results[0].toStdString();
    const QString csv = results.join(QLatin1Char('\n'));
    for (const char* line : {",Иван, 1,1000  ,", ",Иван, 2,0100  ,", ",Иван, 3,0010  ,"})
        EXPECT_TRUE(csv.contains(QString::fromUtf8(line))) << line << "\n" << csv.toStdString();

    const QStringList aside = AsideJournals();
    ASSERT_EQ(aside.size(), 1) << Text(lines);
    EXPECT_EQ(read(aside.front()), damaged) << "the journal as it was, byte for byte";
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(aside.front())) << Text(lines);
    // The live journal is now a new one, free of damage, closed with the Recovered mark and
    // holding the answer read past the damage.
    const journal::Replay now = journal::Read(read(QStringLiteral("DEMO.JNL")));
    EXPECT_FALSE(now.damaged());
    EXPECT_FALSE(now.tornTail);
    EXPECT_EQ(now.lastMark, journal::Mark::Recovered);
    EXPECT_EQ(now.record.GivenAnswers[3].str(), QStringLiteral("001000"));
}

// A long tail of zeros a disk left after the entries (sparse here, 200 MB
// long) is read a window at a time and named as a torn tail; recover keeps it
// aside and writes the answers before it.
TEST_F(RecoveryTool, AJournalWithAHugeZeroTailIsReadAndKept) {
    const QByteArray journal = Journal();
    put(QStringLiteral("DEMO.JNL"), journal);
    put(QStringLiteral("DEMO.0AS"), QByteArray());
    const qint64 length = journal.size() + 200LL * 1024 * 1024;
    // truncate() lengthens the file with bytes that read as zero, without writing them out.
    ASSERT_EQ(::truncate(QFile::encodeName(local(QStringLiteral("DEMO.JNL"))).constData(), length), 0);
    QStringList lines;
    EXPECT_EQ(Run(status, lines), 0);
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("torn and is left out (%1 bytes from byte %2)")
                                                          .arg(length - journal.size())
                                                          .arg(journal.size())))
        << Text(lines);
    ASSERT_EQ(Run(recover, lines), 0) << Text(lines);
    ASSERT_EQ(AsideJournals().size(), 1);
    // Only the size is compared, which spares reading 200 MB into memory.
    EXPECT_EQ(QFileInfo(local(AsideJournals().front())).size(), length);
    EXPECT_EQ(journal::Read(read(QStringLiteral("DEMO.JNL"))).lastMark, journal::Mark::Recovered);
}

// resume too: the program writes the journal anew when it takes the run up,
// so a damaged one is kept aside first; an intact one is left as it is.
TEST_F(RecoveryTool, ResumeKeepsADamagedJournalAsideAndAnIntactOneInPlace) {
    std::vector<qsizetype> starts;
    const QByteArray intact = LongerJournal(starts);
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "intact");
        for (const QString& file : QDir(local(QString())).entryList(QDir::Files)) QFile::remove(local(file));
        QByteArray journal = intact;
        // The flipped bit lies in the first tick, so the answer to question 3 has to be read from
        // beyond the damage.
        if (damage) journal[starts[1] + 12] = static_cast<char>(journal[starts[1] + 12] ^ 0x40);
        put(QStringLiteral("DEMO.JNL"), journal);
        put(QStringLiteral("DEMO.0AS"), QByteArray());
        QStringList lines;
        ASSERT_EQ(Run(resume, lines), 0) << Text(lines);
        EXPECT_EQ(AsideJournals().size(), damage ? 1 : 0);
        if (damage) {
            EXPECT_EQ(read(AsideJournals().front()), journal);
            // After the damaged journal went aside, a sound one stands at its old name with the
            // same run id and the answers that could be read.
            const journal::Replay now = journal::Read(read(QStringLiteral("DEMO.JNL")));
            EXPECT_FALSE(now.damaged() || now.tornTail);
            EXPECT_EQ(now.frame.runId, 0xabcU) << "the permission still matches the journal";
            EXPECT_EQ(now.record.GivenAnswers[3].str(), QStringLiteral("001000"));
        } else {
            EXPECT_EQ(read(QStringLiteral("DEMO.JNL")), intact);
        }
    }
}

// A link at the journal's names: every command names it, none writes.
TEST_F(RecoveryTool, ALinkAtTheJournalIsNamedAndNothingIsWritten) {
    const QString outside = dir_.path() + QStringLiteral("/outside.jnl");
    {
        // The target is a good journal with an answer in it, so a command that followed the link
        // would find a run to work on. The refusals below therefore come from the link itself.
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(Journal()) > 0);
    }
    for (const QString& name : {QStringLiteral("DEMO.JNL"), QStringLiteral("DEMO.JNL.new")}) {
        SCOPED_TRACE(name.toStdString());
        for (const QString& file : QDir(local(QString())).entryList(QDir::Files | QDir::System))
            QFile::remove(local(file));
        put(QStringLiteral("DEMO.0AS"), QByteArray());
        // The .new name is tested beside a real journal. For DEMO.JNL itself the place must stay
        // free, or symlink() would fail.
        if (name.endsWith(QStringLiteral(".new"))) put(QStringLiteral("DEMO.JNL"), Journal());
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(local(name)).constData()), 0);
        QStringList lines;
        Run(status, lines);
        EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(local(name))) << Text(lines);
        for (const Command command : {recover, resume, unlock}) {
            EXPECT_EQ(Run(command, lines), 1) << Text(lines);
            EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(local(name))) << Text(lines);
        }
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("DEMO00.CSV"))));
        // The lock must still exist: a removed one would read as "<missing>" and not as empty.
        EXPECT_EQ(read(QStringLiteral("DEMO.0AS")), QByteArray());
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), Journal());
    }
}

// Ways out that status names: a recovered run whose lock was left as a
// broken-off run's, and an end whose journal went before its lock's bytes.
TEST_F(RecoveryTool, StatusNamesTheWayOutOfEveryLeftOverState) {
    // First state: the answers are already in the results file, but an empty lock and a permission
    // to resume remain. Status names unlock as the way out, and unlock works.
    put(QStringLiteral("DEMO.JNL"), Journal(journal::Mark::Recovered));
    put(QStringLiteral("DEMO.0AS"), QByteArray());
    put(QStringLiteral("DEMO.RSM"), QByteArray("abc\n"));
    QStringList lines;
    EXPECT_EQ(Run(status, lines), 0);
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("unlock"))) << Text(lines);
    EXPECT_EQ(Run(unlock, lines), 0) << Text(lines);

    // Second state: no journal at all, only an empty lock and a results file. Status must point to
    // that file and not claim that there are no answers.
    QFile::remove(local(QStringLiteral("DEMO.JNL")));
    put(QStringLiteral("DEMO.0AS"), QByteArray());
    put(QStringLiteral("DEMO00.CSV"), QByteArray("Име на теста\r\n"));
    EXPECT_EQ(Run(status, lines), 0);
    EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(local(QStringLiteral("DEMO00.CSV")))) << Text(lines);
    EXPECT_FALSE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("no answers exist"))) << Text(lines);
}

// The machine-readable status says what the text one says, for each state
// a lab's workstation can be found in: nothing there, a run broken off part
// way (with its position, answers and time), a run recovered, a journal
// that cannot be read (refused, as the text status is).
TEST_F(RecoveryTool, StatusJsonCarriesTheRunsStateAndPosition) {
    // Runs statusJson on a new Tool, passes its code out through rc and checks what holds in each
    // state: valid JSON, the format number and the test's name. It uses EXPECT because ASSERT
    // cannot stand in a function that returns a value.
    const auto json = [&](int& rc) {
        QByteArray bytes;
        resultstool::Tool tool(bundle_, files_, calendar_, resultstool::Texts{false});
        rc = tool.statusJson(bytes);
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(bytes, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("format")).toInt(), resultstool::Tool::kStatusJsonFormat);
        EXPECT_EQ(o.value(QStringLiteral("test")).toString(), QStringLiteral("DEMO"));
        return o;
    };
    int rc = -1;
    QJsonObject o = json(rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(o.value(QStringLiteral("state")).toString(), QStringLiteral("none"));
    // A key that is absent gives an undefined value, for which isNull() is false, so run has to be
    // present and null.
    EXPECT_TRUE(o.value(QStringLiteral("run")).isNull());

    std::vector<qsizetype> starts;
    put(QStringLiteral("DEMO.JNL"), LongerJournal(starts));
    // This lock has a byte in it, yet the run still counts as interrupted, since its journal
    // carries no end mark.
    put(QStringLiteral("DEMO.0AS"), QByteArray("x"));
    o = json(rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(o.value(QStringLiteral("state")).toString(), QStringLiteral("interrupted"));
    const QJsonObject run = o.value(QStringLiteral("run")).toObject();
    EXPECT_EQ(run.value(QStringLiteral("student")).toString(), QStringLiteral("Иван"));
    EXPECT_EQ(run.value(QStringLiteral("number")).toString(), QStringLiteral("7"));
    EXPECT_EQ(run.value(QStringLiteral("questions")).toInt(), 6);
    EXPECT_EQ(run.value(QStringLiteral("position")).toInt(), 3);
    EXPECT_EQ(run.value(QStringLiteral("answered")).toInt(), 3);
    // RunClock stood at 4 in the last entry of the longer journal.
    EXPECT_EQ(run.value(QStringLiteral("time_used_s")).toInt(), 4);
    EXPECT_TRUE(run.value(QStringLiteral("time_left_s")).isNull()) << "this configuration sets no limit";
    EXPECT_FALSE(run.value(QStringLiteral("damaged")).toBool());

    put(QStringLiteral("DEMO.JNL"), Journal(journal::Mark::Recovered));
    EXPECT_EQ(json(rc).value(QStringLiteral("state")).toString(), QStringLiteral("recovered"));

    // Even with code 1 the output must be valid JSON, which the lambda checks, and it must say
    // what is wrong with the journal.
    put(QStringLiteral("DEMO.JNL"), QByteArray("no journal at all"));
    o = json(rc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(o.value(QStringLiteral("state")).toString(), QStringLiteral("unreadable"));
    EXPECT_FALSE(o.value(QStringLiteral("journal_problem")).toString().isEmpty());
}

}  // namespace
}  // namespace kv
