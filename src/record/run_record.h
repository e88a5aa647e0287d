#pragma once
// The student's record of one test run: who took the test, when, in which
// order and permutation, every answer, argument, hint and help mark, change
// count and second. It is what the results file is written from, and what the
// answers journal keeps on disk after every change, so that a run stopped by a
// power cut, a kill or a lost display can be written out or taken up again.

#include "engine/fixed_string.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// The longest written argument, in characters: room for an essay of some
// ten pages. The argument field takes no more.
inline constexpr int kArgumentLimit = 20000;

// The record of the run on screen.
struct RunState {
    std::int16_t ProgressCount = 0;
    std::int16_t HoldStart = 0;
    std::int16_t Position = 0;
    std::int16_t MaxPosition = 0;
    std::int16_t Question = 0;
    std::int16_t Percent = 0;
    bool operator==(const RunState&) const = default;
};

struct RunRecord {
    // The identity as the run stored it when it started.
    QString name;
    QString number;
    QString klass;
    QDateTime started;  // the date and time of the results file's header

    std::uint8_t OrderStep = 1;
    std::uint8_t OrderOffset = 0;
    QString AnswerPermutation;

    RunState runState;
    std::array<FixedString<6>, 71> GivenAnswers;
    std::array<FixedString<6>, 71> DisplayKeys;
    std::array<FixedString<5>, 71> HelpFlags;
    std::array<std::uint8_t, 71> HintUsed{};
    std::array<std::uint8_t, 71> ChangeCounts{};
    std::array<std::int16_t, 70> QuestionSeconds{};  // element q - 1
    std::array<QString, 71> Arguments;                // the stored written arguments

    // The argument field of the question on screen while the student may
    // still type in it: what the exit menu would store.
    bool draftOpen = false;
    QString ArgumentDraft;

    std::int32_t RunClock = 0;
    std::int32_t LimitClock = 0;

    bool operator==(const RunRecord&) const = default;
};

// What a run was started with: enough to write its results file again
// without the configuration file, and to tell a journal of another test or
// version from this one's.
struct RunFrame {
    std::uint64_t runId = 0;
    QString testIdentifier;
    QString programVersion;
    QByteArray contentFingerprint;  // SHA-256 of the compiled test
    std::uint8_t questionCount = 0;
    std::uint8_t answerCount = 0;
    std::array<std::int16_t, 70> settings{};
    std::array<std::uint8_t, 16> gradeThresholds{};
    std::array<QString, 16> gradeLabels;
    std::uint8_t gradeCount = 0;
    std::uint8_t compulsoryCount = 5;
    std::int16_t timeLimit = 1;
    QString resultsFilePath;

    bool operator==(const RunFrame&) const = default;
};

}  // namespace kv
