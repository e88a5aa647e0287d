#pragma once
// The report's three charts of one test, drawn by Qt Charts and kept as SVG
// text to put straight into the page: the spread of the students' percents
// with the grade bands, each question's facility against its
// discrimination, and the seconds spent on each question. Drawing needs a
// QApplication (offscreen is enough).

#include <QColor>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "report/class_report.h"

namespace kv::report {

// The size every chart is drawn at, in CSS pixels: the width of an A4 page
// between 15 mm margins, and half of it high, so two charts fit one page.
inline constexpr QSize kChartSize{680, 340};

struct ChartSvg {
    QString svg;   // an <svg> element, without the XML prolog
    QString note;  // in Bulgarian, what the chart leaves out; empty when nothing
};

// The number a Bulgarian grade carries, from 2 to 6: 3 of "Среден (3.00)",
// 5.5 of "5,50"; none for a label without one.
[[nodiscard]] std::optional<double> GradeNumber(const QString& grade);

// A grade's colour, from red for Слаб (2) to green for Отличен (6), the
// same in every report whatever other grades its class got: by the number
// the grade carries, or for a label without one by the mean percent of its
// students (0 red, 100 green).
[[nodiscard]] QColor GradeColour(const QString& grade, double meanPercent);

// Students per ten percent (90..100 is one band), stacked by the grade the
// files carry, the grades in the legend from the lowest to the highest.
[[nodiscard]] ChartSvg PercentDistributionChart(const TestReport& test);

// One point per question with a discrimination, labelled with its number;
// dashed lines mark where a question is too hard (0.2), too easy (0.9) or
// tells the strong students too little from the weak (0.2).
[[nodiscard]] ChartSvg ItemAnalysisChart(const TestReport& test);

// A box per question from the least, the quartiles, the median and the most
// seconds the students spent on it.
[[nodiscard]] ChartSvg SecondsChart(const TestReport& test);

// The questions whose discrimination is undefined (no spread of the score or
// of the rest of the test), in question order.
[[nodiscard]] std::vector<int> QuestionsWithoutDiscrimination(const TestReport& test);

}  // namespace kv::report
