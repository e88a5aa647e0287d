#include "report/charts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace kv::report {
namespace {

const QColor kInk(0x22, 0x22, 0x22);
const QColor kPointColour(0x1f, 0x5f, 0xa8);
const QColor kFlaggedColour(0xc0, 0x39, 0x2b);
const QColor kGuideColour(0x88, 0x88, 0x88);

QFont ChartFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QChart* NewChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(ChartFont(15, true));
    chart->setTitleBrush(kInk);
    chart->setAnimationOptions(QChart::NoAnimation);
    // A shadow is drawn as a picture, which the page would have to load.
    chart->setDropShadowEnabled(false);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setMargins(QMargins(6, 4, 6, 4));
    // Axis numbers with a decimal comma, as everywhere in the page.
    chart->setLocale(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    chart->setLocalizeNumbers(true);
    chart->legend()->setFont(ChartFont(12));
    chart->legend()->setLabelColor(kInk);
    return chart;
}

void StyleAxis(QAbstractAxis* axis, const QString& title) {
    axis->setTitleText(title);
    axis->setTitleFont(ChartFont(12));
    axis->setLabelsFont(ChartFont(11));
    axis->setTitleBrush(kInk);
    axis->setLabelsColor(kInk);
}

// A count axis with whole numbers only, in steps of 1, 2 or 5 times a power
// of ten, so that there are ten steps at most.
void CountRange(QValueAxis* axis, int most) {
    most = std::max(most, 1);
    int step = 1;
    for (int scale = 1; (most + step - 1) / step > 10; scale *= 10) {
        for (int factor : {1, 2, 5}) {
            step = factor * scale;
            if ((most + step - 1) / step <= 10) break;
        }
    }
    const int top = (most + step - 1) / step * step;
    axis->setRange(0, top);
    axis->setTickCount(top / step + 1);
    axis->setLabelFormat(QStringLiteral("%.0f"));
}

// The chart goes into a scene of its own and is painted through the SVG
// generator: the page gets vector drawing and text it can scale and print.
// `decorate` adds what Qt Charts cannot draw itself, once the chart is laid
// out and its values have places on the scene.
QString RenderSvg(QChart* chart, const QString& description,
                  const std::function<void(QChart*, QGraphicsScene&)>& decorate = {}) {
    QGraphicsScene scene;
    scene.addItem(chart);  // the scene owns the chart from here on
    const QRectF area(QPointF(0, 0), QSizeF(kChartSize));
    scene.setSceneRect(area);
    chart->setGeometry(area);
    chart->layout()->activate();
    if (decorate) decorate(chart, scene);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(kChartSize);
    generator.setViewBox(QRect(QPoint(0, 0), kChartSize));
    generator.setResolution(96);
    generator.setTitle(chart->title());
    generator.setDescription(description);
    {
        QPainter painter(&generator);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, area, area);
    }
    QString svg = QString::fromUtf8(buffer.data());
    // The page holds the drawing itself: the XML prolog has no place in HTML.
    const qsizetype start = svg.indexOf(QLatin1String("<svg"));
    if (start > 0) svg.remove(0, start);
    // The generator opens a group for every change of pen or brush, drawn
    // or not; the empty ones would make up three quarters of the page.
    static const QRegularExpression emptyGroup(QStringLiteral("<g\\b[^>]*>\\s*</g>\\s*"));
    for (qsizetype before = -1; before != svg.size();) {
        before = svg.size();
        svg.remove(emptyGroup);
    }
    return svg;
}

QString BandName(int band) {
    const int low = band * 10;
    const int high = band == 9 ? 100 : low + 9;
    return QStringLiteral("%1–%2").arg(low).arg(high);
}

}  // namespace

std::optional<double> GradeNumber(const QString& grade) {
    static const QRegularExpression number(QStringLiteral("(\\d+)(?:[.,](\\d+))?"));
    std::optional<double> found;
    for (auto it = number.globalMatch(grade); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double value = (m.captured(1) + QLatin1Char('.') + (m.captured(2).isEmpty() ? QStringLiteral("0")
                                                                                           : m.captured(2)))
                                 .toDouble();
        if (value >= 2 && value <= 6) found = value;
    }
    return found;
}

