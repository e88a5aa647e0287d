// The answers journal: what a run writes after every change replays to the
// record the run holds, a torn or damaged tail is dropped and never misread,
// and a run taken up again is the run that broke off.

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace kv {
namespace {

using testing::Engine;
using testing::MakeBundle;

const QString kJournal = QStringLiteral("\\TEST\\DEMO.JNL");
const QString kLock = QStringLiteral("\\TEST\\DEMO.0AS");
const QString kResume = QStringLiteral("\\TEST\\DEMO.RSM");

// Settings of a run that goes back and forth, with written arguments, marks
// and explanations: 2 going back, 3 evaluation, 5 explanations, 6 skipping,
// 20 arguments, 36 a results file.
const std::map<int, int> kSettings = {{2, 1}, {3, 1}, {5, 0}, {6, 1}, {20, 1}, {36, 1}, {9, 1}};

QByteArray JournalOf(Engine& e) { return e.fake.files.files[kJournal]; }

struct Step {
    const char* what;
    std::function<void(Engine&)> act;
};

const std::vector<Step> kSteps = {
    {"answer 2", [](Engine& e) { e.choose(2); }},
    {"type an argument", [](Engine& e) { e.model().Text_otg[7].text = QStringLiteral("защото, \"така\"\n2-ри ред"); }},
    {"a second passes", [](Engine& e) { e.second(); }},
    {"next", [](Engine& e) { e->cmdTest_Click(4); }},
    {"answer 3, then 1", [](Engine& e) { e.choose(3), e.choose(1); }},
    {"two seconds", [](Engine& e) { e.second(2); }},
    {"next", [](Engine& e) { e->cmdTest_Click(4); }},
    {"back", [](Engine& e) { e->cmdTest_Click(3); }},
    {"evaluate", [](Engine& e) { e->cmdTest_Click(1); }},
};

class Journal : public ::testing::Test {
protected:
    Engine e{MakeBundle(6, 4), kSettings};
};

TEST_F(Journal, EveryChangeReplaysToTheRecordOfTheRun) {
    e.scriptDraws({});
    e.fake.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
    e.start();
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        step.act(e);
        e->JournalCheckpoint();  // what the next tick would write for a keystroke
        const journal::Replay replay = journal::Read(JournalOf(e));
        ASSERT_TRUE(replay.framed) << replay.problem.toStdString();
        EXPECT_FALSE(replay.tornTail);
        EXPECT_EQ(replay.frame.testIdentifier, QStringLiteral("DEMO"));
        EXPECT_EQ(replay.frame.settings, e->settings);
        EXPECT_TRUE(replay.record == e->CurrentRecord());
    }
    const RunRecord now = e->CurrentRecord();
    EXPECT_EQ(now.Arguments[1], QStringLiteral("защото, \"така\"\n2-ри ред"));
    EXPECT_EQ(now.RunClock, 3);
    EXPECT_EQ(now.ChangeCounts[2], 2 + 1) << "two choices and the selection shown again on the way back";
}

TEST_F(Journal, TornOrDamagedTailIsDroppedNeverMisread) {
    e.scriptDraws({});
    e.start();
    // The record after each event, and where the journal ended then.
    std::vector<std::pair<qsizetype, RunRecord>> states = {{JournalOf(e).size(), e->CurrentRecord()}};
    for (const Step& step : kSteps) {
        step.act(e);
        e->JournalCheckpoint();
        if (JournalOf(e).size() > states.back().first) states.emplace_back(JournalOf(e).size(), e->CurrentRecord());
    }
    const QByteArray whole = JournalOf(e);
    ASSERT_GT(states.size(), 5U);
    for (std::size_t k = 0; k + 1 < states.size(); ++k) {
        ASSERT_TRUE(journal::Read(whole.left(states[k].first)).record == states[k].second);
        // A cut inside the entries of the next event loses at most them, and
        // reads as exactly the entries before the cut.
        for (qsizetype cut = states[k].first + 1; cut < states[k + 1].first; ++cut) {
            const journal::Replay replay = journal::Read(whole.left(cut));
            ASSERT_GE(replay.validBytes, states[k].first) << "cut at " << cut;
            ASSERT_EQ(replay.tornTail, replay.validBytes < cut) << "cut at " << cut;
            ASSERT_TRUE(replay.record == journal::Read(whole.left(replay.validBytes)).record) << "cut at " << cut;
        }
        // A flipped byte anywhere in them loses those entries alone: the
        // reading goes on at the next whole entry, as if the damaged ones had
        // never been written, and says where the damage is.
        for (qsizetype at = states[k].first; at < states[k + 1].first; at += 7) {
            QByteArray damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
            const journal::Replay replay = journal::Read(damaged);
            if (k + 2 == states.size()) {
                // The last event's entries have nothing after them: a torn tail.
                ASSERT_FALSE(replay.damaged()) << "byte " << at;
                ASSERT_TRUE(replay.record == journal::Read(whole.left(replay.validBytes)).record) << "byte " << at;
                continue;
            }
            ASSERT_TRUE(replay.damaged()) << "byte " << at;
            ASSERT_GE(replay.damageAt, states[k].first) << "byte " << at;
            ASSERT_LE(replay.damageAt, at) << "byte " << at;
            ASSERT_GT(replay.entriesAfterDamage, 0) << "byte " << at;
            EXPECT_FALSE(replay.tornTail) << "byte " << at;
            const QByteArray spliced = whole.left(replay.damageAt) + whole.mid(replay.damageAt + replay.damagedBytes);
            ASSERT_TRUE(replay.record == journal::Read(spliced).record) << "byte " << at;
        }
    }
    EXPECT_FALSE(journal::Read(QByteArray("not a journal at all")).framed);
    EXPECT_FALSE(journal::Read(QByteArray()).framed);
}

TEST_F(Journal, EndsAsTheRunEnds) {
    e.scriptDraws({});
    e.start();
    EXPECT_TRUE(e.fake.files.exists(kJournal));
    e.choose(1);
    e->cmdTest_Click(4);
    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->MenuClick(e.model().mnuKrajtest.name);
    EXPECT_TRUE(e->ended());
    EXPECT_FALSE(e.fake.files.exists(kJournal)) << "the results are written: the journal goes";
    EXPECT_FALSE(e.fake.files.exists(kLock));
    EXPECT_TRUE(e.fake.files.exists(QStringLiteral("\\TEST\\DEMO00.CSV")));
}

TEST_F(Journal, InterruptKeepsABrokenOffRunAndFreesAnUnstartedOne) {
    {
        Engine unstarted{MakeBundle(6, 4), kSettings};
        unstarted->Interrupt();
        EXPECT_TRUE(unstarted->ended());
        EXPECT_FALSE(unstarted.fake.files.exists(kLock)) << "nothing to keep before the start";
    }
    e.scriptDraws({});
    e.start();
    e.choose(3);
    e.model().Text_otg[7].text = QStringLiteral("недовършен");
    e->Interrupt();
    EXPECT_TRUE(e->ended());
    EXPECT_EQ(e.fake.files.files[kLock], QByteArray()) << "a broken-off run's lock";
    const journal::Replay replay = journal::Read(JournalOf(e));
    EXPECT_EQ(replay.record.GivenAnswers[1].str(), QStringLiteral("001000"));
    EXPECT_TRUE(replay.record.draftOpen);
    EXPECT_EQ(replay.record.ArgumentDraft, QStringLiteral("недовършен"));
    EXPECT_FALSE(e.fake.files.exists(QStringLiteral("\\TEST\\DEMO00.CSV")) &&
                 e.fake.files.files[QStringLiteral("\\TEST\\DEMO00.CSV")].count("\r\n") > 1)
        << "no body is written";
}

TEST_F(Journal, ResumeTakesTheRunUpWhereItBrokeOff) {
    e.scriptDraws({});
    e.fake.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    e.start();
    for (const Step& step : kSteps) step.act(e);
    e->Interrupt();
    const RunRecord before = journal::Read(JournalOf(e)).record;
    const std::uint64_t runId = journal::Read(JournalOf(e)).frame.runId;

    // Without a permission, or with one for another run, the start is refused.
    for (const QByteArray& permission : {QByteArray(), QByteArray("123abc\n")}) {
        testing::FakePorts other;
        other.files.files = e.fake.files.files;
        if (!permission.isEmpty()) other.files.files[kResume] = permission;
        const content::BundleData bundle = MakeBundle(6, 4);
        TestNach refused(bundle, Ports{other.files, other.boxes, other.calendar, other.random, other.clipboard,
                                       other.fonts, other.process});
        refused.Load();
        EXPECT_TRUE(refused.ended());
        ASSERT_FALSE(other.boxes.shown.empty());
        EXPECT_TRUE(other.boxes.shown.back().text.contains(QStringLiteral("стартирате повторно")));
        EXPECT_FALSE(other.files.exists(kResume)) << "a permission serves one start";
    }

    testing::FakePorts ports;
    ports.files.files = e.fake.files.files;
    ports.files.files[kResume] = QByteArray::number(runId, 16) + "\n";
    const content::BundleData bundle = MakeBundle(6, 4);
    TestNach again(bundle, testing::PortsOf(ports));
    again.setMonotonicClock(&ports.clock);
    again.Load();
    ASSERT_FALSE(again.ended());
    ASSERT_TRUE(again.resumePending());
    again.ResumeTestRun();
    EXPECT_TRUE(again.CurrentRecord() == before);
    EXPECT_EQ(again.model().Text_Dru[0].text, QStringLiteral("Иван Петров Иванов"));
    EXPECT_FALSE(again.model().Text_Dru[0].enabled);
    // The answer on screen is shown selected again.
    const QString given = before.GivenAnswers[static_cast<std::size_t>(before.runState.Question)].str();
    ASSERT_EQ(given, QStringLiteral("100000"));
    const auto& controls = again.SingleChoice == 1 ? again.model().Otgowor_E : again.model().Otgowor_M;
    EXPECT_TRUE(controls[1].checked);
    EXPECT_FALSE(controls[2].checked);
    EXPECT_TRUE(again.model().Timer1.enabled);
    EXPECT_FALSE(ports.files.exists(kResume));
    // The clock goes on from the time already used.
    ports.clock.advanceSeconds(1);
    again.Timer1_Timer();
    EXPECT_EQ(again.RunClock, before.RunClock + 1);
    EXPECT_EQ(journal::Read(ports.files.files[kJournal]).resumes, 1);
}

// Arguments on every question, skipping allowed, a results file.
const std::map<int, int> kEssaySettings = {{6, 1}, {20, 1}, {36, 1}};

QString ResultsOf(Engine& e) { return QString::fromUtf8(e.fake.files.files[QStringLiteral("\\TEST\\DEMO00.CSV")]); }

TEST_F(Journal, AnEssayIsKeptKeystrokeByKeystrokeAsItsChanges) {
    // 16,000 characters typed over 90 minutes, with corrections: every
    // keystroke replays before the next one is typed, and the journal grows
    // with the keystrokes, not with their square.
    Engine w{MakeBundle(6, 4), kEssaySettings};
    w.scriptDraws({});
    w.start();
    QString& field = w.model().Text_otg[7].text;
    field.clear();
    constexpr int kKeystrokes = 16000;
    constexpr int kSeconds = 90 * 60;
    int ticked = 0;
    for (int k = 0; k < kKeystrokes; ++k) {
        if (k % 500 == 499)
            field.chop(1);  // a backspace
        else if (k % 1000 == 0 && !field.isEmpty())
            field.insert(field.size() / 2, QStringLiteral("ъ"));  // a word mended in the middle
        else
            field += k % 80 == 79 ? QStringLiteral("\r\n") : QString(QChar(u'а' + k % 32));
        w->ArgumentTyped();
        for (; ticked < (k + 1) * kSeconds / kKeystrokes; ++ticked) w.second();
        if (k % 1999 == 0) {
            const journal::Replay replay = journal::Read(JournalOf(w));
            ASSERT_TRUE(replay.record.draftOpen) << "keystroke " << k;
            ASSERT_EQ(replay.record.ArgumentDraft, field) << "keystroke " << k;
        }
    }
    const journal::Replay replay = journal::Read(JournalOf(w));
    EXPECT_EQ(replay.record.ArgumentDraft, field);
    EXPECT_EQ(replay.record.RunClock, kSeconds);
    EXPECT_GT(field.size(), 15000);
    const qsizetype size = JournalOf(w).size();
    std::cout << "journal of a " << field.size() << "-character essay over 90 minutes: " << size << " bytes\n";
    RecordProperty("journal_bytes", static_cast<int>(size));
    EXPECT_LT(size, 1024 * 1024) << "some 30 bytes a keystroke and a second";
    EXPECT_TRUE(w.fake.boxes.shown.size() == 1U) << "only the argument's message 27";

    // A paste past the limit is cut to it, with a notice, and journaled so.
    field += QString(30000, QChar(u'я'));
    EXPECT_TRUE(w->ArgumentTyped());
    EXPECT_EQ(field.size(), kArgumentLimit);
    EXPECT_TRUE(w.lastBox().contains(QString::number(kArgumentLimit))) << w.lastBox().toStdString();
    EXPECT_EQ(journal::Read(JournalOf(w)).record.ArgumentDraft, field);
    // Going on stores it, as it is, in the results.
    w->GoNext();
    EXPECT_EQ(journal::Read(JournalOf(w)).record.Arguments[1], field);
}

TEST_F(Journal, HealsAfterFailedWritesAndAJournalRemovedMidRun) {
    e.scriptDraws({});
    e.start();
    const std::uint64_t runId = journal::Read(JournalOf(e)).frame.runId;
    e.choose(2);
    const std::size_t boxes = e.boxCount();

    // The disk fails for a few seconds: nothing is said, answers go on.
    e.fake.files.diskBroken = true;
    e.second();
    e.choose(3);
    e.second(5);
    e.model().Text_otg[7].text = QStringLiteral("докато дискът не пише");
    e->ArgumentTyped();
    EXPECT_EQ(e.boxCount(), boxes) << e.lastBox().toStdString();
    // It works again: the next second writes the journal whole.
    e.fake.files.diskBroken = false;
    e.second();
    journal::Replay replay = journal::Read(JournalOf(e));
    EXPECT_TRUE(replay.record == e->CurrentRecord());
    EXPECT_EQ(replay.frame.runId, runId);
    EXPECT_FALSE(replay.tornTail);

    // The journal is deleted under the program: the next change writes it anew.
    (void)e.fake.files.remove(kJournal);
    e.choose(1);
    ASSERT_TRUE(e.fake.files.exists(kJournal));
    replay = journal::Read(JournalOf(e));
    EXPECT_TRUE(replay.record == e->CurrentRecord());
    EXPECT_EQ(replay.frame.runId, runId);
    // ... and so is one replaced by another file.
    e.fake.files.files[kJournal] = "something else";
    ++e.fake.files.generation[kJournal];
    e.second();
    EXPECT_TRUE(journal::Read(JournalOf(e)).record == e->CurrentRecord());

    // A disk that stays broken: once, after half a minute, the student is told.
    e.fake.files.diskBroken = true;
    e.second(29);
    EXPECT_EQ(e.boxCount(), boxes);
    e.second(20);
    ASSERT_EQ(e.boxCount(), boxes + 1);
    EXPECT_TRUE(e.lastBox().contains(kJournal)) << e.lastBox().toStdString();
    e.fake.files.diskBroken = false;
    e.second();
    EXPECT_TRUE(journal::Read(JournalOf(e)).record == e->CurrentRecord());
    EXPECT_EQ(e.boxCount(), boxes + 1);
}

// The time of a 1-minute test runs out on the first question, answered: the
// body is written, and the journal goes only once it is.
TEST_F(Journal, TimeRunningOutOnTheFirstQuestionKeepsItsAnswer) {
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full at the end" : "disk fine");
        Engine t{MakeBundle(6, 4), {{34, 1}, {36, 1}}};
        t.scriptDraws({});
        t.start();
        t.choose(1);
        t.fake.files.failAppend = diskFull;
        t.second(61);
        ASSERT_TRUE(t->ended());
        const QStringList lines = ResultsOf(t).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!diskFull) {
            ASSERT_EQ(lines.size(), 2 + 6) << ResultsOf(t).toStdString();
            EXPECT_TRUE(lines[2].contains(QStringLiteral(",1000  , 1_1000  ,"))) << lines[2].toStdString();
            EXPECT_FALSE(t.fake.files.exists(kJournal));
        } else {
            EXPECT_EQ(lines.size(), 1) << "the header alone";
            ASSERT_TRUE(t.fake.files.exists(kJournal));
            EXPECT_EQ(journal::Read(t.fake.files.files[kJournal]).record.GivenAnswers[1].str(), QStringLiteral("100000"));
            EXPECT_EQ(t.fake.files.files[kLock], QByteArray()) << "a broken-off run's lock";
        }
    }
}

