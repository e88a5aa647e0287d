/*
 * Loads an input file under a size cap and measures how deeply TOML text nests without parsing it.
 * ReadInputFile goes by path through std::filesystem and a stream, ReadInputFileIn by name inside
 * an opened folder through toolfiles; both use the same size check and return an Input, or nothing
 * with the reason in `why`. The cap applies to the whole file even when only its beginning is
 * asked for. CheckTomlNesting works on text alone and neither reader calls it, so running it
 * before a parser is up to the caller.
 */
#include "common/input_file.h"

#include "common/safe_files.h"
#include "common/language.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace kv::toolinput {

using kv::tools::Say;

namespace fs = std::filesystem;

namespace {

std::string sizeText(std::uintmax_t bytes) {
    // Only whole multiples are shortened: 1048576 reads "1 MiB" while 1048577 stays "1048577
    // bytes", so the limit in the sentence is exact.
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + Say(" байта", " bytes");
}

bool sizeAccepted(std::uintmax_t size, std::uintmax_t maxFileBytes, std::string& why) {
    if (size == 0) {
        why = Say("е празен", "is empty");
        return false;
    }
    if (size > maxFileBytes) {
        why = Say("има ", "has ") + std::to_string(size) + Say(" байта; приемат се най-много ", " bytes; at most ") +
              sizeText(maxFileBytes) + Say("", " are accepted");
        return false;
    }
    return true;
}

}  // namespace

std::optional<Input> ReadInputFileIn(int folder, const std::string& name, std::uintmax_t maxFileBytes,
                                     std::size_t readBytes, std::string& why) {
    auto file = toolfiles::OpenInFolder(folder, name, why);
    if (!file) return std::nullopt;
    if (!sizeAccepted(file->size, maxFileBytes, why)) return std::nullopt;
    // The size was taken from the opened descriptor, so it and the bytes belong to one file
    // wherever the name leads later. With a size of 5000 and readBytes of 4096, 4096 bytes are
    // read and fileSize still says 5000.
    auto bytes = toolfiles::ReadOpened(file->fd.get(), std::min<std::uintmax_t>(file->size, readBytes), why);
    if (!bytes) return std::nullopt;
    return Input{std::move(*bytes), file->size};
}

std::optional<Input> ReadInputFile(const fs::path& path, std::uintmax_t maxFileBytes, std::size_t readBytes,
                                   std::string& why) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        why = Say("не може да бъде прочетен: ", "cannot be read: ") +
              (error ? error.message() : Say("няма такъв файл", "no such file"));
        return std::nullopt;
    }
    if (fs::is_directory(status)) {
        why = Say("е папка, а не файл", "is a directory, not a file");
        return std::nullopt;
    }
    // Tested before opening because a pipe without a writer would block the stream's open. status
    // follows links, so a link to a regular file passes.
    if (!fs::is_regular_file(status)) {
        why = Say("не е обикновен файл", "is not a regular file");
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        why = Say("не може да бъде прочетен: ", "cannot be read: ") + error.message();
        return std::nullopt;
    }
    if (!sizeAccepted(size, maxFileBytes, why)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = Say("не може да бъде отворен", "cannot be opened");
        return std::nullopt;
    }
    Input input;
    input.fileSize = size;
    input.bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size, readBytes)));
    in.read(input.bytes.data(), static_cast<std::streamsize>(input.bytes.size()));
    // Reaching the end early sets failbit and eofbit but not badbit, so a short read goes on to
    // the resize by gcount.
    if (in.bad()) {
        why = Say("не може да бъде прочетен", "cannot be read");
        return std::nullopt;
    }
    // A file that shrank since its size was taken gives what it still has.
    input.bytes.resize(static_cast<std::size_t>(in.gcount()));
    return input;
}

