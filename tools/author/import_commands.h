#pragma once
// kvarelon-author import and check: a teacher's question bank (Moodle XML or
// GIFT) to a test folder, and a test folder checked the way the build
// checks it, with the warnings an author needs besides.

#include <CLI/CLI.hpp>

namespace kv::author {

// Registers the subcommands; the chosen one sets `status` (0 done, 1 refused).
void AddImportCommands(CLI::App& app, int& status);

}  // namespace kv::author