// A run whose end could not write its results, taken up again and ended,
// leaves one whole file: the one the run writes without the stop.
TEST_F(Journal, AResumedRunEndsWithTheFileOfARunWithoutTheStop) {
    const auto play = [](Engine& r) {
        r.scriptDraws({});
        r.fake.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
        r.start();
        for (const Step& step : kSteps) step.act(r);
    };
    Engine whole{MakeBundle(6, 4), kSettings};
    play(whole);
    whole.fake.boxes.answers = {BoxAnswer::Yes};
    whole->MenuClick(whole.model().mnuKrajtest.name);
    ASSERT_TRUE(whole->ended());
    const QString expected = ResultsOf(whole);
    ASSERT_EQ(expected.count(QStringLiteral("% успеваемост")), 1);

    play(e);
    e.fake.files.failAppend = true;
    e.fake.boxes.answers = {BoxAnswer::Yes};
    e->MenuClick(e.model().mnuKrajtest.name);
    ASSERT_TRUE(e->ended());
    ASSERT_TRUE(e.fake.files.exists(kJournal));

    testing::FakePorts ports;
    ports.files.files = e.fake.files.files;
    ports.files.files[kResume] = QByteArray::number(journal::Read(JournalOf(e)).frame.runId, 16);
    const content::BundleData bundle = MakeBundle(6, 4);
    TestNach again(bundle, testing::PortsOf(ports));
    again.setMonotonicClock(&ports.clock);
    again.Load();
    ASSERT_TRUE(again.resumePending());
    again.ResumeTestRun();
    ports.boxes.answers = {BoxAnswer::Yes};
    again.MenuClick(again.model().mnuKrajtest.name);
    ASSERT_TRUE(again.ended());
    EXPECT_EQ(QString::fromUtf8(ports.files.files[QStringLiteral("\\TEST\\DEMO00.CSV")]), expected);
    EXPECT_FALSE(ports.files.exists(kJournal));
}

