#pragma once
// The tools' manual pages promise exit status 2 for a wrong command line;
// CLI11's own codes (105, 106, ...) mean nothing to a teacher's script.

#include <CLI/CLI.hpp>

#include <optional>

namespace kv::tools {

// Parses the command line. When the program should end here (after --help,
// --version or a wrong command line, each already printed), returns the
// exit status to end with.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

}  // namespace kv::tools
