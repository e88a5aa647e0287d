#pragma once
// The teacher's class report: a folder of results files grouped by test,
// and for each test the class list, the statistics of every question and of
// the whole test, and the files that were left out with the reason.
// Everything here is Qt Core; the HTML, workbook and CSV writers read it.

#include "results/results_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QSet>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv::report {

// Where a question deserves a second look: answered right by fewer than a
// fifth or by more than nine tenths of the class, or telling the strong
// students from the weak by less than 0.2. The notes and the chart's guide
// lines both use these.
inline constexpr double kTooHardBelow = 0.2;
inline constexpr double kTooEasyAbove = 0.9;
inline constexpr double kWeakDiscriminationBelow = 0.2;

// The fewest students whose figures can tell something about a question:
// below ten, one student moves a facility by more than a tenth, turns a
// discrimination round, and makes a third of the class; the questions then
// get no notes, and the page says why.
inline constexpr int kFewestStudentsForNotes = 10;

// A file (or a folder) left out of the report, with the reason.
struct LeftOut {
    QString file;           // the path below the folder read, as shown (a folder's ends in "/")
    QString reason;         // in Bulgarian, for the page and the tables
    QString reasonEnglish;  // the same in English, for a terminal that speaks it
    bool folder = false;    // a folder, not a file: not counted among the files found
};

struct StudentRow {
    QString file;            // the file's path below the folder read: "WS07/GEO701.CSV"
    QString klas;
    QString number;
    QString name;
    QDateTime started;
    double points = 0;       // sum of the weights of the questions answered right
    double maxPoints = 0;    // sum of the positive weights
    int percent = 0;         // as the file has it (the program's own scoring, hints charged)
    QString grade;           // as the file has it
    int answered = 0;        // questions with an answer given
    int right = 0;
    int seconds = 0;         // seconds over all questions
    bool recovered = false;  // the file was written by a recovery of a broken-off run
    bool repeated = false;   // the same class, number and name appear in another file of the test
};

struct AnswerChoice {
    int answer = 0;          // 1..M, content order
    bool inKey = false;      // part of the right answer
    int chosen = 0;          // students who marked it
    int chosenByUpper = 0;   // of them, in the upper third of the class by points
                             // (a third rounded up, ties by file name; none for a class of one)
    int chosenByLower = 0;   // in the lower third
};

struct QuestionStats {
    int number = 0;
    double weight = 0;
    QString key;
    int students = 0;                       // students with a line for the question
    int right = 0;
    int unanswered = 0;
    double facility = 0;                    // mean score / weight: the share answering right
    std::optional<double> sd;               // standard deviation of the score (in shares of the weight)
    std::optional<double> discrimination;   // correlation of the score with the rest of the test
                                            // (right or wrong, so also for weights of 0 and below);
                                            // none when all students have the same points
    std::optional<double> efficiency;       // the covariance with the rest over the most the spreads
                                            // allow in its direction: from -1 to 1
    double hintShare = 0;
    double helpShare = 0;
    double explanationShare = 0;
    std::vector<AnswerChoice> answers;      // content order
    double secondsMedian = 0;
    double secondsQ1 = 0;
    double secondsQ3 = 0;
    int secondsMin = 0;
    int secondsMax = 0;
    QStringList flags;                      // in Bulgarian: why the question deserves a look
};

struct TestStats {
    int students = 0;
    int questions = 0;
    double maxPoints = 0;
    double mean = 0;                        // of points
    double median = 0;
    std::optional<double> sd;
    std::optional<double> alpha;            // Cronbach's alpha (KR-20 for right/wrong questions)
    std::optional<double> sem;              // standard error of measurement, in points
                                            // (an alpha below 0 counts as 0: sem = sd)
    double meanPercent = 0;
    int thirdSize = 0;                      // students in the upper third, and as many in the lower one
    // Whether the class splits into an upper and a lower third: not for one
    // student, nor when the weakest of the upper third has no more points
    // than the strongest of the lower (everybody tied, or nearly): the
    // thirds would then be chosen by file name. Without a split there are
    // no thirds (thirdSize 0) and no note that rests on them.
    enum class Thirds { Split, OneStudent, NotApart };
    Thirds thirds = Thirds::OneStudent;
};

struct TestReport {
    QString testIdentifier;
    int answerCount = 0;
    std::vector<StudentRow> students;       // in the order of class, number, name
    std::vector<QuestionStats> questions;   // q = 1..N
    TestStats test;
    std::vector<QString> grades;            // the grade labels met, from the lowest percent to the highest
    QStringList notes;                      // in Bulgarian: what the figures of the whole test mean for
                                            // the notes on its questions, and what to check first
};