QColor GradeColour(const QString& grade, double meanPercent) {
    const std::optional<double> number = GradeNumber(grade);
    const double standing =
        number ? (*number - 2) / 4 : std::clamp(std::isfinite(meanPercent) ? meanPercent : 0.0, 0.0, 100.0) / 100;
    return QColor::fromHsv(static_cast<int>(std::lround(120 * standing)), 170, 200);
}

std::vector<int> QuestionsWithoutDiscrimination(const TestReport& test) {
    std::vector<int> numbers;
    for (const QuestionStats& q : test.questions)
        if (!q.discrimination) numbers.push_back(q.number);
    return numbers;
}

ChartSvg PercentDistributionChart(const TestReport& test) {
    // The grades in the order the report knows them, then any a file carries
    // that the report did not list, so that every student is counted.
    std::vector<QString> grades = test.grades;
    for (const StudentRow& s : test.students)
        if (std::find(grades.begin(), grades.end(), s.grade) == grades.end()) grades.push_back(s.grade);

    std::vector<std::array<int, 10>> counts(grades.size());
    for (auto& row : counts) row.fill(0);
    std::vector<double> percents(grades.size(), 0.0);  // summed, for a grade's mean
    std::array<int, 10> totals{};
    for (const StudentRow& s : test.students) {
        const int band = std::clamp(s.percent, 0, 100) / 10 - (s.percent >= 100 ? 1 : 0);
        const auto g =
            static_cast<std::size_t>(std::find(grades.begin(), grades.end(), s.grade) - grades.begin());
        ++counts[g][static_cast<std::size_t>(band)];
        ++totals[static_cast<std::size_t>(band)];
        percents[g] += s.percent;
    }

    QChart* chart = NewChart(QStringLiteral("Разпределение на учениците по процент"));
    auto* series = new QStackedBarSeries;
    series->setBarWidth(0.9);
    for (std::size_t g = 0; g < grades.size(); ++g) {
        // Qt Charts takes a legend's label as rich text: the grade from a
        // file is escaped so that it shows as it is written.
        const QString label =
            grades[g].isEmpty() ? QStringLiteral("(без оценка)") : grades[g].toHtmlEscaped();
        auto* set = new QBarSet(label);
        for (int n : counts[g]) set->append(n);
        int students = 0;
        for (const int n : counts[g]) students += n;
        set->setColor(GradeColour(grades[g], students > 0 ? percents[g] / students : 0.0));
        set->setBorderColor(Qt::white);
        series->append(set);
    }
    chart->addSeries(series);

    auto* bands = new QBarCategoryAxis;
    for (int band = 0; band < 10; ++band) bands->append(BandName(band));
    StyleAxis(bands, QStringLiteral("Процент успеваемост"));
    chart->addAxis(bands, Qt::AlignBottom);
    series->attachAxis(bands);

    auto* students = new QValueAxis;
    CountRange(students, *std::max_element(totals.begin(), totals.end()));
    StyleAxis(students, QStringLiteral("Брой ученици"));
    chart->addAxis(students, Qt::AlignLeft);
    series->attachAxis(students);

    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setVisible(!grades.empty());
    return {RenderSvg(chart, QStringLiteral("Брой ученици във всеки интервал от десет процента, по оценка")),
            {}};
}