// With a repeat cooldown, the run's own results file does not stop the
// teacher's permission to take it up again; it still stops a new run.
TEST_F(Journal, ResumingIsNoRepeatForTheCooldown) {
    std::map<int, int> settings = kSettings;
    settings[38] = 1;
    Engine c{MakeBundle(6, 4), settings};
    c.scriptDraws({});
    c.start();
    c.choose(2);
    c->Interrupt();
    const QString results = QStringLiteral("\\TEST\\DEMO00.CSV");
    for (const bool permitted : {true, false}) {
        SCOPED_TRACE(permitted ? "permission" : "no permission");
        testing::FakePorts ports;
        ports.files.files = c.fake.files.files;
        ports.files.times[results] = ports.calendar.current.addSecs(-600);
        if (permitted) ports.files.files[kResume] = QByteArray::number(journal::Read(JournalOf(c)).frame.runId, 16);
        const content::BundleData bundle = MakeBundle(6, 4);
        TestNach again(bundle, testing::PortsOf(ports));
        again.Load();
        EXPECT_EQ(again.ended(), !permitted);
        EXPECT_EQ(again.resumePending(), permitted);
        if (!permitted) {
            ASSERT_EQ(ports.boxes.shown.size(), 1U);
            EXPECT_FALSE(ports.boxes.shown.front().text.contains(QStringLiteral("стартирате повторно")))
                << "the cooldown's message 20 comes first";
        }
    }
}

