#pragma once
// The readable form of a configuration file (TOML) and its binary form: the
// parser with line-numbered problems, the writer of the binary file, and the
// dump of any binary file back into the readable form.
//
//   identifier = "BULEVI"            # required
//   version = "1.36"                 # optional, "1.36" when left out
//   grades = [ { from = 0, label = "Слаб (2.00)" }, ... ]   # up to 13
//   [settings]
//   shuffle_questions = 1            # by name ...
//   45 = 3                           # ... or by number 0..69

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

namespace kv::configtool {

inline constexpr int kSettingCount = config::kSettingRecords;
inline constexpr int kMaxGrades = config::kGradeLineCount;
inline constexpr int kMaxLabel = config::kMaxGradeLine - 6;
inline constexpr int kMaxThreshold = 99;  // two characters in the grade line
// The program reads records 1..83 and nothing after them.
inline constexpr qsizetype kReadBytes = qsizetype{config::kLastGradeRecord} * config::kRecordSize;

struct Grade {
    int from = 0;  // percent
    QString label;
    bool operator==(const Grade&) const = default;
};

struct Configuration {
    QString identifier;
    QString version = QStringLiteral("1.36");
    std::array<std::int16_t, kSettingCount> settings{};
    std::vector<Grade> grades;
    bool operator==(const Configuration&) const = default;
};

struct Problem {
    long line = 0;  // 0 when the problem has no line
    std::string text;
};

struct ParseResult {
    Configuration configuration;
    std::vector<Problem> errors;
    std::vector<Problem> warnings;
    [[nodiscard]] bool ok() const { return errors.empty(); }
};

// Latin letters, digits, "_" and "-", at least one: a name that can be
// nothing but a file in the current folder.
[[nodiscard]] bool IsIdentifierWord(std::string_view text);

// The readable form; every problem names its line. Text over 1 MiB or
// nested too deeply is refused before it is parsed.
[[nodiscard]] ParseResult ParseConfiguration(std::string_view toml, std::string_view sourceName);

// The binary file: records 1..83 (settings, identifier, version, grade
// lines). Nothing, with the reason in *error, when a text cannot be stored.
[[nodiscard]] std::optional<QByteArray> BuildFile(const Configuration& configuration, std::string* error);

// Any bytes, in the readable form, with comments wherever the program would
// read something other than what a teacher might expect.
[[nodiscard]] std::string DumpFile(const QByteArray& bytes);
// The same from the file's first records (kReadBytes are all it uses) and the
// whole file's size.
[[nodiscard]] std::string DumpFile(const QByteArray& head, std::int64_t fileSize);

}  // namespace kv::configtool
