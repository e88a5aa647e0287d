// Run guards: the medium check, the restart lock, the repeat cooldown, and
// the two ways the program ends (the exit menu and the end of the run).

#include "engine/numbers.h"
#include "engine/test_nach.h"

#include "config/messages.h"

namespace kv {
namespace {

const QString kMediumWarning = QStringLiteral("Програмата работи коректно, само ако е инсталирана на твърд диск!");

}  // namespace

void TestNach::ShowFileProblem(const QString& text) {
    ShowBox(text, kMessageTitle, MessageStyle::CriticalOk);
}

void TestNach::ShowNotice(const QString& text) {
    if (modalWindowOpen()) return;
    ShowBox(text, kMessageTitle, MessageStyle::PlainOk);
}

void TestNach::FatalFileProblem(const QString& text) {
    ShowFileProblem(text);
    endProgram();
}

std::uint8_t TestNach::ReportFileStatus(const QString& filespec) const {
    return ports_.files.exists(filespec) ? 0 : 1;
}

void TestNach::BuildResultsFileName() {
    QString number = NumberText(settings[32]);
    if (number.startsWith(QLatin1Char(' '))) number[0] = QLatin1Char('0');
    const bool commaSeparated = settings[36] == 1 || settings[36] == 2;
    ResultsFilePath = QStringLiteral("\\TEST\\") + TestIdentifier + number +
                      (commaSeparated ? QStringLiteral(".CSV") : QStringLiteral(".TXT"));
}

void TestNach::CheckMedium() {
    MediumType = static_cast<std::uint8_t>(ports_.files.driveType());
    if (MediumType != static_cast<std::uint8_t>(DriveType::Fixed)) {
        ShowBox(kMediumWarning, QString(), MessageStyle::Ok);
    }
}

void TestNach::CheckRestartLock() {
    lockSeen_.reset();
    if (!ports_.files.exists(LockPath)) return;
    const auto size = ports_.files.length(LockPath);
    if (size.value_or(0) == 0) {
        // A broken-off run goes on only when the teacher allowed it, and
        // never while its own program still runs.
        if (!ports_.files.heldByAnother(LockPath) && ResumeAllowed()) {
            resumePending_ = true;
            lockSeen_ = 0;
            return;
        }
        FatalMessage(10);
        return;
    }
    // A stale lock that an ended run left behind is taken over as it is
    // when the new lock is made: deleting it first would let a second start
    // that saw it too delete the lock this start makes next.
    if (MediumType == static_cast<std::uint8_t>(DriveType::Fixed)) lockSeen_ = *size;
}

void TestNach::CreateRestartLock() {
    if (MediumType != static_cast<std::uint8_t>(DriveType::Fixed)) return;
    IoStatus status;
    bool busy = false;
    lock_ = ports_.files.takeRunLock(LockPath, lockSeen_, status, busy);
    if (busy) {
        // Another start on this workstation took the lock between our look
        // at it and now: that run goes on, this one does not begin.
        lock_.reset();
        FatalMessage(10);
        return;
    }
    if (!lock_ || !status) {
        lock_.reset();
        // Without the lock no run is started whose results could not be saved either.
        FatalFileProblem(QStringLiteral("Тестът не може да започне: файлът ") + ports_.files.resolve(LockPath) +
                         QStringLiteral(" не може да бъде създаден.\r\n") + status.error +
                         QStringLiteral("\r\nПроверете дали папката \\TEST\\ съществува и може да се записва в нея."));
        return;
    }
    lock_->writeLine(QStringLiteral(" "));
}

void TestNach::CheckRepeatCooldown() {
    BuildResultsFileName();
    int period = 0;
    if (settings[38] == 1) period = 2400;
    else if (settings[38] == 2) period = 5400;
    else return;
    if (ReportFileStatus(ResultsFilePath) != 0) return;
    const auto modified = ports_.files.modified(ResultsFilePath);
    if (!modified) return;
    const qint64 age = modified->secsTo(ports_.calendar.now());
    // A broken-off run that the teacher lets go on is no repeat: the results
    // file is its own, with the header it wrote when it started.
    if (age < period && !ResumeWaiting()) FatalMessage(20);
}

void TestNach::ConfirmExit() {
    if (Greska_Otgowor1(2) != QLatin1String("Yes") || ended_) return;
    // The lock goes once the results are safe (EndTestRun).
    exitConfirmed_ = true;
    model_.announce(QStringLiteral("Тестът е прекратен. Отговорите са записани и програмата се затваря."));
    EndTestRun();
}

void TestNach::EndTestRun() {
    // One end per run: a tick that finds the test's time over while the end
    // shows a box (a results file that cannot be written) must not end it again.
    if (ended_ || ending_) return;
    ending_ = true;
    model_.Timer1.enabled = false;
    // The seconds since the last tick belong to the run too, and so does the
    // argument on screen, whoever ends the run.
    CatchUpClock();
    KeepArgument();
    JournalCheckpointNow(true);
    journalFrozen_ = true;  // the journal keeps the run as it stood at its end
    const bool kept = settings[36] <= 0 || WriteResultsBody();
    if (!kept) {
        // The answers are in the journal; the lock stays as a broken-off
        // run's, so that the teacher can recover or resume the run, and the
        // box has told how.
        journal_.reset();
        lock_.reset();
        endProgram();
        return;
    }
    JournalMark(journal::Mark::Ended);
    journal_.reset();
    if (exitConfirmed_ && MediumType == static_cast<std::uint8_t>(DriveType::Fixed) && lock_) {
        lock_.reset();  // closed as it is on disk: empty
        const IoStatus removed = ports_.files.remove(LockPath);
        if (!removed) {
            // The next start would be refused: say which file to remove by hand.
            ShowFileProblem(QStringLiteral("Файлът за защита от повторно стартиране не може да бъде изтрит:\r\n") +
                            removed.error);
        }
    } else {
        CloseRestartLock();
    }
    if (MediumType == static_cast<std::uint8_t>(DriveType::Fixed)) (void)ports_.files.remove(JournalPath);
    endProgram();
}

void TestNach::CloseRestartLock() {
    if (!lock_) return;
    lock_->close();
    lock_.reset();
}

}  // namespace kv