// Walks the text once with an explicit stack of open brackets instead of recursion. In key mode
// dots, headers and `=` count; in value mode brackets do. Under [x.y] the header level is 3, so
// `a.b = [[1]]` puts the value at 5 and its two arrays at 6 and 7.
std::optional<NestingProblem> CheckTomlNesting(std::string_view text, int maxDepth) {
    struct Open {
        char kind;  // '[' array, '{' inline table
        int level;  // the depth of what is inside it
    };
    std::vector<Open> open;
    bool inKey = true;  // a key (or a header) is being read, else a value
    bool inHeader = false;
    int headerLevel = 0;  // the depth of the table the last header opened
    int parts = 1;        // dotted parts of the key being read
    int valueLevel = 0;   // the depth of the value being read
    bool lineStart = true;
    long line = 1;

    const auto base = [&] { return open.empty() ? headerLevel : open.back().level; };
    const auto tooDeep = [&](int depth) -> std::optional<NestingProblem> {
        if (depth <= maxDepth) return std::nullopt;
        return NestingProblem{line, Say("влага по-дълбоко от ", "nests deeper than ") + std::to_string(maxDepth) +
                                        Say(" нива (таблици, ключове с точки, списъци); отказан е, преди да бъде "
                                            "прочетен",
                                            " levels (tables, dotted keys, lists); refused before reading it")};
    };

    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            // A newline ends a key or a header only outside brackets; an array or inline table
            // that spans lines keeps its mode.
            if (open.empty()) {
                inKey = true;
                inHeader = false;
                parts = 1;
                lineStart = true;
            }
            continue;
        }
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            lineStart = false;
            if (text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''")) {
                const std::string_view close = c == '"' ? "\"\"\"" : "'''";
                std::size_t j = i + 3;
                while (j < n && text.substr(j, 3) != close) {
                    if (c == '"' && text[j] == '\\') ++j;
                    // An escaped newline has just been stepped onto, so it is still counted here
                    // and the reported line stays right.
                    if (j < n && text[j] == '\n') ++line;
                    ++j;
                }
                i = std::min(n, j + 3);
            } else {
                std::size_t j = i + 1;
                // An unclosed string ends at the newline, which is left for the main loop to
                // count, so one missing quote does not hide the lines after it.
                while (j < n && text[j] != c && text[j] != '\n') {
                    if (c == '"' && text[j] == '\\' && j + 1 < n && text[j + 1] != '\n') ++j;
                    ++j;
                }
                i = j < n && text[j] == c ? j + 1 : j;
            }
            continue;
        }
        ++i;
        const bool wasLineStart = lineStart;
        if (c != ' ' && c != '\t' && c != '\r') lineStart = false;
        if (inKey) {
            if (c == '.') {
                ++parts;
                // Checked at each dot, so a long dotted key is refused before its `=` or `]` is
                // reached. In a header the count starts from 1 to match the level set at `]`.
                if (auto p = tooDeep((inHeader ? 1 : base()) + parts)) return p;
            } else if (c == '[' && wasLineStart && open.empty()) {
                inHeader = true;
                parts = 1;
                headerLevel = 0;
            } else if (c == ']' && inHeader) {
                // [a.b] and [[a.b]] alike; the list of tables counts as one more.
                headerLevel = parts + 1;
                inHeader = false;
                if (auto p = tooDeep(headerLevel)) return p;
            } else if (c == '=' && !inHeader) {
                inKey = false;
                valueLevel = base() + parts;
                if (auto p = tooDeep(valueLevel)) return p;
            } else if (c == '}' && !open.empty() && open.back().kind == '{') {
                open.pop_back();  // an empty inline table
                // The empty table was a complete value, so the scan returns to value mode; a comma
                // switches back to keys if an inline table encloses it.
                inKey = false;
                valueLevel = base();
            }
            continue;
        }
        if (c == '[' || c == '{') {
            // Pushed and then checked at once, so the stack never holds more than maxDepth + 1
            // entries, however long the text.
            open.push_back({c, valueLevel + 1});
            valueLevel += 1;
            if (auto p = tooDeep(valueLevel)) return p;
            if (c == '{') {
                inKey = true;
                parts = 1;
            }
        } else if (c == ',') {
            if (!open.empty() && open.back().kind == '{') {
                inKey = true;
                parts = 1;
            } else if (!open.empty()) {
                valueLevel = open.back().level;
            }
        } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
            // Back to the enclosing level, so siblings do not add up: in `a = [[1], [2]]` at the
            // top of a file both inner arrays stand at 3.
            valueLevel = base();
        }
    }
    return std::nullopt;
}

}  // namespace kv::toolinput