ChartSvg ItemAnalysisChart(const TestReport& test) {
    QChart* chart = NewChart(QStringLiteral("Лекота и дискриминация на въпросите"));

    auto* facility = new QValueAxis;
    facility->setRange(0, 1);
    facility->setTickCount(11);
    facility->setLabelFormat(QStringLiteral("%.1f"));
    StyleAxis(facility, QStringLiteral("Лекота (дял на верните отговори)"));
    chart->addAxis(facility, Qt::AlignBottom);

    auto* discrimination = new QValueAxis;
    discrimination->setRange(-1, 1);
    discrimination->setTickCount(11);
    discrimination->setLabelFormat(QStringLiteral("%.1f"));
    StyleAxis(discrimination, QStringLiteral("Дискриминация"));
    chart->addAxis(discrimination, Qt::AlignLeft);

    const auto addGuide = [&](QPointF from, QPointF to, const QString& name) {
        auto* line = new QLineSeries;
        line->setName(name);
        line->append(from);
        line->append(to);
        QPen pen(kGuideColour, 1.5, Qt::DashLine);
        line->setPen(pen);
        chart->addSeries(line);
        line->attachAxis(facility);
        line->attachAxis(discrimination);
        return line;
    };
    const QString guideName = QStringLiteral("Граници за преглед: лекота 0,2 и 0,9; дискриминация 0,2");
    QList<QAbstractSeries*> unlisted;
    addGuide({kTooHardBelow, -1}, {kTooHardBelow, 1}, guideName);
    unlisted << addGuide({kTooEasyAbove, -1}, {kTooEasyAbove, 1}, guideName);
    unlisted << addGuide({0, kWeakDiscriminationBelow}, {1, kWeakDiscriminationBelow}, guideName);

    // One series per question: Qt Charts labels a series' points with one
    // format, and here each point's label is its own question's number.
    bool anyFlagged = false;
    bool anyPlain = false;
    for (const QuestionStats& q : test.questions) {
        if (!q.discrimination) continue;
        const bool flagged = !q.flags.isEmpty();
        auto* point = new QScatterSeries;
        point->setName(flagged ? QStringLiteral("Въпрос с бележка") : QStringLiteral("Въпрос"));
        point->append(std::clamp(q.facility, 0.0, 1.0), std::clamp(*q.discrimination, -1.0, 1.0));
        point->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        point->setMarkerSize(10);
        point->setColor(flagged ? kFlaggedColour : kPointColour);
        point->setBorderColor(Qt::white);
        point->setPointLabelsVisible(false);  // placed below, clear of each other
        chart->addSeries(point);
        point->attachAxis(facility);
        point->attachAxis(discrimination);
        // The legend names each kind of point once.
        if ((flagged && anyFlagged) || (!flagged && anyPlain)) unlisted << point;
        (flagged ? anyFlagged : anyPlain) = true;
    }
    for (QAbstractSeries* series : unlisted)
        for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignBottom);

    ChartSvg out;
    // Each point's number is put where it covers no other number and no
    // point: beside it when there is room, further out with a thin line to
    // it when not. Numbers that find no free place anywhere near are named
    // under the chart instead.
    QStringList crowded;
    const auto placeLabels = [&test, &crowded](QChart* c, QGraphicsScene& scene) {
        const QList<QAbstractSeries*> all = c->series();
        QAbstractSeries* anchor = all.isEmpty() ? nullptr : all.front();
        struct Spot {
            int number;
            QPointF at;
        };
        std::vector<Spot> spots;
        for (const QuestionStats& q : test.questions)
            if (q.discrimination)
                spots.push_back({q.number, c->mapToPosition(QPointF(std::clamp(q.facility, 0.0, 1.0),
                                                                    std::clamp(*q.discrimination, -1.0, 1.0)),
                                                            anchor)});
        const double marker = 6;  // the point's radius and its white rim
        std::vector<QRectF> taken;
        for (const Spot& s : spots)
            taken.emplace_back(s.at - QPointF(marker, marker), QSizeF(2 * marker, 2 * marker));
        const QRectF room = c->plotArea().adjusted(-4, -4, 4, 4);
        const QFont font = ChartFont(11, true);
        for (const Spot& s : spots) {
            auto* text = new QGraphicsSimpleTextItem(QString::number(s.number));
            text->setFont(font);
            text->setBrush(kInk);
            const QSizeF size = text->boundingRect().size();
            std::optional<QRectF> place;
            double distance = 0;
            // Right, left, above, below and the corners, ever further out.
            static const std::array<QPointF, 8> directions = {QPointF(1, 0),  QPointF(-1, 0), QPointF(0, -1),
                                                              QPointF(0, 1),  QPointF(1, -1), QPointF(-1, -1),
                                                              QPointF(1, 1),  QPointF(-1, 1)};
            for (const double reach : {1.0, 8.0, 16.0, 26.0, 38.0}) {
                for (const QPointF& d : directions) {
                    // The label's side or corner nearest the point sits
                    // `reach` beyond the marker.
                    const QPointF centre = s.at + QPointF(d.x() * (marker + reach + size.width() / 2),
                                                          d.y() * (marker + reach + size.height() / 2));
                    const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
                    if (!room.contains(box)) continue;
                    if (std::any_of(taken.begin(), taken.end(), [&box](const QRectF& t) { return t.intersects(box); }))
                        continue;
                    place = box;
                    distance = reach;
                    break;
                }
                if (place) break;
            }
            if (!place) {
                crowded << QString::number(s.number);
                delete text;
                continue;
            }
            taken.push_back(*place);
            if (distance > 1) {
                // A leader from the marker's rim to the label's nearest edge.
                const QPointF to(std::clamp(s.at.x(), place->left(), place->right()),
                                 std::clamp(s.at.y(), place->top(), place->bottom()));
                const QLineF line(s.at, to);
                const QLineF leader(line.pointAt(marker / std::max(line.length(), marker)), to);
                auto* item = scene.addLine(leader, QPen(kGuideColour, 0.8));
                item->setZValue(10);
            }
            text->setPos(place->topLeft());
            text->setZValue(11);
            scene.addItem(text);
        }
    };
    const std::vector<int> missing = QuestionsWithoutDiscrimination(test);
    if (!missing.empty()) {
        QStringList numbers;
        for (int n : missing) numbers << QString::number(n);
        out.note = QStringLiteral("Без определена дискриминация (не са на графиката): %1 %2.")
                       .arg(missing.size() == 1 ? QStringLiteral("въпрос") : QStringLiteral("въпроси"),
                            numbers.join(QStringLiteral(", ")));
    }
    out.svg =
        RenderSvg(chart,
                  QStringLiteral("Всеки въпрос е точка с номера си: вдясно по-лесните, горе тези, "
                                 "които по-добре разграничават силните ученици от слабите"),
                  placeLabels);
    if (!crowded.isEmpty()) {
        const QString more = QStringLiteral("Номерата на въпроси %1 не се събират до точките си.")
                                 .arg(crowded.join(QStringLiteral(", ")));
        out.note = out.note.isEmpty() ? more : out.note + QLatin1Char(' ') + more;
    }
    return out;
}

