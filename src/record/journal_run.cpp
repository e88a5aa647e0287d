// The student's record on the disk: the answers journal written after every
// change of a run, the end of a run that keeps or drops it, and taking a
// broken-off run up again.

#include "engine/test_nach.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace kv {
namespace {

// Room set aside for the journal when a run starts: a tick's entry is some
// 30 bytes, so this holds a whole school day of seconds and many answers.
constexpr std::int64_t kJournalRoom = 1024 * 1024;
// A journal that cannot be written is tried again once a second; after this
// many seconds without it the student is told that a stop would lose work.
constexpr std::int32_t kJournalWarnAfter = 30;

bool Fixed(std::uint8_t medium) { return medium == static_cast<std::uint8_t>(DriveType::Fixed); }

}  // namespace

QByteArray ComputeContentFingerprint(const content::Bundle& bundle) {
    using content::Family;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Family family : {Family::Text_wyp, Family::List_awtori, Family::Distrak, Family::Otgowori,
                                Family::Text_Opis, Family::Grafika_Spi_W, Family::Grafika_Spi_O}) {
        for (int index = 0; index < content::kListCount; ++index) {
            const int rows = bundle.rowCount(family, index);
            for (int row = 0; row < rows; ++row) {
                // The argument slots change during a run; the test does not.
                if (family == Family::Distrak && index > 0 && row == 7) continue;
                hash.addData(bundle.row(family, index, row).toUtf8());
                hash.addData(QByteArrayView("\x1f", 1));
            }
            hash.addData(QByteArrayView("\x1e", 1));
        }
    }
    return hash.result();
}

const QByteArray& TestNach::ContentFingerprint() const {
    if (contentFingerprint_.isEmpty()) contentFingerprint_ = ComputeContentFingerprint(bundle_);
    return contentFingerprint_;
}

RunRecord TestNach::CurrentRecord() const {
    RunRecord r = runRecord;
    r.name = model_.Text_Dru[0].text;
    r.number = model_.klas[0].items.value(0);
    r.klass = model_.klas[1].items.value(0);
    for (int q = 1; q <= QuestionCount && q < static_cast<int>(r.Arguments.size()); ++q)
        r.Arguments[static_cast<std::size_t>(q)] = bundle_.row(content::Family::Distrak, q, 7);
    r.draftOpen = ArgumentMode != 0 && !model_.Text_otg[7].locked && runState.Question >= 1;
    // What the exit menu would store: the student's own text, never a text of
    // the program shown in the field.
    r.ArgumentDraft = r.draftOpen ? StudentArgument().left(kArgumentLimit) : QString();
    return r;
}

void TestNach::AdoptRecord(const RunRecord& r) {
    runRecord = r;
    model_.Text_Dru[0].text = r.name;
    const auto setCombo = [](Control& combo, const QString& value) {
        if (combo.items.isEmpty())
            combo.items.append(value);
        else
            combo.items[0] = value;
        combo.text = value;
    };
    setCombo(model_.klas[0], r.number);
    setCombo(model_.klas[1], r.klass);
    for (int q = 1; q <= QuestionCount && q < static_cast<int>(r.Arguments.size()); ++q)
        bundle_.setArgument(q, r.Arguments[static_cast<std::size_t>(q)]);
}

RunFrame TestNach::CurrentFrame() const {
    RunFrame f;
    f.testIdentifier = TestIdentifier;
    f.programVersion = ProgramVersion;
    f.contentFingerprint = ContentFingerprint();
    f.questionCount = QuestionCount;
    f.answerCount = AnswerCount;
    f.settings = settings;
    f.gradeThresholds = GradeThresholds;
    f.gradeLabels = GradeLabels;
    f.gradeCount = GradeCount;
    f.compulsoryCount = CompulsoryCount;
    f.timeLimit = TimeLimit;
    f.resultsFilePath = ResultsFilePath;
    return f;
}

void TestNach::AdoptFrame(const RunFrame& f) {
    TestIdentifier = f.testIdentifier;
    QuestionCount = f.questionCount;
    AnswerCount = f.answerCount;
    settings = f.settings;
    GradeThresholds = f.gradeThresholds;
    GradeLabels = f.gradeLabels;
    GradeCount = f.gradeCount;
    CompulsoryCount = f.compulsoryCount;
    TimeLimit = f.timeLimit < 1 ? std::int16_t{1} : f.timeLimit;
    ResultsFilePath = f.resultsFilePath;
    JournalPath = QStringLiteral("\\TEST\\") + TestIdentifier + QStringLiteral(".JNL");
    ResumePath = QStringLiteral("\\TEST\\") + TestIdentifier + QStringLiteral(".RSM");
    LockPath = QStringLiteral("\\TEST\\") + TestIdentifier + QStringLiteral(".0AS");
}

