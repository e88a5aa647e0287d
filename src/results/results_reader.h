#pragma once
// Reading a results file back, as this program writes it: the header line,
// the summary line, one line per question and the written arguments, in the
// comma-separated or the tab-separated form, Windows-1251, CR LF. The class
// report reads a folder of them; nothing here trusts the file: every line is
// checked against the form the writer gives it, and a file that does not
// follow it is refused with the reason.

#include "results/results_format.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kv::results {

// One question line, with the argument line after it when there is one.
struct QuestionRecord {
    int number = 0;         // q, 1..N
    QString given;          // the answers given, one "0" or "1" per answer, content order (M characters)
    int validity = 0;       // 1 right, -1 wrong, 0 no answer
    QString key;            // the key, M characters of "0"/"1"
    double weight = 0;
    int seconds = 0;
    int changes = 0;
    QString helpFlags;      // five characters "0", "1" or "2": hint, three help texts, explanation
    bool hasArgumentLine = false;
    QString argument;       // as the student wrote it (the form's marks undone); empty when no line

    [[nodiscard]] bool hintUsed() const { return used(0); }
    [[nodiscard]] bool helpTextUsed() const { return used(1) || used(2) || used(3); }  // any of the three help texts
    [[nodiscard]] bool explanationUsed() const { return used(4); }
    [[nodiscard]] bool used(qsizetype kind) const {
        return kind < helpFlags.size() && helpFlags.at(kind) == QLatin1Char('2');
    }
};

struct ResultsRecord {
    ResultsForm form = ResultsForm::Csv;
    QString testIdentifier;
    QString klas;           // class, number in class and name as the file has them
    QString number;
    QString name;
    QDateTime started;      // date and time of the header line (local time)
    QString permutation;    // the answer permutation of the run
    bool recovered = false; // the header carries the recovered run's marker
    int percent = 0;        // the summary's percentage
    QString grade;          // the summary's verbal grade
    int answerCount = 0;    // M, from the key's width
    std::vector<QuestionRecord> questions;  // q = 1..N in order
};

enum class ReadFailure {
    None,
    NotResults,   // not a results file of this program at all
    Truncated,    // a header without its end: a run broken off and not recovered, or a cut file
    Damaged,      // looks like a results file, but a line breaks the form
};

struct ReadOutcome {
    std::optional<ResultsRecord> record;
    ReadFailure failure = ReadFailure::None;
    QString reason;         // in Bulgarian, for the teacher: what is wrong and on which line
    QString reasonEnglish;  // the same in English, for a terminal that speaks it
};

// Reads the whole content of one file. Arguments are kept only when
// keepArguments is set (a report of thousands of files does not need them).
[[nodiscard]] ReadOutcome ReadResults(const QByteArray& bytes, bool keepArguments = true);

}  // namespace kv::results
