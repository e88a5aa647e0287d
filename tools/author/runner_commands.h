#pragma once
// The commands that turn a test folder into a program: build (the runner
// with the test appended), preview (the real window straight from the
// folder) and package (a Debian package per test).

#include <CLI/CLI.hpp>

namespace kv::author {

// Registers build, preview and package; a command sets `status` to the
// program's exit status.
void AddRunnerCommands(CLI::App& app, int& status);

}  // namespace kv::author
