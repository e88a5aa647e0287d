#pragma once
// kvarelon-author check: every rule the generator holds a test folder to
// (errors: the test cannot be built), and what an author should look at
// although the test builds (warnings): a key that silently asks for an
// argument or has no right answer, an answer written twice, a help text
// that gives the right answer away, a picture larger than the window.

#include <filesystem>
#include <string>
#include <vector>

namespace kv::authorimport {

struct Finding {
    std::string file;
    long line = 0;  // 0: the finding has no line
    bool error = false;
    std::string text;
};

std::vector<Finding> CheckTestFolder(const std::filesystem::path& folder);

// "file:line: error: text" or "file: warning: text".
std::string FormatFinding(const Finding& finding);

// The main window's client area at the design size, in pixels (11880 x 8310
// window units at 15 to a pixel): a larger picture is never seen whole.
inline constexpr int kWindowWidth = 792;
inline constexpr int kWindowHeight = 554;

}  // namespace kv::authorimport
