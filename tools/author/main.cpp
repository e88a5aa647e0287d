// kvarelon-author: the teacher's way from her questions to a test program,
// without a compiler. Each group of commands registers itself here.

#include <CLI/CLI.hpp>
#include <QCoreApplication>

#include "runner_commands.h"

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    CLI::App app{"Makes test programs from test folders: build, preview, package"};
    app.set_version_flag("--version", "kvarelon-author " KVARELON_VERSION);
    app.require_subcommand(1);
    int status = 0;
    kv::author::AddRunnerCommands(app, status);
    CLI11_PARSE(app, argc, argv);
    return status;
}
