#pragma once
// The names a test gets on a computer, decided in this one place from its
// identifier (one word of Latin letters, digits, '_' and '-'; letters in
// either case name the same test, as its files \TEST\<ID>.* do):
//
//   program  kvarelon-<identifier in lower case>           kvarelon-malak-test_1
//   package  kvarelon-test-<the same, '_' written as '.'>  kvarelon-test-malak-test.1
//
// A Debian package name may not hold '_', and '.' is in no identifier, so
// two tests never share a package name (A_B and A-B give kvarelon-test-a.b
// and kvarelon-test-a-b), just as they never share a program name. The
// identifiers whose program would be one of Kvarelon's own are reserved.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/language.h"

namespace kv::testnames {

struct Names {
    std::string program;
    std::string package;
};

inline std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

inline std::string ProgramName(std::string_view identifier) { return "kvarelon-" + LowerCase(identifier); }

inline Names NamesOf(std::string_view identifier) {
    std::string word = LowerCase(identifier);
    std::replace(word.begin(), word.end(), '_', '.');
    return Names{ProgramName(identifier), "kvarelon-test-" + word};
}

// Kvarelon's own programs, which no test's program may replace.
inline constexpr std::string_view kOwnPrograms[] = {"kvarelon", "kvarelon-config", "kvarelon-results",
                                                    "kvarelon-author", "kvarelon-runner", "kvarelon-bundlegen"};

// Why a test of this identifier cannot be installed as a package of its
// own, as a sentence; nothing when it can.
inline std::optional<std::string> ReservedIdentifier(std::string_view identifier) {
    const std::string program = ProgramName(identifier);
    for (const std::string_view own : kOwnPrograms) {
        if (program == own) {
            return tools::Say("идентификаторът ", "the identifier ") + std::string(identifier) +
                   tools::Say(" би дал програмата ", " would make the program ") + program +
                   tools::Say(", която е собственият инструмент на Кварелон с това име; дайте на теста друг "
                              "идентификатор",
                              ", which is Kvarelon's own tool of that name; give the test another identifier");
        }
    }
    return std::nullopt;
}

}  // namespace kv::testnames
