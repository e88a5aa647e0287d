#include "results/recovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "content/bundle.h"
#include "engine/test_nach.h"
#include "platform/cp1251.h"
#include "results/results_format.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace kv::resultstool {
namespace {

// 64 MiB, the most recover will read of an existing results file. When that read fails, the header
// is built anew instead of being taken from the file.
constexpr std::int64_t kResultsLimit = 64LL * 1024 * 1024;

// The engine's other doors: the tool opens no box, draws nothing and ends
// nothing; a box the engine would show becomes a line for the teacher.
class CollectedBoxes : public MessageBoxService {
public:
    // Answers No at once, so an engine call that asks something cannot wait for a person. The text
    // is kept; the title and style are dropped.
    BoxAnswer show(const QString& text, const QString&, MessageStyle) override {
        shown << text;
        return BoxAnswer::No;
    }
    QStringList shown;
};
class NoRandom : public RandomSource {
public:
    void seedFromClock() override {}
    // A constant, so nothing the engine builds here can differ from one recover to the next by
    // chance.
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

// What the journal reader says is wrong, in the teacher's language.
QString ProblemText(const QString& problem, const Texts& t) {
    // Bulgarian and English wording of the journal reader's messages. ProblemText looks for an
    // exact match on the English side, so these strings must stay letter for letter what the
    // reader reports; a message with no match is passed on untranslated.
    static const std::pair<const char*, const char*> kKnown[] = {
        {"дневник във формат, който тази версия не чете", "a journal format this version does not read"},
        {"не е дневник на отговорите", "not an answers journal"},
        {"повредено начало на дневника", "a damaged journal header"},
        {"празен дневник", "an empty journal"},
        {"дневникът не може да бъде прочетен до края си", "the journal could not be read to its end"},
    };
    for (const auto& [bg, en] : kKnown)
        if (problem == QLatin1String(en)) return t(bg, en);
    return problem;
}

// Counts the questions whose stored answer differs from "000000", the value of an unanswered one.
// Questions are numbered from 1, so element 0 is left out: with three questions holding "000000",
// "100000" and "000000" the result is 1.
int Answered(const journal::Replay& r) {
    int answered = 0;
    for (int q = 1; q <= r.frame.questionCount; ++q)
        if (!(r.record.GivenAnswers[static_cast<std::size_t>(q)] == "000000")) ++answered;
    return answered;
}

}  // namespace

// All three files share the upper-cased identifier from the bundle, so ABC gives \TEST\ABC.0AS for
// the lock, ABC.JNL for the journal and ABC.RSM for the resume permission. The fingerprint is
// computed once here, and inspect() compares it with the one stored in the journal.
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

// Takes the snapshot the commands work from. The rest of the code reads lockLength in three ways:
// negative means there is no lock, 0 is the empty lock of a run that did not finish, and above 0
// is the lock of an ended run. The status keeps its starting value when no branch at the end
// applies.
Inspection Tool::inspect() const {
    Inspection seen;
    // Collected before anything else, so that refuseLinks can stop a command before it changes a
    // file. The journal's name with .new added is checked too, and a link there blocks the
    // commands just the same.
    for (const QString& path : {lockPath_, journalPath_, journalPath_ + QStringLiteral(".new"), resumePath_})
        if (files_.isLink(path)) seen.links << path;
    // A lock whose length cannot be read counts as empty, which is the cautious reading: it is
    // then taken for a broken-off run's and not for an ended one's.
    if (files_.exists(lockPath_)) seen.lockLength = files_.length(lockPath_).value_or(0);
    seen.lockHeld = seen.lockLength >= 0 && files_.heldByAnother(lockPath_);
    seen.resumeAllowed = files_.exists(resumePath_);
    const bool journalThere = files_.exists(journalPath_);
    bool framed = false;
    if (journalThere) {
        IoStatus read;
        seen.replay = journal::ReadFile(files_, journalPath_, read);
        if (read) {
            // The local flag is set only after a read that succeeded. A journal that is there but
            // failed to read therefore ends up as Unreadable below, with the read error as its
            // problem, whatever part of it reached the replay.
            framed = seen.replay.framed;
            if (!framed)
                seen.journalProblem = seen.replay.otherFormat
                                          ? t_("дневник във формат на друга версия на програмата",
                                               "a journal in the format of another version of the program")
                                          : ProblemText(seen.replay.problem, t_);
        } else {
            seen.journalProblem = read.error;
        }
    }
    const RunFrame& f = seen.replay.frame;
    if (framed && !f.resultsFilePath.isEmpty()) {
        seen.resultsPath = f.resultsFilePath;
        seen.resultsThere = files_.exists(seen.resultsPath);
    }
    // The order of these tests matters. A held lock wins over whatever the journal says, because
    // the run is still going on. The journal must then be readable, and belong to this very test,
    // before its marks or answers count. For example, a matching journal without a mark at
    // position 3 gives Interrupted, even when the lock has been removed.
    if (seen.lockHeld) {
        seen.status = RunStatus::InProgress;
    } else if (journalThere && !framed) {
        seen.status = RunStatus::Unreadable;
    } else if (framed && (f.testIdentifier != identifier_ || f.programVersion != TestNach::ProgramVersion ||
                          f.contentFingerprint != fingerprint_)) {
        // One difference is enough: the identifier, the program version or the content
        // fingerprint. A test with the same identifier but changed content is therefore foreign
        // too, and its answers are not read against the wrong questions.
        seen.status = RunStatus::Foreign;
    } else if (framed && seen.replay.lastMark == journal::Mark::Recovered) {
        seen.status = RunStatus::Recovered;
    } else if (framed && seen.replay.lastMark == journal::Mark::Ended) {
        seen.status = RunStatus::Ended;
    } else if (framed && seen.replay.record.runState.Position >= 1) {
        // Position 1 or higher means that the student had reached a question. A journal still at
        // position 0 holds nothing to recover and falls through to the tests of the lock's length.
        seen.status = RunStatus::Interrupted;
    } else if (seen.lockLength == 0) {
        // From here on the lock alone decides: an empty one is a run that stopped before it had
        // begun, one with content is a run that ended.
        seen.status = RunStatus::NoJournal;
    } else if (seen.lockLength > 0) {
        seen.status = RunStatus::Ended;
    }
    return seen;
}

// A results file of this test written after its lock was made: the run
// that holds the lock got as far as writing it.
QString Tool::resultsAfterLock() const {
    // Without the lock's time there is nothing to compare with, so no file is claimed as this
    // run's.
    const auto lockTime = files_.modified(lockPath_);
    if (!lockTime) return {};
    const QDir folder(files_.resolve(QStringLiteral("\\TEST")));
    const QStringList names = folder.entryList({identifier_ + QStringLiteral("*.CSV"), identifier_ + QStringLiteral("*.TXT")},
                                               QDir::Files | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = QStringLiteral("\\TEST\\") + name;
        const auto written = files_.modified(path);
        // Equal times count as after the lock, since a file system may store times too coarsely to
        // tell them apart. The first match in the listing's order is returned, which need not be
        // the newest file.
        if (written && *written >= *lockTime) return path;
    }
    return {};
}

// Builds a name from the identifier, the date and the time to the second, so that journals put
// aside at different times do not share a name. The clock is read on each call: a caller that both
// renames to the path and reports it must keep the result in a variable, as unlock does.
QString Tool::asidePath() const {
    return QStringLiteral("\\TEST\\") + identifier_ +
           calendar_.now().toString(QStringLiteral("-yyyyMMdd-HHmmss")) + QStringLiteral(".JNL");
}

// A journal the tool cannot take up: which file, what is wrong with it, and
// that the answers may be in it.
QStringList Tool::journalTrouble(const Inspection& seen) const {
    // Serves both status and refuse, which call it for the Foreign and Unreadable states; anything
    // that is not Foreign gets the text for an unreadable journal.
    QStringList lines;
    if (seen.status == RunStatus::Foreign) {
        lines << t_("Дневникът %1 е от друг тест или друга версия на програмата (%2, версия %3).",
                    "The journal %1 belongs to another test or another version of the program (%2, version %3).")
                     .arg(files_.resolve(journalPath_), seen.replay.frame.testIdentifier,
                          seen.replay.frame.programVersion);
        lines << t_("Отговорите в него са запазени: възстановете ги с kvarelon-results на онази версия на теста.",
                    "Its answers are kept: recover them with the kvarelon-results of that test and version.");
    } else {
        lines << t_("Дневникът %1 не може да бъде прочетен: %2.", "The journal %1 cannot be read: %2.")
                     .arg(files_.resolve(journalPath_), seen.journalProblem);
        lines << t_("Отговорите може да са в него: не го изтривайте; запазете копие.",
                    "The answers may be in it: do not delete it; keep a copy.");
    }
    // The name shown is the one for this moment. unlock asks for the name again when it runs, so
    // the time in it will be later.
    lines << t_("Командата unlock го премества настрани като %1 (без да го изтрива) и освобождава компютъра.",
                "The unlock command moves it aside as %1 (it is not deleted) and frees the computer.")
                 .arg(files_.resolve(asidePath()));
    return lines;
}

QStringList Tool::summary(const journal::Replay& r) const {
    const RunRecord& rec = r.record;
    QStringList lines;
    // The three values go into one arg() call on purpose: it fills all the places in a single
    // pass, so a "%2" inside a student's name is not taken for a place to fill. Chained calls
    // would search the inserted name again.
    lines << t_("  ученик: %1, клас %2, № %3", "  student: %1, class %2, number %3")
                 .arg(rec.name, rec.klass, rec.number);
    lines << t_("  започнат: %1", "  started: %1").arg(rec.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // %2 appears twice, and the one arg() call for questionCount fills both. The calls must stay
    // in the order of the place numbers, as each fills the lowest number still left.
    lines << t_("  отговорени въпроси: %1 от %2; на екрана беше въпрос %3 от %2",
                "  questions answered: %1 of %2; position on screen %3 of %2")
                 .arg(Answered(r))
                 .arg(r.frame.questionCount)
                 .arg(rec.runState.Position);
    lines << t_("  използвано време: %1 s", "  time used: %1 s").arg(rec.RunClock);
    if (r.resumes > 0) lines << t_("  продължаван: %1 път(и)", "  resumed: %1 time(s)").arg(r.resumes);
    // Damage inside the journal and a torn last entry are separate findings, so a journal can have
    // both paragraphs in its summary.
    if (r.damaged())
        lines << t_("  дневникът е повреден от байт %1 нататък (%2 байта на %3 места): прочетени са %4 записа преди "
                    "повредата и %5 след нея; промените в повредените записи липсват",
                    "  the journal is damaged from byte %1 on (%2 bytes in %3 places): %4 entries were read before "
                    "the damage and %5 after it; the changes in the damaged entries are missing")
                     .arg(r.damageAt)
                     .arg(r.damagedBytes)
                     .arg(r.damagedEntries)
                     .arg(r.entriesBeforeDamage)
                     .arg(r.entriesAfterDamage);
    if (r.tornTail)
        lines << t_("  последният запис в дневника е непълен и е пропуснат (%1 байта от байт %2)",
                    "  the journal's last entry was torn and is left out (%1 bytes from byte %2)")
                     .arg(r.tornBytes())
                     .arg(r.validBytes);
    return lines;
}

// Returns true when the command must stop. All the links found are named, so the teacher can
// remove them in one go. It has to be called before the first change, because its message says
// that nothing was changed.
bool Tool::refuseLinks(const Inspection& seen, QStringList& lines) const {
    if (seen.links.isEmpty()) return false;
    for (const QString& path : seen.links)
        lines << t_("На мястото на %1 има символна връзка: програмата и kvarelon-results не пишат през връзки.",
                    "A symbolic link stands at %1: neither the program nor kvarelon-results writes through links.")
                     .arg(files_.resolve(path));
    lines << t_("Нищо не е променено. Изтрийте връзката (след като проверите към какво сочи) и опитайте отново.",
                "Nothing was changed. Remove the link (after checking what it points to) and try again.");
    return true;
}

// Prepares the journal for what comes next, adding a mark if one is given. A whole journal without
// a mark to add is left alone; a whole one with a mark is rewritten with the mark at its end; a
// damaged or torn one is renamed aside and replaced by a fresh journal of what could be read.
// Returns false with the reason in lines when a step fails.
bool Tool::replaceJournalKeepingDamage(const Inspection& seen, std::optional<journal::Mark> mark, QStringList& lines) {
    const journal::Replay& r = seen.replay;
    const QByteArray markEntry = mark ? journal::MarkEntry(*mark, calendar_.now()) : QByteArray();
    if (!r.damaged() && !r.tornTail) {
        if (!mark) return true;
        // A journal the program wrote whole is short (it is compacted as it
        // grows): it is read again here only to be written with its mark.
        QByteArray bytes;
        // A whole journal is valid to its last byte, so its size must still equal validBytes. If
        // inspect() saw 900 bytes and there are now 940, entries were added that the snapshot does
        // not know, and the mark would be set on a state nobody looked at; it fails instead,
        // before writing.
        IoStatus written = files_.readAll(journalPath_, bytes, journal::kMaxJournal);
        if (written && bytes.size() != r.validBytes)
            written = IoStatus::failure(t_("дневникът се промени, докато командата работеше",
                                           "the journal changed while the command ran"));
        if (written) written = files_.replaceWhole(journalPath_, bytes + markEntry);
        if (!written) lines << written.error;
        return written.ok;
    }
    // The journal as it was stays, byte for byte, for a later, better
    // reading; a whole journal of what was read takes its name.
    const QString aside = asidePath();
    // The rename comes first because the new journal takes over the old name; writing first would
    // destroy the damaged original. If it fails, the journal has not been touched.
    const IoStatus moved = files_.rename(journalPath_, aside);
    if (!moved) {
        lines << moved.error;
        return false;
    }
    // The fresh journal carries over the count of earlier resumes. markEntry is empty when no mark
    // was asked for, so the same line serves both recover and resume.
    const IoStatus written =
        files_.replaceWhole(journalPath_, journal::WholeJournal(r.frame, r.resumes, r.record, calendar_.now()) + markEntry);
    // After a failed write the original is renamed back, so that the next command looks for the
    // journal where it was.
    if (!written) {
        lines << written.error;
        (void)files_.rename(aside, journalPath_);
        return false;
    }
    lines << t_("Дневникът, какъвто беше, е запазен непроменен като %1.",
                "The journal as it was is kept unchanged as %1.")
                 .arg(files_.resolve(aside));
    return true;
}

// Returns true when the command must stop, with the reason in lines; Interrupted is the one state
// that passes, and it adds no line. forResume only leaves out the advice to use resume when
// nothing was answered. unlock calls this just for its message and ignores the result.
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
        case RunStatus::Unreadable:
            lines << t_("Нищо не е променено.", "Nothing was changed.");
            lines << journalTrouble(seen);
            break;
        case RunStatus::Recovered:
            lines << t_("Резултатите от прекъснатия тест вече са възстановени.",
                        "The broken-off run's results were already recovered.");
            break;
        case RunStatus::Ended:
            lines << t_("Последният тест е завършил нормално: няма какво да се възстановява.",
                        "The last run ended normally: there is nothing to recover.");
            // An ended run normally leaves text in its lock. An empty one still blocks the next
            // start, although there is nothing to recover, so the way out is named here.
            if (seen.lockLength == 0)
                lines << t_("Командата unlock освобождава компютъра за ново стартиране.",
                            "The unlock command frees the computer for a new start.");
            break;
        case RunStatus::NoJournal:
            lines << t_("Програмата е спряна, преди ученикът да започне теста: отговори няма.",
                        "The program stopped before the student started: no answers exist.");
            if (!forResume)
                lines << t_("С командата resume (или unlock) следващото стартиране ще започне нов тест.",
                            "The resume (or unlock) command lets the next start begin a new run.");
            break;
        case RunStatus::None:
            lines << t_("Няма прекъснат тест %1 на това устройство.", "There is no broken-off run of %1 on this drive.")
                         .arg(identifier_);
            break;
    }
    return true;
}

