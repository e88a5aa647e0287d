#pragma once
// From a question bank to a test folder's files: chooses the questions a
// test can carry, maps each bank field to the test's field, and writes
// test.toml in the form the generator reads. Every question that is not
// carried is named with the reason.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank.h"

namespace kv::authorimport {

// A picture that is not a PNG file, as PNG bytes; nothing with the reason.
using PictureConverter =
    std::function<std::optional<std::string>(const std::string& bytes, std::string& why)>;

// A bank's picture made one the window shows (the same PNG, one scaled
// down or one converted to PNG), with `note` saying after the picture's
// name what was done; nothing, with `why` after its name, when it cannot be.
using PictureFitter = std::function<std::optional<std::string>(const std::string& bytes, std::string& note,
                                                               std::string& why)>;

struct ImportOptions {
    std::optional<int> answers;               // M; by default the answer count most questions have
    std::optional<std::string> fill;          // text of the wrong answers that fill missing places
    std::vector<std::pair<int, int>> select;  // ranges of bank question numbers; empty: all
    std::string subject;                      // empty: the topic
    std::string topic;                        // empty: the bank's category, else `bankName`
    std::string author;
    std::string identifier;  // empty: from `folderName`
    // What a description (a text without answers) becomes: the text before
    // each question that follows it (up to the next description or
    // category), or the test's introduction.
    enum class Descriptions { Before, Introduction };
    Descriptions descriptions = Descriptions::Before;
    // The answers' order in test.toml: Shuffled puts the answers of each
    // question the bank lets be shuffled (Moodle's default) in an order of
    // their own, reproducible and spreading the right answers over the
    // places; Bank keeps the bank's order.
    enum class AnswerOrder { Shuffled, Bank };
    AnswerOrder answerOrder = AnswerOrder::Shuffled;
    std::string bankName;    // the bank file's name, for the topic and the header comment
    std::string folderName;  // the test folder's name, for the identifier
    std::string folderPath;  // the test folder as given, for the commands the starting configuration names
    PictureConverter convert;
    PictureFitter fit;  // given: every picture goes through it, and `convert` is not used
};

struct ImportNotice {
    long line = 0;         // in the bank; 0 for none
    std::string severity;  // "error" or "warning"
    std::string text;
};

struct OutputFile {
    std::string name;
    std::string bytes;
};

struct ImportResult {
    bool ok = false;  // false: nothing is to be written
    std::string toml;
    std::vector<OutputFile> pictures;
    std::string identifier;     // the test's
    std::string configuration;  // the starting configuration (config.toml), for kvarelon-config
    std::vector<ImportNotice> notices;
    int carried = 0;
    int answers = 0;
    int leftOut = 0;  // by the author's choice (--questions)
    int total = 0;    // the bank's questions (descriptions included): carried + listed + leftOut
    int listed = 0;   // not carried as a question, each named with the reason
    int scoreChanges = 0;
    std::vector<int> listedNumbers;  // bank numbers of the questions named as not carried (or descriptions)  // carried questions whose score differs from the bank's, each named
    // One line for every question of the bank, in its order: its number,
    // line and name, and what became of it.
    std::vector<std::string> listing;
};

ImportResult BuildTest(const Bank& bank, const ImportOptions& options);

// "1-10,15,20-22" -> ranges; nothing when the text is not such a list.
std::optional<std::vector<std::pair<int, int>>> ParseQuestionRanges(const std::string& text);

// A test identifier from a name: Bulgarian letters spelt in Latin ones,
// upper case, words joined by '-' (as the package's name joins them), at
// most 34 characters, cut where a word ends.
std::string IdentifierFrom(const std::string& name);

// A text as a TOML basic string, quotes included.
std::string TomlString(std::string_view text);

}  // namespace kv::authorimport
