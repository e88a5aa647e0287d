#pragma once
// A class report made by hand for the writers' tests: two tests, students
// whose names, classes and grades try to become markup, formulas or file
// paths, a question without a discrimination, a class of one, and files
// left out. The numbers are chosen, not computed: the writers are tested on
// what they are given.

#include <QDateTime>

#include "report/class_report.h"

namespace kv::report::testing {

inline AnswerChoice Choice(int answer, bool inKey, int chosen, int upper, int lower) {
    return {answer, inKey, chosen, upper, lower};
}

inline StudentRow Student(const QString& file, const QString& klas, const QString& number,
                          const QString& name, double points, int percent, const QString& grade, int answered,
                          int right, int seconds) {
    StudentRow s;
    s.file = file;
    s.klas = klas;
    s.number = number;
    s.name = name;
    s.started = QDateTime(QDate(2026, 3, 18), QTime(9, 5, 41));
    s.points = points;
    s.maxPoints = 3;
    s.percent = percent;
    s.grade = grade;
    s.answered = answered;
    s.right = right;
    s.seconds = seconds;
    return s;
}

// The names that the page, the workbook and the CSV must keep as text.
inline const QString kScriptName = QStringLiteral("<script>alert(1)</script>");
inline const QString kAttributeName = QStringLiteral("\"><img src=x onerror=alert(2)>");
inline const QString kFormulaName = QStringLiteral("=HYPERLINK(\"http://example.invalid\",\"x\")");
inline const QString kCommaName = QStringLiteral("Иван, Петров \"Ванката\"");
inline const QString kHostileGrade = QStringLiteral("<b>Добър</b> (4.00)");
// Text a spreadsheet would read as a number, a date or a share.
inline const QString kNumberName = QStringLiteral("1e5");
inline const QString kShareName = QStringLiteral("50%");
inline const QString kNumberClass = QStringLiteral("10.1");
inline const QString kDateClass = QStringLiteral("10/1");
inline const QString kNumberGrade = QStringLiteral("5.50");
inline const QString kCommaGrade = QStringLiteral("2,00");

inline ClassReport HostileClassReport() {
    ClassReport report;
    report.folder = QStringLiteral("/home/учител/резултати/10а & 10б");
    report.filesRead = 7;

    TestReport bul;
    bul.testIdentifier = QStringLiteral("BUL");
    bul.answerCount = 4;
    bul.grades = {QStringLiteral("Слаб (2.00)"), QStringLiteral("Добър (4.00)"),
                  QStringLiteral("Много добър (5.00)"), QStringLiteral("Отличен (6.00)")};
    StudentRow s1 = Student(QStringLiteral("BUL01.CSV"), QStringLiteral("10а"), QStringLiteral("1"),
                            kScriptName, 2, 67, QStringLiteral("Много добър (5.00)"), 3, 2, 95);
    s1.recovered = true;
    StudentRow s2 = Student(QStringLiteral("BUL02 & co.CSV"), QStringLiteral("10а"), QStringLiteral("2"),
                            kAttributeName, 0, 5, QStringLiteral("Слаб (2.00)"), 2, 0, 41);
    StudentRow s3 = Student(QStringLiteral("BUL03.CSV"), QStringLiteral("@10б"), QStringLiteral("+3"),
                            kFormulaName, 3, 100, QStringLiteral("Отличен (6.00)"), 3, 3, 130);
    s3.repeated = true;
    StudentRow s4 = Student(QStringLiteral("BUL04.TXT"), QStringLiteral("10б"), QStringLiteral("-4"),
                            kCommaName, 1, 33, QStringLiteral("Добър (4.00)"), 2, 1, 62);
    s4.repeated = true;
    bul.students = {s1, s2, s3, s4};

    QuestionStats q1;
    q1.number = 1;
    q1.weight = 1;
    q1.key = QStringLiteral("0100");
    q1.students = 4;
    q1.right = 3;
    q1.facility = 0.75;
    q1.sd = 0.4330;
    q1.discrimination = 0.5222;
    q1.efficiency = 0.1 + 0.2;  // 0.30000000000000004: 17 digits to be read back whole
    q1.hintShare = 0.25;
    q1.answers = {Choice(1, false, 1, 0, 1), Choice(2, true, 3, 1, 0), Choice(3, false, 0, 0, 0),
                  Choice(4, false, 0, 0, 0)};
    q1.secondsMedian = 30.5;
    q1.secondsQ1 = 20;
    q1.secondsQ3 = 41.25;
    q1.secondsMin = 12;
    q1.secondsMax = 55;

    QuestionStats q2;
    q2.number = 2;
    q2.weight = 1;
    q2.key = QStringLiteral("0010");
    q2.students = 4;
    q2.right = 1;
    q2.unanswered = 2;
    q2.facility = 0.25;
    q2.sd = 0.4330;
    q2.discrimination = std::nullopt;
    q2.efficiency = std::nullopt;
    q2.helpShare = 0.5;
    q2.answers = {Choice(1, false, 1, 0, 1), Choice(2, false, 0, 0, 0), Choice(3, true, 1, 1, 0),
                  Choice(4, false, 0, 0, 0)};
    q2.secondsMedian = 15;
    q2.secondsQ1 = 10;
    q2.secondsQ3 = 22.5;
    q2.secondsMin = 4;
    q2.secondsMax = 40;
    q2.flags = {QStringLiteral("дискриминацията не е определена")};

    QuestionStats q3;
    q3.number = 3;
    q3.weight = 1;
    q3.key = QStringLiteral("1001");
    q3.students = 4;
    q3.right = 2;
    q3.facility = 0.5;
    q3.sd = 0.5;
    q3.discrimination = -0.3015;
    q3.efficiency = -0.3015;
    q3.explanationShare = 0.75;
    q3.answers = {Choice(1, true, 3, 1, 0), Choice(2, false, 1, 0, 1), Choice(3, false, 0, 0, 0),
                  Choice(4, true, 2, 0, 1)};
    q3.secondsMedian = 25;
    q3.secondsQ1 = 18.75;
    q3.secondsQ3 = 50;
    q3.secondsMin = 9;
    q3.secondsMax = 70;
    q3.flags = {QStringLiteral("отрицателна дискриминация"), QStringLiteral("<i>силните</i> грешат")};
    bul.questions = {q1, q2, q3};

    bul.test.students = 4;
    bul.test.questions = 3;
    bul.test.maxPoints = 3;
    bul.test.mean = 1.5;
    bul.test.median = 1.5;
    bul.test.sd = 1.118;
    bul.test.alpha = 0.4286;
    bul.test.sem = 0.8465;
    bul.test.meanPercent = 51.25;
    bul.test.thirdSize = 2;
    bul.test.thirds = TestStats::Thirds::Split;

    // A class of one: nothing varies, so neither a spread nor a
    // discrimination is defined. Its identifier carries a slash, and it is
    // long: with its twin below it agrees in more than a sheet name holds.
    TestReport chem;
    chem.testIdentifier = QStringLiteral("ХИМИЯ/КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-А");
    chem.answerCount = 3;
    chem.grades = {kHostileGrade};
    chem.students = {Student(QStringLiteral("ХИМ05.CSV"), QStringLiteral("9в"), QStringLiteral("5"),
                             QStringLiteral("Мария Иванова"), 1, 50, kHostileGrade, 2, 1, 33)};
    chem.students[0].maxPoints = 2;
    for (int n = 1; n <= 2; ++n) {
        QuestionStats q;
        q.number = n;
        q.weight = 1;
        q.key = n == 1 ? QStringLiteral("100") : QStringLiteral("011");
        q.students = 1;
        q.right = n == 1 ? 1 : 0;
        q.facility = n == 1 ? 1 : 0;
        q.answers = {Choice(1, n == 1, n == 1 ? 1 : 0, 0, 0), Choice(2, n == 2, n == 1 ? 0 : 1, 0, 0),
                     Choice(3, n == 2, 0, 0, 0)};
        q.secondsMedian = q.secondsQ1 = q.secondsQ3 = n * 10;
        q.secondsMin = q.secondsMax = n * 10;
        chem.questions.push_back(q);
    }
    chem.test.students = 1;
    chem.test.questions = 2;
    chem.test.maxPoints = 2;
    chem.test.mean = 1;
    chem.test.median = 1;
    chem.test.meanPercent = 50;

    // Its twin's students typed what a spreadsheet would take for numbers
    // and dates: the tables must keep them text.
    TestReport twin = chem;
    twin.testIdentifier = QStringLiteral("ХИМИЯ/КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-Б");
    twin.grades = {kNumberGrade, kCommaGrade};
    twin.students = {Student(QStringLiteral("ХИМ06.CSV"), kNumberClass, QStringLiteral("0010"), kNumberName, 1, 50,
                             kNumberGrade, 2, 1, 33),
                     Student(QStringLiteral("ХИМ07.CSV"), kDateClass, QStringLiteral("7"), kShareName, 1, 50,
                             kCommaGrade, 2, 1, 33)};
    for (StudentRow& s : twin.students) s.maxPoints = 2;

    report.tests = {bul, chem, twin};
    report.leftOut = {
        {QStringLiteral("<img src=x>.CSV"), QStringLiteral("Файлът е прекъснат: няма ред с резултата"),
         QStringLiteral("The file is cut: no line of the score"), false},
        {QStringLiteral("=cmd.TXT"), QStringLiteral("-не е файл с резултати, \"ред 1\""),
         QStringLiteral("-not a results file, \"line 1\""), false}};
    return report;
}

}  // namespace kv::report::testing
