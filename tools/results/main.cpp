// kvarelon-results: the teacher's tool for the results of a test run.
//
//   kvarelon-results status  [--drive-root DIR]   what state the test's run is in
//   kvarelon-results recover [--drive-root DIR]   results file of a broken-off run
//   kvarelon-results resume  [--drive-root DIR]   let the next start go on with it
//
// Exit status: 0 done, 1 refused (the reason is printed), 2 usage error.

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <iostream>
#include <optional>

#include "content/compiled_bundle.h"
#include "platform/files.h"
#include "platform/system_services.h"
#include "results/recovery.h"

namespace {

bool BulgarianLocale() {
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = env.value(QString::fromLatin1(name));
        if (!value.isEmpty()) return value.startsWith(QLatin1String("bg"));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    const kv::resultstool::Texts t{BulgarianLocale()};
    const auto s = [&](const char* bg, const char* en) { return t(bg, en).toStdString(); };

    CLI::App app{s("Резултати от тест на Кварелон: състояние, възстановяване и продължаване на прекъснат тест",
                   "Results of a Kvarelon test: the state of a run, recovering and resuming a broken-off run")};
    app.set_version_flag("--version", std::string("kvarelon-results ") + KVARELON_VERSION);
    app.require_subcommand(1);
    app.fallthrough();  // --drive-root before or after the command
    std::string driveRoot;
    app.add_option("--drive-root", driveRoot,
                   s("папката, която е коренът на устройството с \\TEST\\ (по подразбиране: устройството на текущата папка)",
                     "the folder that is the root of the drive holding \\TEST\\ (default: the current folder's drive)"));
    CLI::App* status = app.add_subcommand(
        "status", s("казва дали тест е в ход, прекъснат, завършен или възстановен",
                    "says whether a run is in progress, broken off, ended or recovered"));
    CLI::App* recover = app.add_subcommand(
        "recover", s("записва файла с резултатите на прекъснат тест от дневника на отговорите",
                     "writes the results file of a broken-off run from its answers journal"));
    CLI::App* resume = app.add_subcommand(
        "resume", s("разрешава следващото стартиране да продължи прекъснатия тест (еднократно)",
                    "lets the next start of the program continue the broken-off run (once)"));
    CLI11_PARSE(app, argc, argv);

    std::optional<QString> root;
    if (!driveRoot.empty()) root = QString::fromStdString(driveRoot);
    kv::platform::LocalFileService files(root);
    kv::platform::SystemCalendar calendar;
    kv::resultstool::Tool tool(kv::content::compiledBundle(), files, calendar, t);

    QStringList lines;
    int rc = 0;
    if (*status) rc = tool.status(lines);
    else if (*recover) rc = tool.recover(lines);
    else if (*resume) rc = tool.resume(lines);
    for (const QString& line : lines) (rc == 0 ? std::cout : std::cerr) << line.toStdString() << '\n';
    return rc;
}