// Returns 1 only when the journal is foreign or unreadable, and main then prints the lines to the
// error stream. Links are reported but change neither the result nor the rest of the answer.
int Tool::status(QStringList& lines) const {
    const Inspection seen = inspect();
    for (const QString& path : seen.links)
        lines << t_("На мястото на %1 има символна връзка: програмата не пише през нея и отказва да започне; "
                    "изтрийте връзката.",
                    "A symbolic link stands at %1: the program writes through no link and refuses to start; "
                    "remove the link.")
                     .arg(files_.resolve(path));
    switch (seen.status) {
        case RunStatus::None:
            lines << t_("Няма тест %1 в ход или прекъснат.", "No run of %1 is in progress or broken off.")
                         .arg(identifier_);
            break;
        case RunStatus::InProgress:
            lines << t_("В ход: тестът %1 се провежда в момента.", "In progress: a run of %1 is going on now.")
                         .arg(identifier_);
            // A run in progress need not have a readable journal yet, so the summary is given only
            // when the journal's frame was read.
            if (seen.replay.framed) lines << summary(seen.replay);
            break;
        case RunStatus::Interrupted:
            lines << t_("Прекъснат: тестът %1 е спрян преди края си; отговорите са в дневника.",
                        "Interrupted: the run of %1 stopped before its end; the answers are in the journal.")
                         .arg(identifier_);
            lines << summary(seen.replay);
            if (seen.resumeAllowed)
                lines << t_("  следващото стартиране ще продължи теста", "  the next start will resume the run");
            else
                lines << t_("Командата recover записва резултатите; resume позволява на ученика да продължи.",
                            "The recover command writes the results; resume lets the student go on.");
            break;
        case RunStatus::NoJournal:
            if (const QString results = resultsAfterLock(); !results.isEmpty()) {
                // The end removed the journal, but the lock's last bytes never
                // reached the disk: the run ended with its results written.
                lines << t_("Прекъснат в самия край: файлът с резултатите %1 е записан след началото на теста, "
                            "а дневникът вече е изтрит; отговорите са в този файл.",
                            "Stopped at its very end: the results file %1 was written after the run began and the "
                            "journal is already removed; the answers are in that file.")
                             .arg(files_.resolve(results));
            } else {
                lines << t_("Прекъснат без дневник: програмата е спряна, преди ученикът да започне; отговори няма.",
                            "Interrupted without a journal: the program stopped before the student started; no "
                            "answers exist.");
            }
            lines << t_("Командата resume (или unlock) освобождава компютъра за ново стартиране.",
                        "The resume (or unlock) command frees the computer for a new start.");
            break;
        case RunStatus::Ended:
            lines << t_("Завършен: последният тест е приключил нормално.", "Ended: the last run ended normally.");
            if (seen.lockLength == 0) {
                // The end was cut short after the results were written whole.
                lines << t_("Файлът за защита %1 е останал като от прекъснат тест и всяко стартиране ще бъде отказано; "
                            "резултатите са записани изцяло. Командата unlock освобождава компютъра.",
                            "The lock %1 was left as a broken-off run's, so every start is refused; the results "
                            "were written whole. The unlock command frees the computer.")
                             .arg(files_.resolve(lockPath_));
            }
            break;
        case RunStatus::Recovered:
            lines << t_("Възстановен: резултатите от прекъснатия тест са записани.",
                        "Recovered: the broken-off run's results were written.");
            lines << summary(seen.replay);
            // recover only warns when it cannot update the lock, and it ignores a failure to
            // remove the permission. Either leftover is noticed here: an empty lock, or a
            // permission file still in place. A lock that is gone altogether needs no advice.
            if (seen.lockLength == 0 || seen.resumeAllowed)
                lines << t_("Файлът за защита %1 е останал като от прекъснат тест и всяко стартиране ще бъде "
                            "отказано. Командата unlock освобождава компютъра.",
                            "The lock %1 was left as a broken-off run's, so every start is refused. The unlock "
                            "command frees the computer.")
                             .arg(files_.resolve(lockPath_));
            break;
        case RunStatus::Foreign:
        case RunStatus::Unreadable:
            lines << journalTrouble(seen);
            return 1;
    }
    return 0;
}

