#pragma once
// What every import must hold to, for both bank formats: whatever the bank,
// nothing crashes, and a test the import writes is one the generator takes
// without a single problem, pictures included.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "import.h"
#include "reader.h"

namespace kv::fuzz {

inline void CheckImport(const kv::authorimport::Bank& bank) {
    kv::authorimport::ImportOptions options;
    options.bankName = "bank";
    options.folderName = "fuzz";
    options.fill = "—";
    const auto result = kv::authorimport::BuildTest(bank, options);
    // Every question of the bank is counted, and each one not carried is
    // named once in a line of its own.
    if (result.total > 0) {
        if (result.listing.size() != bank.questions.size()) std::abort();
        std::vector<int> named = result.listedNumbers;
        std::sort(named.begin(), named.end());
        if (std::adjacent_find(named.begin(), named.end()) != named.end()) std::abort();
        if (static_cast<int>(named.size()) != result.listed ||
            result.total != result.carried + result.listed + result.leftOut)
            std::abort();
    }
    if (!result.ok) return;
    if (result.carried < 5 || result.carried > 40 || result.answers < 2 || result.answers > 6) std::abort();
    // The pictures go to a folder of this process, made once and removed at
    // its end.
    static const struct PictureFolder {
        PictureFolder() {
            char name[] = "/tmp/kvarelon-fuzz-import-XXXXXX";
            if (mkdtemp(name) == nullptr) std::abort();
            path = name;
        }
        ~PictureFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    } pictures;
    const std::filesystem::path& folder = pictures.path;
    for (const auto& picture : result.pictures) {
        std::ofstream(folder / picture.name, std::ios::binary) << picture.bytes;
    }
    const auto read = kv::bundlegen::readTestSource(result.toml, folder, ":/fuzz");
    for (const auto& picture : result.pictures) {
        std::error_code ignored;
        std::filesystem::remove(folder / picture.name, ignored);
    }
    if (!read.problems.empty()) std::abort();
}

}  // namespace kv::fuzz