// A student who opens the test and leaves through "Изход" before "Въведи"
// changes nothing: the previous student's results file stays byte for byte,
// and with a repeat cooldown the next start is not refused because of it.
TEST_F(Journal, LeavingBeforeTheStartChangesNothingOnTheDrive) {
    const QString results = QStringLiteral("\\TEST\\DEMO00.CSV");
    for (const bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "a previous student's file" : "no file");
        std::map<int, int> settings = kSettings;
        settings[38] = 1;
        testing::FakePorts ports;
        ports.files.files = e.fake.files.files;  // the configuration
        ports.files.files.erase(kLock);
        ports.files.files.erase(kJournal);
        const QByteArray earlier = "Име на теста,клас\r\nпредишен ученик\r\n";
        if (previous) {
            ports.files.files[results] = earlier;
            ports.files.times[results] = ports.calendar.current.addSecs(-3 * 3600);
        }
        const content::BundleData bundle = MakeBundle(6, 4);
        {
            TestNach leaving(bundle, testing::PortsOf(ports));
            leaving.Load();
            ASSERT_FALSE(leaving.ended());
            leaving.model().Text_Dru[0].text = QStringLiteral("Някой, който само погледна");
            ports.boxes.answers = {BoxAnswer::Yes};
            leaving.MenuClick(leaving.model().mnuKrajtest.name);
            ASSERT_TRUE(leaving.ended());
        }
        EXPECT_EQ(ports.files.exists(results), previous);
        if (previous) {
            EXPECT_EQ(ports.files.files[results], earlier);
        }
        EXPECT_FALSE(ports.files.exists(kLock));
        EXPECT_FALSE(ports.files.exists(kJournal));

        ports.boxes.shown.clear();
        TestNach next(bundle, testing::PortsOf(ports));
        next.Load();
        EXPECT_FALSE(next.ended()) << "the next start runs";
        EXPECT_TRUE(ports.boxes.shown.empty());
    }
}