// Gives the same findings as status as one compact JSON object ending in a newline, with the same
// return value. main prints it to standard output even when the result is 1, so a calling program
// can still read the state.
int Tool::statusJson(QByteArray& json) const {
    const Inspection seen = inspect();
    const auto stateName = [](RunStatus status) {
        // These words are what calling programs compare, so they do not follow the teacher's
        // language; renaming one changes the format. The return after the switch serves a value
        // that has no case.
        switch (status) {
            case RunStatus::None: return "none";
            case RunStatus::InProgress: return "in-progress";
            case RunStatus::Interrupted: return "interrupted";
            case RunStatus::NoJournal: return "no-journal";
            case RunStatus::Ended: return "ended";
            case RunStatus::Recovered: return "recovered";
            case RunStatus::Foreign: return "foreign";
            case RunStatus::Unreadable: return "unreadable";
        }
        return "unknown";
    };
    QJsonObject o;
    o.insert(QStringLiteral("format"), kStatusJsonFormat);
    o.insert(QStringLiteral("tool"), QStringLiteral("kvarelon-results"));
    o.insert(QStringLiteral("test"), identifier_);
    o.insert(QStringLiteral("state"), QString::fromLatin1(stateName(seen.status)));
    o.insert(QStringLiteral("lock_held"), seen.lockHeld);
    o.insert(QStringLiteral("resume_allowed"), seen.resumeAllowed);
    // The path is given only if the file exists now; otherwise the key is there with null.
    // journal_problem below differs: its key is left out when there is no problem.
    o.insert(QStringLiteral("results_file"), seen.resultsThere ? QJsonValue(files_.resolve(seen.resultsPath))
                                                                : QJsonValue(QJsonValue::Null));
    QJsonArray links;
    for (const QString& path : seen.links) links.append(files_.resolve(path));
    o.insert(QStringLiteral("links"), links);
    if (!seen.journalProblem.isEmpty()) o.insert(QStringLiteral("journal_problem"), seen.journalProblem);
    const journal::Replay& r = seen.replay;
    if (r.framed) {
        const RunRecord& rec = r.record;
        QJsonObject run;
        // The run's id is written as hexadecimal text, so 255 becomes "ff", the same form that
        // resume puts into the permission file.
        run.insert(QStringLiteral("id"), QString::number(r.frame.runId, 16));
        run.insert(QStringLiteral("program_version"), r.frame.programVersion);
        run.insert(QStringLiteral("student"), rec.name);
        run.insert(QStringLiteral("class"), rec.klass);
        run.insert(QStringLiteral("number"), rec.number.trimmed());
        run.insert(QStringLiteral("started"), rec.started.toString(Qt::ISODate));
        run.insert(QStringLiteral("questions"), r.frame.questionCount);
        run.insert(QStringLiteral("position"), rec.runState.Position);
        run.insert(QStringLiteral("answered"), Answered(r));
        run.insert(QStringLiteral("time_used_s"), rec.RunClock);
        // The limit counts only where the configuration ends the run at it
        // (the same switch the program's clock reads).
        const bool limited = r.frame.settings[34] > 0;
        // Both time fields are null when the limit is switched off, which keeps "no limit" apart
        // from "no time left". With a limit of 2400 and a clock at 2000 the time left is 400; with
        // the clock at 2500 it is 0, not -100.
        run.insert(QStringLiteral("time_limit_s"), limited ? QJsonValue(int{r.frame.timeLimit}) : QJsonValue());
        run.insert(QStringLiteral("time_left_s"),
                   limited ? QJsonValue(std::max(0, int{r.frame.timeLimit} - rec.LimitClock)) : QJsonValue());
        run.insert(QStringLiteral("resumes"), r.resumes);
        run.insert(QStringLiteral("damaged"), r.damaged() || r.tornTail);
        o.insert(QStringLiteral("run"), run);
    } else {
        // Without a readable frame there is no run to describe; the key stays, holding null, so a
        // reader can count on finding it.
        o.insert(QStringLiteral("run"), QJsonValue());
    }
    json = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    return seen.status == RunStatus::Foreign || seen.status == RunStatus::Unreadable ? 1 : 0;
}

