// libFuzzer target: any text as a test folder's test.toml, read by the
// content generator (kvarelon-bundlegen). Nothing may crash or hang; a
// source it accepts gives every question the rows the program relies on.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A folder that does not exist: every picture is reported missing.
    const auto result = kv::bundlegen::readTestSource(text, "/nonexistent-kvarelon-fuzz", ":/fuzz");
    if (!result.problems.empty()) return 0;
    const auto& meta = result.model.listAwtori[0];
    if (meta.size() != 6) std::abort();
    const int n = std::stoi(meta[4]);
    if (n < kv::bundlegen::kMinQuestions || n > kv::bundlegen::kMaxQuestions) std::abort();
    for (int q = 1; q <= n; ++q) {
        if (result.model.distrak[static_cast<std::size_t>(q)].size() != kv::bundlegen::kAnswerRows)
            std::abort();
        if (result.model.textWyp[static_cast<std::size_t>(q)].size() != 2) std::abort();
    }
    return 0;
}
