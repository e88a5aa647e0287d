#pragma once
// A class worked out by hand, for the figures' tests and the tables' tests:
// results records made the way the reader hands them over, and the six
// students whose every figure is computed below.

#include "report/class_report.h"

#include <string>
#include <utility>
#include <vector>

namespace kv::report::testing::hand {

using results::QuestionRecord;
using results::ResultsRecord;

inline QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// One student's file, the way the reader hands it over. Validity follows the
// file's own rule: no answer 0, the key exactly 1, anything else -1.
struct Student {
    const char* file;
    const char* klas;
    const char* number;
    const char* name;
    std::vector<const char*> given;
    std::vector<int> seconds = {};
    std::vector<const char*> help = {};
    int percent = 0;
    const char* grade = "";
    bool recovered = false;
};

struct Version {
    std::vector<const char*> keys;
    std::vector<double> weights;
};

inline ResultsRecord MakeRecord(const char* test, const Version& v, const Student& s) {
    ResultsRecord r;
    r.testIdentifier = S(test);
    r.klas = S(s.klas);
    r.number = S(s.number);
    r.name = S(s.name);
    r.percent = s.percent;
    r.grade = S(s.grade);
    r.recovered = s.recovered;
    r.answerCount = static_cast<int>(std::string(v.keys.front()).size());
    for (std::size_t i = 0; i < v.keys.size(); ++i) {
        QuestionRecord q;
        q.number = static_cast<int>(i) + 1;
        q.given = S(s.given.at(i));
        q.key = S(v.keys[i]);
        q.weight = v.weights[i];
        q.validity = !q.given.contains(QLatin1Char('1')) ? 0 : (q.given == q.key ? 1 : -1);
        q.seconds = i < s.seconds.size() ? s.seconds[i] : 10;
        q.helpFlags = S(i < s.help.size() ? s.help[i] : "00000");
        r.questions.push_back(q);
    }
    return r;
}

inline std::vector<std::pair<QString, ResultsRecord>> MakeFiles(const char* test, const Version& v,
                                                         const std::vector<Student>& students) {
    std::vector<std::pair<QString, ResultsRecord>> files;
    for (const Student& s : students) files.emplace_back(S(s.file), MakeRecord(test, v, s));
    return files;
}


// Six students, five questions of four answers. The table, by student
// (points in brackets; R = right, W = wrong, - = no answer):
//
//        q1 1000 w1  q2 0100 w1  q3 0011 w2  q4 0010 w1  q5 0001 w2   T
//   A    1000 R      1000 W      0011 R      0010 R      0001 R       6
//   B    1000 R      1000 W      0011 R      0010 R      0100 W       4
//   C    1000 R      0100 R      0010 W      0010 R      1000 W       3
//   D    1000 R      0100 R      0001 W      0000 -      0000 -       2
//   E    1000 R      0010 W      0011 R      0100 W      0010 W       3
//   F    1000 R      0001 W      0000 -      1000 W      0100 W       1
//
// Totals T = 6 4 3 2 3 1: sum 19, mean 19/6 = 3.1667, median (3+3)/2 = 3,
// squared deviations sum 89/6, variance 89/30 = 2.9667, sd 1.7224.
// Thirds: two students each (a third of six); upper A (6), B (4); lower
// D (2), F (1); C and E tie at 3 in the middle.
//
// Rest of the test R = T - weight * x for each question, x = 1 when right:
//   q1 x 1 1 1 1 1 1  -> no spread: sd 0, no discrimination or efficiency
//   q2 x 0 0 1 1 0 0  R 6 4 2 1 3 1
//   q3 x 1 1 0 0 1 0  R 4 2 3 2 1 1
//   q4 x 1 1 1 0 0 0  R 5 3 2 2 3 1
//   q5 x 1 0 0 0 0 0  R 4 4 3 2 3 1
// Question 2 spelled out: mean x 1/3, mean R 17/6. As the deviations of R
// add up to 0, the sum of products of the deviations is the sum of R - 17/6
// over the right answers: (2 - 17/6) + (1 - 17/6) = -8/3, cov = -8/15;
// var x = 2*4/(6*5) = 4/15 (sd 0.5164); R's squared deviations add up to
// 113/6, var R = 113/30; r = (-8/15) / sqrt(4/15 * 113/30) = -0.532152.
// Most the spreads allow: x sorted 0 0 0 0 1 1 against R sorted 1 1 2 3 4 6
// puts the ones against 4 and 6: ((4 - 17/6) + (6 - 17/6))/5 = 13/15, so the
// efficiency is -8/13 = -0.615385.
//   q3: cov 1/10, var x 3/10, var R 41/30: r = 0.156174; cov max 1/2, eff 0.2
//   q4: cov 2/5, var R 28/15: r = 0.534522; cov max 3/5, eff 2/3
//   q5: cov 7/30, var x 1/6, var R 41/30: r = 0.488901; cov max 7/30, eff 1
// Item variances of the weighted scores w^2 var x: 0 + 4/15 + 4*3/10 + 3/10
// + 4*1/6 = 73/30; alpha = 5/4 * (1 - (73/30)/(89/30)) = 5/4 * 16/89 = 20/89
// = 0.224719; sem = sd * sqrt(1 - 20/89) = sqrt(89/30 * 69/89) = sqrt(2.3)
// = 1.516575.
// Percent and grade are the files' own (C and D were charged for the hint
// on q2): 85 57 35 21 42 14, mean 254/6 = 42.3333.
inline const Version kSix{{"1000", "0100", "0011", "0010", "0001"}, {1, 1, 2, 1, 2}};

inline std::vector<Student> SixStudents() {
    // clang-format off
    return {
        {"BUL01.CSV", "10б", "2", "Ана Антонова", {"1000", "1000", "0011", "0010", "0001"},
         {20, 30, 50, 10, 40}, {"00000", "11000", "00000", "00000", "00000"}, 85, "Отличен (6.00)"},
        {"BUL02.CSV", "9а", "12", "Борис Бонев", {"1000", "1000", "0011", "0010", "0100"},
         {20, 12, 50, 10, 40}, {"00000", "12000", "00000", "00000", "00000"}, 57, "Добър (4.00)", true},
        {"BUL03.CSV", "9а", "3", "Цвета Цанева", {"1000", "0100", "0010", "0010", "1000"},
         {20, 45, 50, 10, 40}, {"00000", "21000", "00000", "00000", "00000"}, 35, "Среден (3.00)"},
        {"BUL04.CSV", "10б", "10", "Борис Димов", {"1000", "0100", "0001", "0000", "0000"},
         {20, 20, 50, 10, 40}, {"00000", "20002", "00000", "00000", "00000"}, 21, "Слаб (2.00)"},
        {"BUL05.CSV", "10б", "10", "Ана Евтимова", {"1000", "0010", "0011", "0100", "0010"},
         {20, 8, 50, 10, 40}, {"00000", "10020", "00000", "00000", "00000"}, 42, "Среден (3.00)"},
        {"BUL06.CSV", "10б", "11", "Филип Филипов", {"1000", "0001", "0000", "1000", "0100"},
         {20, 60, 50, 10, 40}, {"00000", "00000", "00000", "00000", "00000"}, 14, "Слаб (2.00)"},
    };
    // clang-format on
}

}  // namespace kv::report::testing::hand