// Success means that the results file was written. What follows, the lock, the journal's mark and
// the permission, can only add warnings, because the answers are already in the file by then.
int Tool::recover(QStringList& lines) {
    const Inspection seen = inspect();
    if (refuseLinks(seen, lines) || refuse(seen, lines, false)) return 1;
    const RunFrame& frame = seen.replay.frame;
    // Zero or less means that the test writes no results file. The same setting, when above zero,
    // selects the file's form and with it the separator used below.
    if (frame.settings[36] <= 0) {
        lines << t_("Настройките на този тест не записват резултати; с командата resume ученикът може да продължи.",
                    "This test's settings write no results; the resume command lets the student go on.");
        return 1;
    }

    QuietDoors doors;
    // The frame is adopted first, then the record, and only after that is the file name built;
    // ResultsFilePath is read once BuildResultsFileName has run.
    TestNach engine(bundle_, doors.with(files_, calendar_));
    engine.AdoptFrame(frame);
    // A copy, because the draft argument is merged into it next. The snapshot stays as it was
    // read, and the summary and any rewritten journal are made from that one.
    RunRecord record = seen.replay.record;
    // The exit menu keeps the argument the student was typing; so does this.
    if (record.draftOpen && record.runState.Question >= 1)
        record.Arguments[static_cast<std::size_t>(record.runState.Question)] = record.ArgumentDraft;
    engine.AdoptRecord(record);
    engine.BuildResultsFileName();
    const QString path = engine.ResultsFilePath;
    // A run that had not gone beyond its first question has no body, as at
    // an ordinary end.
    const QStringList body = engine.RecordHoldsWork() ? engine.ResultsBodyLines() : QStringList{};

    // The header the run wrote when it started stays; it only gains the
    // marker in its empty fifth field, so every line keeps its columns.
    const QChar sep = Separator(FormForSetting(frame.settings[36]));
    QString header;
    QByteArray existing;
    // A missing file, a failed read or a first line that does not begin as a header all leave
    // header empty, and the engine then builds one from the run's starting time.
    if (files_.exists(path) && files_.readAll(path, existing, kResultsLimit)) {
        // The header the run wrote at its start, also above a body a stop
        // cut short: only the first line is taken.
        const qsizetype end = existing.indexOf("\r\n");
        // A file without any line break is taken as one line, as when the program stopped right
        // after its first write.
        const QString first = platform::decodeCp1251(existing.left(end < 0 ? existing.size() : end));
        if (first.startsWith(QStringLiteral("Име на теста"))) header = first;
    }
    if (header.isEmpty()) header = engine.ResultsHeaderLine(record.started);
    QStringList fields = header.split(sep);
    // The fifth field is replaced, not inserted, so the number of separators stays the same: with
    // ";" the header a;b;c;d;;f becomes a;b;c;d;MARK;f. Recovering a second time overwrites the
    // marker and does not add another. A header with fewer than five fields is left as it is.
    if (fields.size() >= 5) {
        fields[4] = seen.replay.damaged() ? titles::RecoveredFromDamageMarker() : interruptedMarker();
        header = fields.join(sep);
    }
    QByteArray bytes = platform::encodeCp1251(header) + "\r\n";
    for (const QString& line : body) bytes += platform::encodeCp1251(line) + "\r\n";
    // Replaces the whole file, including any partial body, with Windows-1251 text and CRLF line
    // ends. On failure the function returns before it touches the lock or the journal, so recover
    // can be run again.
    const IoStatus written = files_.replaceWhole(path, bytes);
    if (!written) {
        lines << t_("Файлът с резултатите не може да бъде записан: %1", "The results file cannot be written: %1")
                     .arg(written.error);
        return 1;
    }

    // The run is over now: its lock becomes an ended run's, which the next
    // start clears, and the journal says it was recovered.
    IoStatus status;
    // The line written holds just a space, but it makes the lock longer than 0, which inspect()
    // reads as an ended run. A failure here is only a warning, and status later points to unlock.
    if (auto lock = files_.openHeld(lockPath_, status); lock && status) {
        lock->writeLine(QStringLiteral(" "));
        status = lock->close();
    }
    if (!status)
        lines << t_("Внимание: файлът за защита %1 не може да бъде обновен: %2",
                    "Warning: the lock %1 cannot be updated: %2")
                     .arg(files_.resolve(lockPath_), status.error);
    QStringList journalLines;
    // The messages go into a list of their own so that they can follow the summary. If marking
    // fails, the journal still reads as interrupted and a second recover is possible.
    const bool marked = replaceJournalKeepingDamage(seen, journal::Mark::Recovered, journalLines);
    (void)files_.remove(resumePath_);

    lines << t_("Възстановено: %1", "Recovered: %1").arg(files_.resolve(path));
    lines << summary(seen.replay);
    lines << journalLines;
    if (!marked)
        lines << t_("Внимание: дневникът %1 не може да бъде отбелязан като възстановен; резултатите са записани.",
                    "Warning: the journal %1 cannot be marked as recovered; the results are written.")
                     .arg(files_.resolve(journalPath_));
    return 0;
}

