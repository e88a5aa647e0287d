#pragma once
// The starting configuration an import writes beside the test: the readable
// TOML that kvarelon-config builds into \TEST\<ID>.CFG, with the test's
// identifier and settings sensible for an exam, each with a comment, so
// that the teacher finds the configuration in the same steps as the test.

#include <string>

namespace kv::authorimport {

// The file's name in the test folder.
inline constexpr const char* kStartingConfigName = "config.toml";

struct StartingConfigFacts {
    std::string identifier;   // the test's
    std::string title;        // subject and topic, for the first comment
    std::string folder;       // the test folder as the teacher named it, for the commands
    int questions = 0;
    bool shuffleAnswers = true;  // the answers may be shuffled for each student
    std::string shuffleWhy;      // when not: why, as a comment
};

std::string StartingConfiguration(const StartingConfigFacts& facts);

// The program a package of the test installs: kvarelon-<identifier in lower case>.
std::string ProgramName(const std::string& identifier);

}  // namespace kv::authorimport