// A journal that a new run finds is kept aside unless its run ended or was
// recovered: a teacher who removed the lock by hand must not lose a
// broken-off run's answers to the next student.
void TestNach::SetAsideOldJournal() {
    if (!ports_.files.exists(JournalPath)) return;
    IoStatus read;
    const journal::Replay old = journal::ReadFile(ports_.files, JournalPath, read);
    const bool settled = read && old.framed && (old.lastMark == journal::Mark::Ended ||
                                                old.lastMark == journal::Mark::Recovered);
    if (settled || (read && !old.framed && old.readBytes == 0)) {
        (void)ports_.files.remove(JournalPath);
        return;
    }
    const QString aside = QStringLiteral("\\TEST\\") + TestIdentifier +
                          ports_.calendar.now().toString(QStringLiteral("-yyyyMMdd-HHmmss")) +
                          QStringLiteral(".JNL");
    (void)ports_.files.rename(JournalPath, aside);
}

// A link at the journal's names would leave the run without a journal (the
// program writes through no link): the start is refused, naming it, before
// the student has done anything.
void TestNach::RefuseJournalLink() {
    if (!Fixed(MediumType)) return;
    for (const QString& path : {JournalPath, JournalPath + QStringLiteral(".new")}) {
        if (!ports_.files.isLink(path)) continue;
        AbandonRun(QStringLiteral("Тестът не може да започне: на мястото на дневника на отговорите ") +
                   ports_.files.resolve(path) +
                   QStringLiteral(" има символна връзка, а програмата не пише през връзки.\r\n"
                                  "Повикайте учителя: връзката трябва да бъде изтрита."));
        return;
    }
}

void TestNach::OpenJournal() {
    if (!Fixed(MediumType) || !lock_) return;
    SetAsideOldJournal();
    journalFrame_ = CurrentFrame();
    journalFrame_.runId = QRandomGenerator::system()->generate64();
    journalResumes_ = 0;
    journalActive_ = true;
    RewriteJournal(CurrentRecord(), true);
}

// Writes the journal anew, whole, from the record in memory, and goes on
// appending to it: at the start of a run, when it is taken up again, when
// the journal has grown long, after a failed write once the disk takes it
// again, and when the file was removed or replaced under the program.
bool TestNach::RewriteJournal(const RunRecord& now, bool force) {
    if (!force && journalRetryClock_ == RunClock) return false;  // once a second at most
    journalRetryClock_ = RunClock;
    journal_.reset();  // waits for an entry still on its way
    const QByteArray bytes = journal::WholeJournal(journalFrame_, journalResumes_, now, ports_.calendar.now());
    IoStatus status = ports_.files.replaceWhole(JournalPath, bytes);
    if (status) journal_ = ports_.files.openDurable(JournalPath, false, kJournalRoom, status);
    if (journal_ && status) {
        journaled_ = now;
        journalBytes_ = bytes.size();
        journalBroken_ = false;
        return true;
    }
    journal_.reset();
    JournalFailed(status.error);
    return false;
}

// The record is not on the disk as it stands: it is tried again, and the
// student hears of it only when it has stayed so for a while, since a stop
// now would lose what was done since.
void TestNach::JournalFailed(const QString& error) {
    if (!journalBroken_) {
        journalBroken_ = true;
        journalBrokenSince_ = RunClock;
    }
    journalError_ = error;
    if (journalWarned_ || RunClock - journalBrokenSince_ < kJournalWarnAfter || boxOpen_ || journalFrozen_) return;
    journalWarned_ = true;
    ShowFileProblem(QStringLiteral("Дневникът на отговорите ") + ports_.files.resolve(JournalPath) +
                    QStringLiteral(" не може да бъде записван от ") + QString::number(RunClock - journalBrokenSince_) +
                    QStringLiteral(" секунди:\r\n") + journalError_ +
                    QStringLiteral("\r\nТестът продължава и резултатите ще бъдат записани в края му, но ако "
                                   "компютърът спре преди това, отговорите след този момент може да се загубят. "
                                   "Повикайте учителя."));
}

void TestNach::JournalCheckpoint() {
    JournalCheckpointNow(false);
}

void TestNach::JournalCheckpointNow(bool force) {
    if (!journalActive_ || journalFrozen_) return;
    RunRecord now = CurrentRecord();
    // A journal removed or replaced under the program is written anew; what
    // is appended to a removed file reaches no one.
    if (journal_ && journal_->detached()) {
        RewriteJournal(now, true);
        return;
    }
    if (journalBroken_ || !journal_) {
        RewriteJournal(now, force);
        return;
    }
    const QByteArray entry = journal::ChangeEntry(journaled_, now);
    if (entry.isEmpty()) return;
    if (journalBytes_ + entry.size() > journal::kCompactAt) {
        RewriteJournal(now, true);
        return;
    }
    const IoStatus written = journal_->append(entry);
    if (written) {
        journaled_ = std::move(now);
        journalBytes_ += entry.size();
        return;
    }
    // An entry may be torn on the disk, and what follows it would not be
    // read: the journal is written whole again as soon as the disk takes it.
    RewriteJournal(now, true);
}