// Lets the next start take up an interrupted run. The steps run from lock to journal to
// permission, and a failure in any of them returns 1, so the permission is not written unless the
// first two succeeded.
int Tool::resume(QStringList& lines) {
    const Inspection seen = inspect();
    if (refuseLinks(seen, lines)) return 1;
    // Handled before refuse(), which would turn this state down. No answers exist, so removing the
    // lock is all that is needed and no permission is written.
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
        // An interrupted run can turn up with no lock, or with one that has text in it. The file
        // is opened and let go again without a line being written, unlike in recover, whose line
        // marks the run as over.
        auto lock = files_.openHeld(lockPath_, status);
        if (!lock || !status) {
            lines << status.error;
            return 1;
        }
        lock.reset();
    }
    // The program writes the journal anew when it takes the run up: a
    // damaged one is kept aside first.
    QStringList journalLines;
    // No mark is passed, since the run is to go on: a whole journal stays as it is, and just a
    // damaged or torn one is put aside and rewritten.
    if (!replaceJournalKeepingDamage(seen, std::nullopt, journalLines)) {
        lines << journalLines;
        return 1;
    }
    // The permission names the run it is for by its id in hexadecimal, so a run with id 255 gives
    // "ff" and a newline.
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
    lines << journalLines;
    return 0;
}

