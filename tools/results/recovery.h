#pragma once
// What the teacher's tool does with the answers journal of a test on one
// drive: tell the state of the test's run, write the results file of a
// broken-off run, or let the next start of the program take the run up again.

#include "engine/ports.h"
#include "record/journal.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kv::content {
struct BundleData;
}

namespace kv::resultstool {

enum class RunStatus {
    None,          // no run of this test is known on the drive
    InProgress,    // a program holds the run's lock
    Interrupted,   // the run broke off; its journal holds the answers
    NoJournal,     // a program stopped before its run started, or a version without journals
    Ended,         // the run ended through the program's own end
    Recovered,     // the run broke off and its results were recovered
    Foreign,       // the journal belongs to another test or another version
    Unreadable,    // a journal is there but cannot be read: damaged, of another format, too long
};

struct Inspection {
    RunStatus status = RunStatus::None;
    journal::Replay replay;
    bool resumeAllowed = false;   // a permission waits for the next start
    qint64 lockLength = -1;       // -1: no lock file
    bool lockHeld = false;        // a program holds the lock
    QString journalProblem;
    QStringList links;            // the run's names where a symbolic link stands
    bool resultsThere = false;    // the run's results file is on the drive
    QString resultsPath;
};

// Output in the teacher's language: Bulgarian when the locale says so.
struct Texts {
    bool bulgarian = false;
    [[nodiscard]] QString operator()(const char* bg, const char* en) const {
        return QString::fromUtf8(bulgarian ? bg : en);
    }
};

class Tool {
public:
    Tool(const content::BundleData& bundle, FileService& files, Calendar& calendar, Texts texts);

    [[nodiscard]] const QString& testIdentifier() const { return identifier_; }
    [[nodiscard]] Inspection inspect() const;

    // Each returns the exit status (0 done, 1 refused) and fills lines with
    // what to tell the teacher.
    int status(QStringList& lines) const;
    // The same inspection as status, as one JSON object for programs that
    // watch a lab of workstations (kvarelon-lab). Its "format" field names
    // the version; fields are only ever added within a version.
    int statusJson(QByteArray& json) const;
    static constexpr int kStatusJsonFormat = 1;
    int recover(QStringList& lines);
    int resume(QStringList& lines);
    // Frees the computer for a new start where no answers would be lost: the
    // run ended or was recovered, or it had not started; a journal that
    // cannot be taken up here is put aside, never deleted.
    int unlock(QStringList& lines);

    // The marker a recovered results file carries in its header's empty
    // fifth field.
    static QString interruptedMarker();

private:
    [[nodiscard]] QStringList summary(const journal::Replay& replay) const;
    [[nodiscard]] bool refuse(const Inspection& seen, QStringList& lines, bool forResume) const;
    [[nodiscard]] QStringList journalTrouble(const Inspection& seen) const;
    // "<ID>-<date>-<time>.JNL", as the program names a journal it puts aside.
    [[nodiscard]] QString asidePath() const;
    [[nodiscard]] QString resultsAfterLock() const;
    // A command that finds a link at one of the run's names refuses, naming it.
    [[nodiscard]] bool refuseLinks(const Inspection& seen, QStringList& lines) const;
    // A journal read with damage or a torn tail is never written over: it is
    // kept as it was, under the name said, and a whole journal of what was
    // read takes its place with the mark given (none: no mark).
    [[nodiscard]] bool replaceJournalKeepingDamage(const Inspection& seen, std::optional<journal::Mark> mark,
                                                   QStringList& lines);

    const content::BundleData& bundle_;
    FileService& files_;
    Calendar& calendar_;
    Texts t_;
    QString identifier_;
    QString lockPath_;
    QString journalPath_;
    QString resumePath_;
    QByteArray fingerprint_;
};

}  // namespace kv::resultstool