// Two starts on one workstation: the one that finds the lock taken between
// its look at it and its own taking of it does not begin a run, whether the
// other made a new lock or took over an ended run's stale one.
TEST_F(Journal, OnlyOneStartTakesTheLock) {
    struct Case {
        const char* what;
        std::optional<QByteArray> lockBefore;
    } const cases[] = {{"no lock", std::nullopt}, {"a stale lock", QByteArray(" \r\n")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakePorts ports;
        ports.files.files = e.fake.files.files;
        ports.files.files.erase(kLock);
        ports.files.files.erase(kJournal);
        if (c.lockBefore) ports.files.files[kLock] = *c.lockBefore;
        ports.files.beforeLockTaken = [&ports] {
            ports.files.files[kLock] = QByteArray();
            ports.files.held.insert(kLock);
        };
        const content::BundleData bundle = MakeBundle(6, 4);
        TestNach second(bundle, testing::PortsOf(ports));
        second.Load();
        EXPECT_TRUE(second.ended());
        ASSERT_EQ(ports.boxes.shown.size(), 1U);
        EXPECT_TRUE(ports.boxes.shown.front().text.contains(QStringLiteral("стартирате повторно")));
        EXPECT_EQ(ports.files.files[kLock], QByteArray()) << "the other run's lock is left alone";
    }
    // Without a rival the stale lock is taken over: emptied and held.
    testing::FakePorts ports;
    ports.files.files = e.fake.files.files;
    ports.files.files[kLock] = QByteArray(" \r\n");
    const content::BundleData bundle = MakeBundle(6, 4);
    TestNach alone(bundle, testing::PortsOf(ports));
    alone.Load();
    EXPECT_FALSE(alone.ended());
    EXPECT_EQ(ports.files.files[kLock], QByteArray());
}

// A link at the journal's names would leave the run without its journal:
// the start is refused, naming it, and the lock goes again.
TEST_F(Journal, ALinkAtTheJournalRefusesTheStart) {
    for (const QString& link : {kJournal, kJournal + QStringLiteral(".new")}) {
        SCOPED_TRACE(link.toStdString());
        testing::FakePorts ports;
        ports.files.files = e.fake.files.files;
        ports.files.files.erase(kLock);
        ports.files.links.insert(link);
        const content::BundleData bundle = MakeBundle(6, 4);
        TestNach refused(bundle, testing::PortsOf(ports));
        refused.Load();
        EXPECT_TRUE(refused.ended());
        ASSERT_EQ(ports.boxes.shown.size(), 1U);
        EXPECT_TRUE(ports.boxes.shown.front().text.contains(ports.files.resolve(link)));
        EXPECT_FALSE(ports.files.exists(kLock));
    }
}

}  // namespace
}  // namespace kv
