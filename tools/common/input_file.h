#pragma once
// What the teacher's and the author's tools accept as an input file, checked
// before anything parses it: a regular, non-empty file of at most
// kMaxInputBytes, and TOML nested at most kMaxTomlNesting levels deep. A
// hostile file is refused with a sentence, never followed into a crash or a
// read of gigabytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::toolinput {

// 1 MiB: a configuration is 4 KB of binary or a few KB of TOML, and a test
// source with 70 questions stays well below 200 KB.
inline constexpr std::uintmax_t kMaxInputBytes = 1024 * 1024;
// Tables, dotted key parts, arrays and inline tables inside one another. The
// readable forms need three; the TOML library recurses once per level.
inline constexpr int kMaxTomlNesting = 32;

struct Input {
    std::string bytes;            // the first readBytes bytes, or all of a shorter file
    std::uintmax_t fileSize = 0;  // the whole file's size
};

// Reads the first `readBytes` bytes of a regular file of 1..maxFileBytes
// bytes. Nothing, with the reason as a sentence after the file's name ("is
// a directory, not a file"), otherwise.
[[nodiscard]] std::optional<Input> ReadInputFile(const std::filesystem::path& path,
                                                 std::uintmax_t maxFileBytes, std::size_t readBytes,
                                                 std::string& why);

// The same for the file `name` of an opened folder (OpenFolder), read
// without following a link out of that folder: a link that leads out is
// refused, naming where it leads.
[[nodiscard]] std::optional<Input> ReadInputFileIn(int folder, const std::string& name,
                                                   std::uintmax_t maxFileBytes, std::size_t readBytes,
                                                   std::string& why);

struct NestingProblem {
    long line = 0;
    std::string text;
};

// The first place where TOML text nests deeper than maxDepth, counting a
// header's and a key's dotted parts, arrays and inline tables. Strings and
// comments are skipped, so a dot or a bracket inside them never counts.
[[nodiscard]] std::optional<NestingProblem> CheckTomlNesting(std::string_view text, int maxDepth);

}  // namespace kv::toolinput
