// kvarelon-bundlegen: turns a test folder into the C++ source of its content
// bundle. Every problem in the folder is reported as "file:line: reason" on
// stderr and the exit status is 1; nothing is written then.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

#include "content/payload.h"
#include "effects.h"
#include "emit.h"
#include "reader.h"
#include "to_bundle.h"
#include "common/command_line.h"
#include "common/language.h"

namespace fs = std::filesystem;
using kv::tools::Say;

// Returns 0 when the source was written, 1 when the folder, the effects or the output failed, and
// 2 for an unusable symbol. When ParseCommandLine gives a status, that one is returned.
int main(int argc, char** argv) {
    CLI::App app{Say("Прави пакета със съдържанието на една папка на тест", "Generates the content bundle of one test folder")};
    app.set_version_flag("--version", "kvarelon-bundlegen " KVARELON_VERSION);
    std::string folder;
    std::string symbol;
    std::string out;
    std::string prefix;
    std::string effects;
    app.add_option("--folder", folder, Say("папка на тест с test.toml и картините му PNG", "test folder holding test.toml and its PNG pictures"))->required();
    app.add_option("--symbol", symbol, Say("име на създадената функция в kv::content", "name of the generated function in kv::content"))->required();
    app.add_option("--out", out, Say("файл C++, който да бъде записан", "C++ file to write"))->required();
    app.add_option("--prefix", prefix, Say("папка с ресурсите Qt на картините, напр. :/kvarelon/bundle", "Qt resource directory of the pictures, e.g. :/kvarelon/bundle"))
        ->required();
    app.add_option("--effects", effects, Say("файл TOML с ефектите за разкриване на картините към обясненията", "TOML file of the reveal effects of explanation pictures"));
    if (const auto end = kv::tools::ParseCommandLine(app, argc, argv)) return *end;

    // The symbol becomes a function name in the generated source, so the whole text must match,
    // not just a part of it. This runs before the old output is removed, so a bad symbol leaves
    // that file in place.
    if (!std::regex_match(symbol, std::regex("[A-Za-z_][A-Za-z0-9_]*"))) {
        std::cerr << "kvarelon-bundlegen: --symbol " << symbol << Say(" не е име в C++", " is not a C++ name") << '\n';
        return 2;
    }
    // Trailing slashes go, so ":/kvarelon/bundle/" and ":/kvarelon/bundle" give the same prefix.
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.pop_back();
    }

    std::error_code ignored;
    fs::remove(out, ignored);  // a failed run must not leave an old bundle behind

    auto result = kv::bundlegen::readTestFolder(folder, prefix);
    // The effects add their problems to those of the folder, so both are printed in one run.
    if (!effects.empty()) {
        kv::bundlegen::readRevealEffects(effects, result.model, result.problems);
    }
    if (!result.problems.empty()) {
        for (const auto& problem : result.problems) {
            std::cerr << problem.file;
            if (problem.line > 0) {
                std::cerr << ':' << problem.line;
            }
            std::cerr << ": " << problem.reason << '\n';
        }
        return 1;
    }
    std::vector<kv::bundlegen::Problem> problems;
    // Conversion runs only on a model without problems. It can still refuse, and its problems are
    // printed without a line.
    const auto data = kv::bundlegen::toBundleData(result.model, problems);
    if (!data) {
        for (const auto& problem : problems) std::cerr << problem.file << ": " << problem.reason << '\n';
        return 1;
    }

    const fs::path outPath(out);
    // A failure to create the directory is not tested here: opening the file then fails, and the
    // check after close() reports it.
    if (outPath.has_parent_path()) {
        fs::create_directories(outPath.parent_path(), ignored);
    }
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    // The same key seals the bundle and is written into the source. The two must match, or the
    // generated code could not open its carrier.
    const auto key = kv::bundlegen::compiledTestKey(*data);
    file << kv::bundlegen::emitBundleSource(
        kv::content::SealBundle(*data, QStringLiteral(KVARELON_VERSION), key),
        QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(kv::content::kTestKeySize)),
        symbol, fs::path(folder).filename().string());
    // Closing flushes the last buffered bytes, so the state is tested after it. A full disk may
    // show only at this point.
    file.close();
    if (!file) {
        std::cerr << out << Say(": не може да бъде записан", ": cannot be written") << '\n';
        return 1;
    }
    return 0;
}
