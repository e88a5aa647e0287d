#pragma once
// Reads a test folder (test.toml and its PNG pictures) into the bundle model
// and checks everything the program relies on.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace kv::bundlegen {

inline constexpr const char* kSourceFileName = "test.toml";

struct Problem {
    std::string file;  // as the author would open it
    long line = 0;     // 1-based; 0 when the problem has no line
    std::string reason;
};

struct ReadResult {
    Model model;
    std::vector<Problem> problems;  // empty when the model is usable
};

// `resourcePrefix` is the Qt resource directory the pictures are compiled
// under, e.g. ":/kvarelon/kvarelon_bundle".
// test.toml must be a regular file of at most 1 MiB, nested at most 32
// levels deep; anything else is one problem and nothing is parsed.
ReadResult readTestFolder(const std::filesystem::path& folder, const std::string& resourcePrefix);

// The same for the text of test.toml; pictures are looked up in `folder`.
ReadResult readTestSource(std::string_view source, const std::filesystem::path& folder,
                          const std::string& resourcePrefix);

}  // namespace kv::bundlegen
