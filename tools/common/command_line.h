#pragma once
// The tools' manual pages promise exit status 2 for a wrong command line;
// CLI11's own codes (105, 106, ...) mean nothing to a teacher's script.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "common/language.h"

namespace kv::tools {

// The help's own words, which the command-line library writes in English
// ("Usage", "Options", "Print this help message and exit", TEXT), in
// Bulgarian under a Bulgarian locale, for the program and every command.
inline void HelpInTeachersLanguage(CLI::App& app) {
    if (!Bulgarian()) return;
    const auto formatter = app.get_formatter();
    // The library lines its columns up by bytes, so a Cyrillic word in the
    // column of the names would shift its line: a value stands as "..." in
    // place of its type (TEXT), and REQUIRED is left to the usage line (a
    // required argument stands there without brackets).
    for (const auto& [key, value] : {std::pair{"Usage", "Употреба"}, std::pair{"OPTIONS", "НАСТРОЙКИ"},
                                     std::pair{"SUBCOMMAND", "КОМАНДА"}, std::pair{"SUBCOMMANDS", "КОМАНДИ"},
                                     std::pair{"Positionals", "Аргументи"}, std::pair{"REQUIRED", ""}})
        formatter->label(key, value);
    for (CLI::Option* option : app.get_options()) {
        if (option->get_group() == "Options") option->group("Настройки");
        const std::string type = option->get_type_name();
        if (type == "TEXT" || type == "INT" || type == "UINT" || type == "FLOAT") option->type_name("...");
        if (option == app.get_help_ptr()) option->description("Показва тази помощ и излиза");
        if (option->check_lname("version")) option->description("Показва версията на програмата и излиза");
    }
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        if (command->get_group() == "Subcommands") command->group("Команди");
        HelpInTeachersLanguage(*command);
    }
}

// Parses the command line. When the program should end here (after --help,
// --version or a wrong command line, each already printed), returns the
// exit status to end with.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    HelpInTeachersLanguage(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

}  // namespace kv::tools
