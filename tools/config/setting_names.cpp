#include "config/setting_names.h"

#include <array>

namespace kv::configtool {

namespace {

constexpr std::array<SettingName, 32> kNames = {{
    {0, "shuffle_questions", "not 0: questions in a random order"},
    {1, "shuffle_answers", "not 0: answers in a random order (one order for the whole run)"},
    {2, "go_back", "1: the back button works"},
    {3, "evaluation", "1: the button \"Оцени\" shows percentage and grade during the run"},
    {4, "mark_answers", "1: the explanation marks right answers bold, wrong choices underlined"},
    {5, "teaching_mode", "1: explanations offered (button \"Обясни\")"},
    {6, "skipping", "1: a question may be left unanswered"},
    {7, "penalty_hold", "1: every fifth question waits until the pace (penalty_pace) is kept"},
    {8, "end_at_compulsory", "1: with go_back = 0, the run ends after the compulsory questions"},
    {9, "clock", "1: the clock is shown"},
    {10, "help_menu", "1: per-question help in the Help menu"},
    {11, "help_button", "1: the start button becomes \"Помощ\"; the question's weight in its tool tip"},
    {12, "copying_allowed", "1: text may be copied out of the window"},
    {13, "time_bar", "1: the time bar is shown (with a time limit)"},
    {14, "count_down", "not 0: the clock counts down the remaining seconds"},
    {15, "answer_bars", "1: bars of remaining, right and wrong answers"},
    {16, "colour_menu", "1: the menu \"Цвят/шрифт\" can be used"},
    {17, "reveal_effect", "1: explanation pictures are revealed tile by tile"},
    {18, "identification_required", "1: name, number and class must be filled in"},
    {19, "hint_button", "1: the hint button \"?\" removes one wrong answer"},
    {20, "arguments_required", "1: written arguments for the answers (semi-open test)"},
    {21, "single_choice", "1: a question with one right answer uses option buttons"},
    {30, "first_question", "2 or more: fixed rotation starting at this question"},
    {31, "compulsory_questions", "number of compulsory questions (at least 5, at most all)"},
    {32, "results_file_number", "number in the results file name"},
    {33, "minutes_per_question", "time limit per question in minutes (0: none)"},
    {34, "minutes_per_test", "time limit for the test in minutes (0: none; wins over 33)"},
    {35, "penalty_pace", "seconds per question the run must have lasted (with penalty_hold)"},
    {36, "results_file", "0: none, 1 or 2: .CSV, 3 or 4: .TXT (fixed disk only)"},
    {38, "repeat_cooldown", "0: none, 1: 40 minutes, 2: 90 minutes between two runs"},
    {40, "answer_numbering", "0..10: style of the labels in front of the answers"},
    {41, "hint_penalty", "percent of the weight lost when the hint was used"},
}};

}  // namespace

std::span<const SettingName> SettingNames() { return kNames; }

std::optional<int> SettingByName(std::string_view name) {
    for (const SettingName& s : kNames)
        if (s.name == name) return s.number;
    return std::nullopt;
}

const SettingName* NameOfSetting(int number) {
    for (const SettingName& s : kNames)
        if (s.number == number) return &s;
    return nullptr;
}

}  // namespace kv::configtool