void TestNach::JournalMark(journal::Mark mark) {
    if (!journal_ || journalBroken_) return;
    const QByteArray entry = journal::MarkEntry(mark, ports_.calendar.now());
    if (journal_->append(entry)) journalBytes_ += entry.size();
}

void TestNach::ReserveResultsRoom() {
    if (settings[36] <= 0) return;
    // The summary and one line per question, with room for the identity
    // columns; arguments come on top and are not counted.
    const std::int64_t identity = model_.Text_Dru[0].text.size() + model_.klas[0].items.value(0).size() +
                                  model_.klas[1].items.value(0).size() + TestIdentifier.size();
    const std::int64_t bytes = 256 + static_cast<std::int64_t>(QuestionCount) * (identity + 96);
    (void)ports_.files.reserve(ResultsFilePath, 2 * bytes);
}

// The teacher's permission to take the broken-off run up again, checked
// against its journal; nothing is changed.
bool TestNach::ResumePermitted(journal::Replay& replay) const {
    if (!Fixed(MediumType) || !ports_.files.exists(ResumePath)) return false;
    QByteArray permission;
    if (!ports_.files.readAll(ResumePath, permission, 4096)) return false;
    IoStatus read;
    replay = journal::ReadFile(ports_.files, JournalPath, read);
    if (!read) return false;
    const RunFrame& f = replay.frame;
    return replay.framed && permission.trimmed() == QByteArray::number(f.runId, 16) &&
           f.testIdentifier == TestIdentifier && f.programVersion == ProgramVersion &&
           f.contentFingerprint == ContentFingerprint() && f.questionCount == QuestionCount &&
           f.answerCount == AnswerCount && replay.lastMark != journal::Mark::Ended &&
           replay.lastMark != journal::Mark::Recovered && replay.record.runState.Position >= 1;
}

// A start that will take a broken-off run up again: its lock is a broken-off
// run's and the teacher's permission matches the journal.
bool TestNach::ResumeWaiting() const {
    if (!ports_.files.exists(LockPath) || ports_.files.length(LockPath).value_or(1) != 0 ||
        ports_.files.heldByAnother(LockPath))
        return false;
    journal::Replay replay;
    return ResumePermitted(replay);
}

bool TestNach::ResumeAllowed() {
    journal::Replay replay;
    const bool matches = ResumePermitted(replay);
    // One start per permission, whether it is taken up or not.
    if (ports_.files.exists(ResumePath)) (void)ports_.files.remove(ResumePath);
    if (!matches) return false;
    resumeFrom_ = std::move(replay);
    return true;
}

void TestNach::ResumeTestRun() {
    if (!resumePending_ || ended_) return;
    resumePending_ = false;
    MainWindowModel& m = model_;
    const RunRecord record = resumeFrom_.record;
    // The run goes on under the settings it started with.
    const QString lockPath = LockPath;
    AdoptFrame(resumeFrom_.frame);
    LockPath = lockPath;
    BuildResultsFileName();

    AdoptRecord(record);
    OpenAnswerControls();
    for (Control& combo : m.klas) combo.enabled = false;
    m.Text_Dru[0].enabled = false;
    ResetGradeScale();
    m.window.text = bundle_.row(content::Family::List_awtori, 0, 1);
    EnableRunButtons();
    m.Label1[0].visible = settings[9] >= 1;
    m.cmdTest[5].visible = settings[19] >= 1;
    m.cmdTest[5].enabled = true;

    // A results file that lost its header gets it again.
    if (settings[36] > 0 && ReportFileStatus(ResultsFilePath) != 0)
        (void)ports_.files.appendLines(ResultsFilePath, {ResultsHeaderLine(RunStarted)});
    ReserveResultsRoom();

    // The question on screen when the run broke off, as the student left it.
    ShowQuestion();
    RestoreSelection();
    ShowQuestionPicture();
    PrepareQuestionHelp();
    DecideAnswerLock();
    if (runState.MaxPosition > 1) ResetTimeBar();
    // Showing the question again is not the student's doing.
    ChangeCounts = record.ChangeCounts;
    HelpFlags = record.HelpFlags;
    runState = record.runState;
    if (record.draftOpen && ArgumentMode != 0) m.Text_otg[7].text = record.ArgumentDraft;

    // The journal is written anew: a torn tail the stop left behind would
    // hide everything appended after it.
    journalFrame_ = resumeFrom_.frame;
    journalResumes_ = resumeFrom_.resumes + 1;
    journalActive_ = true;
    RewriteJournal(CurrentRecord(), true);
    m.Timer1.enabled = true;
    // The clock goes on from the time already used.
    StartClock();
}

void TestNach::Interrupt() {
    if (ended_) return;
    JournalCheckpointNow(true);
    journalFrozen_ = true;
    journal_.reset();
    if (runState.Question == 0 && !resumePending_ && lock_) {
        // No run had started: nothing to keep, and no reason to refuse the
        // next start.
        lock_.reset();
        (void)ports_.files.remove(LockPath);
    }
    lock_.reset();  // closed as it is on the disk: empty, a broken-off run
    endProgram();
}

}  // namespace kv