struct ClassReport {
    QString folder;
    std::vector<TestReport> tests;          // by test identifier
    std::vector<LeftOut> leftOut;           // by file name
    int filesRead = 0;                      // files named like results files: in the report or left out
    int foldersLeftOut = 0;                 // of leftOut, the folders (unreadable, too deep, or named
                                            // like a results file)
};

// Groups parsed files by test and computes the statistics. Files of one test
// whose questions, keys or weights differ from those most of the test's
// files have are another version of it: they go to leftOut with the reason.
class ReportBuilder {
public:
    // A file the reader refused goes to leftOut with the reader's reason.
    void add(const QString& fileName, const results::ReadOutcome& outcome);
    // A file that could not be read at all; it counts in filesRead too.
    void leaveOut(const QString& fileName, const QString& reason, const QString& reasonEnglish);
    // A folder whose files are not read, or one named like a results file:
    // listed, but not counted among the files.
    void leaveOutFolder(const QString& folderName, const QString& reason, const QString& reasonEnglish);
    [[nodiscard]] ClassReport build(const QString& folder) &&;

    // One question of a kept file, as the figures need it: eight bytes, so
    // that a school's year of files fits where a class's records would.
    struct Answer {
        std::uint8_t given = 0;    // bit a: answer a + 1 marked (six answers at most)
        std::int8_t validity = 0;  // 1 right, -1 wrong, 0 no answer
        std::uint8_t used = 0;     // bit 0 the hint, 1 a help text, 2 the explanation
        std::int32_t seconds = 0;
    };
    // The answers of every kept file, in blocks that never move, so that a
    // file's answers are one span without a vector (and its growth) each.
    class AnswerStore {
    public:
        [[nodiscard]] std::span<const Answer> keep(std::span<const Answer> answers);

    private:
        static constexpr std::size_t kBlock = std::size_t{1} << 16;
        std::vector<std::unique_ptr<Answer[]>> blocks_;
        std::size_t used_ = kBlock;  // in the last block
        std::size_t size_ = 0;       // of the last block
    };
    // A file's record without what no figure and no row of the report shows:
    // its questions' keys and weights are its version's, kept once; a class,
    // number or grade many files share is kept once too.
    struct Kept {
        QString file;
        QString klas;
        QString number;
        QString name;
        QString grade;
        QDateTime started;
        int percent = 0;
        bool recovered = false;
        std::size_t version = 0;
        std::span<const Answer> answers;
    };

private:
    [[nodiscard]] QString intern(const QString& text);

    std::vector<Kept> entries_;
    AnswerStore answers_;
    QSet<QString> interned_;
    // The first record of each version (its keys and weights; the student's
    // own answers are not used), and where to find it by its identity.
    std::vector<results::ResultsRecord> versions_;
    std::map<QByteArray, std::size_t> versionIndex_;
    std::vector<LeftOut> leftOut_;
    int filesRead_ = 0;
    int foldersLeftOut_ = 0;
};

// Statistics of one test from its files (all of one version).
[[nodiscard]] TestReport ComputeTestReport(const QString& testIdentifier,
                                           const std::vector<std::pair<QString, results::ResultsRecord>>& files);

// Reads every .CSV and .TXT file of the folder and of its subfolders (one
// per workstation, as a lab's files are collected); each file is named by its
// path below the folder. Every entry named like a results file is read or
// left out with the reason: one that cannot be read (no right to read it),
// that is no regular file (a folder, a FIFO, a link going round in a
// circle), or that is not a results file. The folder and every name in it
// are bytes, whatever their encoding; they become text only to be shown.
[[nodiscard]] ClassReport ReadFolder(const QByteArray& folder);
[[nodiscard]] ClassReport ReadFolder(const QString& folder);

// The order a teacher expects of names like BUL07 and BUL012, or of classes
// 9а and 10б: runs of digits by their value, everything else letter by
// letter without regard to case ("07" and "7", or "а" and "А", are equal).
// NaturalKey makes a string whose plain order is that order, for sorting
// many names: sign(NaturalCompare(a, b)) == sign(NaturalKey(a).compare(NaturalKey(b))).
[[nodiscard]] int NaturalCompare(const QString& a, const QString& b);
[[nodiscard]] QString NaturalKey(const QString& text);

// A file's or folder's name as the report shows it: UTF-8 decoded; a byte
// that is no part of UTF-8 (a name in Windows-1251) written as \xCA, and a
// character that would act rather than show (a control character, a mark
// that turns the text's direction) as \x1B or \u202E.
[[nodiscard]] QString ShownName(const QByteArray& bytes);
// Text read from a file (a test's name in a reason) made fit for a
// terminal the same way: a character that would act is shown as \x1B or \u202E.
[[nodiscard]] QString ShownText(const QString& text);

}  // namespace kv::report
