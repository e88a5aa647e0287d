#include "results/recovery.h"

#include "content/bundle.h"
#include "engine/test_nach.h"
#include "platform/cp1251.h"
#include "results/results_format.h"

namespace kv::resultstool {
namespace {

constexpr std::int64_t kJournalLimit = 256LL * 1024 * 1024;
constexpr std::int64_t kResultsLimit = 64LL * 1024 * 1024;

// The engine's other doors: the tool opens no box, draws nothing and ends
// nothing; a box the engine would show becomes a line for the teacher.
class CollectedBoxes : public MessageBoxService {
public:
    BoxAnswer show(const QString& text, const QString&, MessageStyle) override {
        shown << text;
        return BoxAnswer::No;
    }
    QStringList shown;
};
class NoRandom : public RandomSource {
public:
    void seedFromClock() override {}
    float next() override { return 0.0F; }
};
class NoClipboard : public Clipboard {
public:
    void clear() override {}
};
class NoFonts : public ScreenFonts {
public:
    QStringList families() const override { return {}; }
};
class NoProcess : public ProcessControl {
public:
    void endProgram() override {}
};
struct QuietDoors {
    CollectedBoxes boxes;
    NoRandom random;
    NoClipboard clipboard;
    NoFonts fonts;
    NoProcess process;
    Ports with(FileService& files, Calendar& calendar) {
        return Ports{files, boxes, calendar, random, clipboard, fonts, process};
    }
};

int Answered(const journal::Replay& r) {
    int answered = 0;
    for (int q = 1; q <= r.frame.questionCount; ++q)
        if (!(r.record.GivenAnswers[static_cast<std::size_t>(q)] == "000000")) ++answered;
    return answered;
}

}  // namespace

Tool::Tool(const content::BundleData& bundle, FileService& files, Calendar& calendar, Texts texts)
    : bundle_(bundle), files_(files), calendar_(calendar), t_(texts) {
    const content::Bundle test(bundle_);
    fingerprint_ = ComputeContentFingerprint(test);
    identifier_ = test.row(content::Family::List_awtori, 0, 3).toUpper();
    lockPath_ = QStringLiteral("\\TEST\\") + identifier_ + QStringLiteral(".0AS");
    journalPath_ = QStringLiteral("\\TEST\\") + identifier_ + QStringLiteral(".JNL");
    resumePath_ = QStringLiteral("\\TEST\\") + identifier_ + QStringLiteral(".RSM");
}

QString Tool::interruptedMarker() { return titles::RecoveredMarker(); }

Inspection Tool::inspect() const {
    Inspection seen;
    if (files_.exists(lockPath_)) seen.lockLength = files_.length(lockPath_).value_or(0);
    const bool held = seen.lockLength >= 0 && files_.heldByAnother(lockPath_);
    seen.resumeAllowed = files_.exists(resumePath_);
    bool framed = false;
    if (files_.exists(journalPath_)) {
        QByteArray bytes;
        const IoStatus read = files_.readAll(journalPath_, bytes, kJournalLimit);
        if (read) {
            seen.replay = journal::Read(bytes);
            framed = seen.replay.framed;
            if (!framed) seen.journalProblem = seen.replay.problem;
        } else {
            seen.journalProblem = read.error;
        }
    }
    const RunFrame& f = seen.replay.frame;
    if (held) {
        seen.status = RunStatus::InProgress;
    } else if (framed && (f.testIdentifier != identifier_ || f.programVersion != TestNach::ProgramVersion ||
                          f.contentFingerprint != fingerprint_)) {
        seen.status = RunStatus::Foreign;
    } else if (framed && seen.replay.lastMark == journal::Mark::Recovered) {
        seen.status = RunStatus::Recovered;
    } else if (framed && seen.replay.lastMark == journal::Mark::Ended) {
        seen.status = RunStatus::Ended;
    } else if (framed && seen.replay.record.runState.Position >= 1) {
        seen.status = RunStatus::Interrupted;
    } else if (seen.lockLength == 0) {
        seen.status = RunStatus::NoJournal;
    } else if (seen.lockLength > 0) {
        seen.status = RunStatus::Ended;
    }
    return seen;
}

QStringList Tool::summary(const journal::Replay& r) const {
    const RunRecord& rec = r.record;
    QStringList lines;
    lines << t_("  ученик: %1, клас %2, № %3", "  student: %1, class %2, number %3")
                 .arg(rec.name, rec.klass, rec.number);
    lines << t_("  започнат: %1", "  started: %1").arg(rec.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    lines << t_("  отговорени въпроси: %1 от %2; на екрана беше въпрос %3 от %2",
                "  questions answered: %1 of %2; position on screen %3 of %2")
                 .arg(Answered(r))
                 .arg(r.frame.questionCount)
                 .arg(rec.runState.Position);
    lines << t_("  използвано време: %1 s", "  time used: %1 s").arg(rec.RunClock);
    if (r.resumes > 0) lines << t_("  продължаван: %1 път(и)", "  resumed: %1 time(s)").arg(r.resumes);
    if (r.tornTail)
        lines << t_("  последният запис в дневника е непълен и е пропуснат",
                    "  the journal's last entry was torn and is left out");
    return lines;
}

bool Tool::refuse(const Inspection& seen, QStringList& lines, bool forResume) const {
    switch (seen.status) {
        case RunStatus::Interrupted:
            return false;
        case RunStatus::InProgress:
            lines << t_("Тестът %1 е в ход на тази работна станция: нищо не е променено.",
                        "A run of %1 is in progress on this workstation: nothing was changed.")
                         .arg(identifier_);
            break;
        case RunStatus::Foreign:
            lines << t_("Дневникът %1 е от друг тест или друга версия (%2, версия %3): нищо не е променено.",
                        "The journal %1 belongs to another test or version (%2, version %3): nothing was changed.")
                         .arg(files_.resolve(journalPath_), seen.replay.frame.testIdentifier,
                              seen.replay.frame.programVersion);
            break;
        case RunStatus::Recovered:
            lines << t_("Резултатите от прекъснатия тест вече са възстановени.",
                        "The broken-off run's results were already recovered.");
            break;
        case RunStatus::Ended:
            lines << t_("Последният тест е завършил нормално: няма какво да се възстановява.",
                        "The last run ended normally: there is nothing to recover.");
            break;
        case RunStatus::NoJournal:
            lines << t_("Програмата е спряна, преди тестът да започне, или дневник няма: отговори няма.",
                        "The program stopped before a run started, or there is no journal: no answers exist.");
            if (!forResume)
                lines << t_("С командата resume следващото стартиране ще започне нов тест.",
                            "The resume command lets the next start begin a new run.");
            break;
        case RunStatus::None:
            lines << t_("Няма прекъснат тест %1 на това устройство.", "There is no broken-off run of %1 on this drive.")
                         .arg(identifier_);
            if (!seen.journalProblem.isEmpty())
                lines << t_("Дневникът не може да бъде прочетен: %1", "The journal cannot be read: %1")
                             .arg(seen.journalProblem);
            break;
    }
    return true;
}

int Tool::status(QStringList& lines) const {
    const Inspection seen = inspect();
    switch (seen.status) {
        case RunStatus::None:
            lines << t_("Няма тест %1 в ход или прекъснат.", "No run of %1 is in progress or broken off.")
                         .arg(identifier_);
            break;
        case RunStatus::InProgress:
            lines << t_("В ход: тестът %1 се провежда в момента.", "In progress: a run of %1 is going on now.")
                         .arg(identifier_);
            if (seen.replay.framed) lines << summary(seen.replay);
            break;
        case RunStatus::Interrupted:
            lines << t_("Прекъснат: тестът %1 е спрян преди края си; отговорите са в дневника.",
                        "Interrupted: the run of %1 stopped before its end; the answers are in the journal.")
                         .arg(identifier_);
            lines << summary(seen.replay);
            if (seen.resumeAllowed)
                lines << t_("  следващото стартиране ще продължи теста", "  the next start will resume the run");
            break;
        case RunStatus::NoJournal:
            lines << t_("Прекъснат без дневник: програмата е спряна, преди ученикът да започне.",
                        "Interrupted without a journal: the program stopped before the student started.");
            break;
        case RunStatus::Ended:
            lines << t_("Завършен: последният тест е приключил нормално.", "Ended: the last run ended normally.");
            break;
        case RunStatus::Recovered:
            lines << t_("Възстановен: резултатите от прекъснатия тест са записани.",
                        "Recovered: the broken-off run's results were written.");
            lines << summary(seen.replay);
            break;
        case RunStatus::Foreign:
            (void)refuse(seen, lines, false);
            return 1;
    }
    return 0;
}

int Tool::recover(QStringList& lines) {
    const Inspection seen = inspect();
    if (refuse(seen, lines, false)) return 1;
    const RunFrame& frame = seen.replay.frame;
    if (frame.settings[36] <= 0) {
        lines << t_("Настройките на този тест не записват резултати; с командата resume ученикът може да продължи.",
                    "This test's settings write no results; the resume command lets the student go on.");
        return 1;
    }

    QuietDoors doors;
    TestNach engine(bundle_, doors.with(files_, calendar_));
    engine.AdoptFrame(frame);
    RunRecord record = seen.replay.record;
    // The exit menu keeps the argument the student was typing; so does this.
    if (record.draftOpen && record.runState.Question >= 1)
        record.Arguments[static_cast<std::size_t>(record.runState.Question)] = record.ArgumentDraft;
    engine.AdoptRecord(record);
    engine.BuildResultsFileName();
    const QString path = engine.ResultsFilePath;
    // A run that had not gone beyond its first question has no body, as at
    // an ordinary end.
    const QStringList body = record.runState.MaxPosition >= 2 ? engine.ResultsBodyLines() : QStringList{};

    // The header the run wrote when it started stays; it only gains the
    // marker in its empty fifth field, so every line keeps its columns.
    const QChar sep = Separator(FormForSetting(frame.settings[36]));
    QString header;
    QByteArray existing;
    if (files_.exists(path) && files_.readAll(path, existing, kResultsLimit)) {
        const qsizetype end = existing.indexOf("\r\n");
        const QString first = platform::decodeCp1251(existing.left(end < 0 ? existing.size() : end));
        if (first.startsWith(QStringLiteral("Име на теста"))) header = first;
    }
    if (header.isEmpty()) header = engine.ResultsHeaderLine(record.started);
    QStringList fields = header.split(sep);
    if (fields.size() >= 5) {
        fields[4] = interruptedMarker();
        header = fields.join(sep);
    }
    QByteArray bytes = platform::encodeCp1251(header) + "\r\n";
    for (const QString& line : body) bytes += platform::encodeCp1251(line) + "\r\n";
    const IoStatus written = files_.replaceWhole(path, bytes);
    if (!written) {
        lines << t_("Файлът с резултатите не може да бъде записан: %1", "The results file cannot be written: %1")
                     .arg(written.error);
        return 1;
    }

    // The run is over now: its lock becomes an ended run's, which the next
    // start clears, and the journal says it was recovered.
    IoStatus status;
    if (auto lock = files_.openHeld(lockPath_, status); lock && status) {
        lock->writeLine(QStringLiteral(" "));
        status = lock->close();
    }
    if (!status)
        lines << t_("Внимание: файлът за защита %1 не може да бъде обновен: %2",
                    "Warning: the lock %1 cannot be updated: %2")
                     .arg(files_.resolve(lockPath_), status.error);
    if (auto journalFile = files_.openDurable(journalPath_, false, 0, status); journalFile && status)
        (void)journalFile->append(journal::MarkEntry(journal::Mark::Recovered, calendar_.now()));
    (void)files_.remove(resumePath_);

    lines << t_("Възстановено: %1", "Recovered: %1").arg(files_.resolve(path));
    lines << summary(seen.replay);
    return 0;
}

int Tool::resume(QStringList& lines) {
    const Inspection seen = inspect();
    if (seen.status == RunStatus::NoJournal) {
        // Nothing was answered: the next start may begin a new run.
        const IoStatus removed = files_.remove(lockPath_);
        if (!removed) {
            lines << removed.error;
            return 1;
        }
        lines << t_("Отговори няма; следващото стартиране ще започне нов тест.",
                    "There are no answers; the next start will begin a new run.");
        return 0;
    }
    if (refuse(seen, lines, true)) return 1;
    // The run's lock marks it broken off; a lock removed by hand comes back.
    if (seen.lockLength != 0) {
        IoStatus status;
        auto lock = files_.openHeld(lockPath_, status);
        if (!lock || !status) {
            lines << status.error;
            return 1;
        }
        lock.reset();
    }
    const QByteArray permission = QByteArray::number(seen.replay.frame.runId, 16) + "\n";
    const IoStatus written = files_.replaceWhole(resumePath_, permission);
    if (!written) {
        lines << written.error;
        return 1;
    }
    lines << t_("Разрешено: следващото стартиране на теста %1 на тази станция ще продължи прекъснатия тест.",
                "Allowed: the next start of %1 on this workstation resumes the broken-off run.")
                 .arg(identifier_);
    lines << summary(seen.replay);
    return 0;
}

}  // namespace kv::resultstool
