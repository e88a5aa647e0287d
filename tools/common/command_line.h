#pragma once
// The tools' manual pages promise exit status 2 for a wrong command line;
// CLI11's own codes (105, 106, ...) mean nothing to a teacher's script.

#include <CLI/CLI.hpp>

#include <iostream>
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

// A wrong command line in Bulgarian, from the library's English sentence:
// the cases a teacher meets (a missing argument or command, an argument too
// many, an option without its value) in words, any other with the library's.
inline std::string WrongCommandLineInBulgarian(const CLI::ParseError& e) {
    const std::string what = e.what();
    const auto after = [&what](const std::string& opening) { return what.substr(opening.size()); };
    if (what == "A subcommand is required") return "липсва команда";
    if (what.ends_with(" is required") && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr)
        return "липсва задължителният аргумент " + what.substr(0, what.size() - std::string(" is required").size());
    for (const std::string opening :
         {"The following argument was not expected: ", "The following arguments were not expected: "})
        if (what.starts_with(opening)) return "не се очаква: " + after(opening);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        const auto colon = what.find(':');
        const auto to = what.find(" arguments to ");
        const std::string name = colon != std::string::npos ? what.substr(0, colon)
                                 : to != std::string::npos ? what.substr(to + 14, what.find(',', to) - to - 14)
                                                           : std::string();
        if (!name.empty()) return "на " + name + " липсва стойност или стойностите не са толкова, колкото трябва";
    }
    return "грешен команден ред (" + what + ")";
}

// Parses the command line. When the program should end here (after --help,
// --version or a wrong command line, each already printed), returns the
// exit status to end with.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    HelpInTeachersLanguage(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (Bulgarian() && e.get_exit_code() != static_cast<int>(CLI::ExitCodes::Success) &&
            dynamic_cast<const CLI::Success*>(&e) == nullptr) {
            std::cerr << WrongCommandLineInBulgarian(e) << "\nВижте --help за повече.\n";
            return 2;
        }
        return app.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

}  // namespace kv::tools
