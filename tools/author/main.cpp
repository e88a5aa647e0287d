// kvarelon-author: the teacher's way from her questions to a test program,
// without a compiler.
//
//   kvarelon-author import bank.xml -o my-test/    a question bank to a test folder
//   kvarelon-author check my-test/                 every problem with file:line
//   kvarelon-author preview my-test/               the real window, straight from the folder
//   kvarelon-author build my-test/ -o program      one program file with the test inside
//   kvarelon-author package my-test/ -o out/       a Debian package of that program
//
// Each group of subcommands registers itself; the exit status is the chosen
// subcommand's (0 done, 1 refused), 2 for a wrong command line.

#include <CLI/CLI.hpp>
#include <QCoreApplication>

#include "import_commands.h"
#include "runner_commands.h"
#include "common/command_line.h"

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    CLI::App app{kv::tools::Say("Инструментът на учителя за собствен тест: внасяне, проверка, преглед, изграждане, пакет",
                                "The teacher's tool for making a test of her own: import, check, preview, build, package")};
    app.set_version_flag("--version", "kvarelon-author " KVARELON_VERSION);
    app.require_subcommand(1);
    int status = 0;
    kv::author::AddImportCommands(app, status);
    kv::author::AddRunnerCommands(app, status);
    if (const auto end = kv::tools::ParseCommandLine(app, argc, argv)) return *end;
    return status;
}
