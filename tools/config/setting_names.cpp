/*
 * Keeps one fixed table that ties setting numbers to the names used in the TOML form, with a short
 * explanation in English and Bulgarian. Lookups go both ways, from name to number and from number
 * to entry, by walking the table from the start; with 32 entries no index is needed. The table is
 * constant and lives as long as the program, so the spans, views and pointers handed out stay
 * valid and can be shared between threads without locks.
 */
#include "config/setting_names.h"

#include <array>

namespace kv::configtool {

namespace {

// Numbers are positions in the configuration's settings, not in this table: they skip 22 to 29, 37
// and 39, so compulsory_questions sits at index 23 but is setting 31. Names and numbers must each
// be unique, as a search stops at the first match. The size has to follow the list: with 33
// declared and 32 written, the last entry would have number 0 and an empty name. Renaming an entry
// changes the word accepted in TOML files.
constexpr std::array<SettingName, 32> kNames = {{
    {0, "shuffle_questions", "not 0: questions in a random order", "не 0: въпросите в случаен ред"},
    {1, "shuffle_answers", "not 0: answers in a random order (one order for the whole run)", "не 0: отговорите в случаен ред (един ред за целия тест)"},
    {2, "go_back", "1: the back button works", "1: бутонът за връщане назад работи"},
    {3, "evaluation", "1: the button \"Оцени\" shows percentage and grade during the run", "1: бутонът \"Оцени\" показва процент и оценка по време на теста"},
    {4, "mark_answers", "1: the explanation marks right answers bold, wrong choices underlined", "1: обяснението отбелязва верните отговори с удебеляване, грешния избор с подчертаване"},
    {5, "teaching_mode", "1: explanations offered (button \"Обясни\")", "1: предлагат се обяснения (бутон \"Обясни\")"},
    {6, "skipping", "1: a question may be left unanswered", "1: въпрос може да остане без отговор"},
    {7, "penalty_hold", "1: every fifth question waits until the pace (penalty_pace) is kept", "1: всеки пети въпрос чака, докато темпото (penalty_pace) бъде спазено"},
    {8, "end_at_compulsory", "1: with go_back = 0, the run ends after the compulsory questions", "1: при go_back = 0 тестът свършва след задължителните въпроси"},
    {9, "clock", "1: the clock is shown", "1: часовникът се вижда"},
    {10, "help_menu", "1: per-question help in the Help menu", "1: помощ към всеки въпрос в менюто \"Помощ\""},
    {11, "help_button", "1: the start button becomes \"Помощ\"; the question's weight in its tool tip", "1: бутонът за начало става \"Помощ\"; тежестта на въпроса е в подсказката му"},
    {12, "copying_allowed", "1: text may be copied out of the window", "1: текстът може да се копира от прозореца"},
    {13, "time_bar", "1: the time bar is shown (with a time limit)", "1: лентата на времето се вижда (при ограничено време)"},
    {14, "count_down", "not 0: the clock counts down the remaining seconds", "не 0: часовникът отброява оставащите секунди"},
    {15, "answer_bars", "1: bars of remaining, right and wrong answers", "1: ленти на оставащите, верните и грешните отговори"},
    {16, "colour_menu", "1: the menu \"Цвят/шрифт\" can be used", "1: менюто \"Цвят/шрифт\" може да се ползва"},
    {17, "reveal_effect", "1: explanation pictures are revealed tile by tile", "1: картините към обясненията се откриват квадрат по квадрат"},
    {18, "identification_required", "1: name, number and class must be filled in", "1: име, номер и клас трябва да се попълнят"},
    {19, "hint_button", "1: the hint button \"?\" removes one wrong answer", "1: бутонът \"?\" маха един грешен отговор"},
    {20, "arguments_required", "1: written arguments for the answers (semi-open test)", "1: писмени аргументи към отговорите (полуотворен тест)"},
    {21, "single_choice", "1: a question with one right answer uses option buttons", "1: въпрос с един верен отговор е с бутони за избор на един"},
    {30, "first_question", "2 or more: fixed rotation starting at this question", "2 или повече: постоянно завъртане от този въпрос нататък"},
    {31, "compulsory_questions", "number of compulsory questions (at least 5, at most all)", "брой задължителни въпроси (поне 5, най-много всички)"},
    {32, "results_file_number", "number in the results file name", "номер в името на файла с резултати"},
    {33, "minutes_per_question", "time limit per question in minutes (0: none)", "ограничение на времето за въпрос в минути (0: няма)"},
    {34, "minutes_per_test", "time limit for the test in minutes (0: none; wins over 33)", "ограничение на времето за теста в минути (0: няма; има предимство пред 33)"},
    {35, "penalty_pace", "seconds per question the run must have lasted (with penalty_hold)", "секунди на въпрос, които тестът трябва да е продължил (с penalty_hold)"},
    {36, "results_file", "0: none, 1 or 2: .CSV, 3 or 4: .TXT (fixed disk only)", "0: няма, 1 или 2: .CSV, 3 или 4: .TXT (само на постоянен диск)"},
    {38, "repeat_cooldown", "0: none, 1: 40 minutes, 2: 90 minutes between two runs", "0: няма, 1: 40 минути, 2: 90 минути между два теста"},
    {40, "answer_numbering", "0..10: style of the labels in front of the answers", "0..10: вид на означенията пред отговорите"},
    {41, "hint_penalty", "percent of the weight lost when the hint was used", "процент от тежестта, загубен при използване на подсказката"},
}};

}  // namespace

// The span covers the table in its written order, which is by rising number.
std::span<const SettingName> SettingNames() { return kNames; }

// The comparison is exact, capitals included: "clock" gives 9, "Clock" gives nothing. The result
// is an optional because 0 is a real setting, shuffle_questions, and couldn't double as "not
// found".
std::optional<int> SettingByName(std::string_view name) {
    for (const SettingName& s : kNames)
        if (s.name == name) return s.number;
    return std::nullopt;
}

// Returns a pointer into the table, which the caller must not free. It is null for a number
// without a name, such as 37, so callers test it before use; 38 gives the entry repeat_cooldown.
const SettingName* NameOfSetting(int number) {
    for (const SettingName& s : kNames)
        if (s.number == number) return &s;
    return nullptr;
}

}  // namespace kv::configtool