// Refuses while answers exist only in the journal, that is for a run in progress or interrupted.
// In the other states it removes the lock and the permission; a journal of an ended or recovered
// run stays in place. With nothing there at all it still succeeds.
int Tool::unlock(QStringList& lines) {
    const Inspection seen = inspect();
    if (refuseLinks(seen, lines)) return 1;
    switch (seen.status) {
        case RunStatus::InProgress:
        case RunStatus::Interrupted:
            // The answers are not in a results file yet.
            (void)refuse(seen, lines, false);
            if (seen.status == RunStatus::Interrupted)
                lines << t_("Отговорите на прекъснатия тест още не са записани: използвайте recover или resume.",
                            "The broken-off run's answers are not written yet: use recover or resume.");
            return 1;
        case RunStatus::Foreign:
        case RunStatus::Unreadable: {
            const QString aside = asidePath();
            // The journal is moved before the lock is removed. If the move fails, the lock stays
            // and the computer is not reported as free while the journal is still in the way.
            const IoStatus moved = files_.rename(journalPath_, aside);
            if (!moved) {
                lines << moved.error;
                return 1;
            }
            lines << t_("Дневникът е преместен настрани: %1", "The journal was moved aside: %1").arg(files_.resolve(aside));
            break;
        }
        default:
            break;
    }
    // Zero counts as present here: the empty lock of a broken-off run is the very one that has to
    // go. A negative length means there is no file to remove.
    if (seen.lockLength >= 0) {
        const IoStatus removed = files_.remove(lockPath_);
        if (!removed) {
            lines << removed.error;
            return 1;
        }
    }
    (void)files_.remove(resumePath_);
    lines << t_("Компютърът е свободен: следващото стартиране на теста %1 ще започне нов тест.",
                "The computer is free: the next start of %1 begins a new run.")
                 .arg(identifier_);
    return 0;
}

}  // namespace kv::resultstool
