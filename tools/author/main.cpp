// kvarelon-author: the teacher's tool for making her own test.
//
//   kvarelon-author import bank.xml -o my-test/    a question bank to a test folder
//   kvarelon-author check my-test/                 every problem with file:line
//
// Each group of subcommands registers itself; the exit status is the chosen
// subcommand's (0 done, 1 refused) or CLI11's own for a usage error.

#include <CLI/CLI.hpp>

#include "import_commands.h"

int main(int argc, char** argv) {
    CLI::App app{"The teacher's tool for making a test of her own"};
    app.set_version_flag("--version", "kvarelon-author " KVARELON_VERSION);
    app.require_subcommand(1);
    int status = 0;
    kv::author::AddImportCommands(app, status);
    CLI11_PARSE(app, argc, argv);
    return status;
}