ChartSvg SecondsChart(const TestReport& test) {
    QChart* chart = NewChart(QStringLiteral("Секунди за въпрос"));
    auto* series = new QBoxPlotSeries;
    series->setBoxWidth(0.6);
    series->setBrush(QColor(0x9e, 0xc5, 0xe8));
    series->setPen(QPen(kPointColour, 1.2));
    int most = 0;
    for (const QuestionStats& q : test.questions) {
        series->append(new QBoxSet(q.secondsMin, q.secondsQ1, q.secondsMedian, q.secondsQ3, q.secondsMax,
                                   QString::number(q.number)));
        most = std::max(most, q.secondsMax);
    }
    chart->addSeries(series);

    // Each box stands at its index. Up to a score of questions each gets its
    // number; past that every fifth does, as Qt Charts would otherwise cut
    // the numbers short to the boxes' width.
    auto* questions = new QCategoryAxis;
    const int count = static_cast<int>(test.questions.size());
    questions->setRange(-0.5, std::max(count, 1) - 0.5);
    questions->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    questions->setGridLineVisible(false);
    const int every = count > 20 ? 5 : 1;
    for (int i = 0; i < count; ++i) {
        const int number = test.questions[static_cast<std::size_t>(i)].number;
        if (every == 1 || i == 0 || number % every == 0) questions->append(QString::number(number), i);
    }
    StyleAxis(questions, QStringLiteral("Въпрос"));
    chart->addAxis(questions, Qt::AlignBottom);
    series->attachAxis(questions);

    auto* seconds = new QValueAxis;
    CountRange(seconds, most + 1);  // the longest whisker below the top edge
    StyleAxis(seconds, QStringLiteral("Секунди"));
    chart->addAxis(seconds, Qt::AlignLeft);
    series->attachAxis(seconds);
    chart->legend()->setVisible(false);
    return {
        RenderSvg(chart, QStringLiteral("За всеки въпрос: най-малко, първи квартил, медиана, трети квартил и "
                                        "най-много секунди")),
        {}};
}

}  // namespace kv::report
