/*
 * Builds the text of the configuration that goes beside an imported test, and the name of the
 * program its package installs. The text is put together line by line from the facts given;
 * identifier, title, folder and shuffleWhy go in unescaped, so they must be single lines that fit
 * TOML strings and comments. Nothing is written to disk here: the caller gets the string.
 */
#include "starting_config.h"

#include <algorithm>

namespace kv::authorimport {

std::string ProgramName(const std::string& identifier) {
    std::string lower = identifier;
    // Only A to Z change, whatever the locale; other bytes stay as they are. "BIO7" gives
    // "kvarelon-bio7".
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return "kvarelon-" + lower;
}

std::string StartingConfiguration(const StartingConfigFacts& f) {
    const std::string cfg = f.identifier + ".CFG";
    // An empty folder becomes ".", which keeps the printed commands valid and lets the next line
    // call back() on a string that is not empty.
    const std::string folder = f.folder.empty() ? std::string(".") : f.folder;
    const std::string self = (folder.back() == '/' ? folder : folder + "/") + kStartingConfigName;
    // Two minutes a question, within the program's longest limit.
    const int minutes = std::min(546, std::max(10, 2 * f.questions));
    std::string t;
    t += "# Starting configuration of the test " + f.identifier + " (" + f.title + "), " +
         std::to_string(f.questions) + " questions.\n";
    t += "# Written by kvarelon-author import as a start for an exam; change what you like.\n";
    t += "# The program reads it as the binary file \\TEST\\" + cfg + " on each workstation's drive:\n";
    t += "#     kvarelon-config build " + self + " --test " + folder + " -o " + cfg + "\n";
    t += "#     (after installing the test's package: --test " + ProgramName(f.identifier) + ")\n";
    t += "# then copy " + cfg + " to \\TEST\\ on every workstation (C:\\TEST\\" + cfg +
         "). Without it the test\n";
    t += "# stops at once with message 1. Every setting: /usr/share/doc/kvarelon/configuring.md.\n\n";
    t += "identifier = \"" + f.identifier + "\"   # must be the test's\n\n";
    t += "# The grade scale: from this percent on, this label.\n";
    // Each entry holds up to the next one's percent: 49 is still the first label, 50 the second,
    // 74 the third and 75 the fourth.
    t += "grades = [\n";
    t += "  { from = 0,  label = \"Слаб (2.00)\" },\n";
    t += "  { from = 50, label = \"Среден (3.00)\" },\n";
    t += "  { from = 62, label = \"Добър (4.00)\" },\n";
    t += "  { from = 75, label = \"Много добър (5.00)\" },\n";
    t += "  { from = 88, label = \"Отличен (6.00)\" },\n";
    t += "]\n\n";
    t += "# An exam: questions and answers in an order of their own for each student,\n";
    t += "# going back allowed, no evaluation, explanations or hints during the run,\n";
    t += "# a time limit for the whole test, results written as a .CSV file.\n";
    t += "[settings]\n";
    t += "shuffle_questions = 1\n";
    // When shuffling is off, the reason stands as a comment on the same line, so the teacher sees
    // why before changing it.
    if (f.shuffleAnswers) {
        t += "shuffle_answers = 1          # as Moodle does by default\n";
    } else {
        t += "shuffle_answers = 0          # " + f.shuffleWhy + "\n";
    }
    t += "go_back = 1\n";
    t += "evaluation = 0\n";
    t += "mark_answers = 0\n";
    t += "teaching_mode = 0\n";
    t += "skipping = 1\n";
    t += "clock = 1\n";
    t += "help_menu = 1                # the questions' help texts (Moodle's first hint)\n";
    t += "help_button = 0\n";
    t += "copying_allowed = 0\n";
    t += "time_bar = 1\n";
    t += "count_down = 1\n";
    t += "answer_bars = 0\n";
    t += "colour_menu = 1              # students may change colours and fonts\n";
    t += "identification_required = 1\n";
    t += "hint_button = 0\n";
    t += "arguments_required = 0\n";
    t += "single_choice = 1\n";
    // Equal to the number of questions, so the whole test is compulsory until the teacher lowers
    // it.
    t += "compulsory_questions = " + std::to_string(f.questions) + "\n";
    t += "results_file_number = 1\n";
    // The value is held between 10 and 546: 3 questions give 10 minutes, 40 give 80, and 300 would
    // give 600 but get 546.
    t += "minutes_per_test = " + std::to_string(minutes) + "\n";
    t += "results_file = 1\n";
    t += "answer_numbering = 1\n";
    return t;
}

}  // namespace kv::authorimport
