// The class report's page, workbook and CSV files, written to real folders
// from a report made by hand: hostile text stays text, the page loads
// nothing, a failed write leaves nothing behind and names the file, and the
// CSV bytes are those of the program's results files.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/cp1251.h"
#include "report/charts.h"
#include "report/report_writers.h"
#include "hand_class.h"
#include "report_fixture.h"
#include "support/small_disk.h"

namespace kv::report {
namespace {

using testing::HostileClassReport;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class ReportPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const WriteStatus status = WriteHtml(HostileClassReport(), path());
        ASSERT_TRUE(status.ok) << status.error.toStdString();
        page_ = QString::fromUtf8(ReadAll(path()));
        ASSERT_FALSE(page_.isEmpty());
    }
    [[nodiscard]] QString path() const { return dir_.filePath(QStringLiteral("report.html")); }
    QTemporaryDir dir_;
    QString page_;
};

TEST_F(ReportPage, EveryTextFromAFileShowsAsText) {
    struct Row {
        const char* what;
        QString raw;
        QString shown;
    };
    const Row rows[] = {
        {"name with a script", testing::kScriptName, QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")},
        {"name leaving an attribute", testing::kAttributeName,
         QStringLiteral("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;")},
        {"name with a formula", testing::kFormulaName,
         QStringLiteral("=HYPERLINK(&quot;http://example.invalid&quot;,&quot;x&quot;)")},
        {"grade with markup", testing::kHostileGrade, QStringLiteral("&lt;b&gt;Добър&lt;/b&gt; (4.00)")},
        {"file left out", QStringLiteral("<img src=x>.CSV"), QStringLiteral("&lt;img src=x&gt;.CSV")},
        {"file name with an ampersand", QStringLiteral("BUL02 & co.CSV"),
         QStringLiteral("BUL02 &amp; co.CSV")},
        {"flag with markup", QStringLiteral("<i>силните</i>"), QStringLiteral("&lt;i&gt;силните&lt;/i&gt;")},
        {"folder", QStringLiteral("10а & 10б"), QStringLiteral("10а &amp; 10б")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(page_.contains(row.shown));
        EXPECT_FALSE(page_.contains(row.raw));
    }
    // Nothing a file carries has become an element: only the page's own tags.
    static const QRegularExpression tag(QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)"));
    const QStringList own = {
        QStringLiteral("html"),   QStringLiteral("head"),     QStringLiteral("meta"),
        QStringLiteral("title"),  QStringLiteral("style"),    QStringLiteral("body"),
        QStringLiteral("header"), QStringLiteral("h1"),       QStringLiteral("h2"),
        QStringLiteral("h3"),     QStringLiteral("p"),        QStringLiteral("nav"),
        QStringLiteral("a"),      QStringLiteral("section"),  QStringLiteral("table"),
        QStringLiteral("thead"),  QStringLiteral("tbody"),    QStringLiteral("tr"),
        QStringLiteral("th"),     QStringLiteral("td"),       QStringLiteral("span"),
        QStringLiteral("div"),    QStringLiteral("figure"),   QStringLiteral("figcaption"),
        QStringLiteral("svg"),    QStringLiteral("desc"),     QStringLiteral("defs"),
        QStringLiteral("g"),      QStringLiteral("text"),     QStringLiteral("rect"),
        QStringLiteral("path"),   QStringLiteral("polyline"), QStringLiteral("polygon"),
        QStringLiteral("circle"), QStringLiteral("ellipse"),  QStringLiteral("line")};
    for (auto it = tag.globalMatch(page_); it.hasNext();) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(own.contains(name)) << "unexpected element <" << name.toStdString() << ">";
    }
}

TEST_F(ReportPage, LoadsNothingAndForbidsAnyLoad) {
    EXPECT_TRUE(page_.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"bg\">")));
    EXPECT_TRUE(page_.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    static const QRegularExpression csp(QStringLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; [^\"]*\">"));
    EXPECT_TRUE(csp.match(page_).hasMatch());
    EXPECT_FALSE(page_.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(page_.contains(QStringLiteral("@import"), Qt::CaseInsensitive));
    // Every reference a tag of the page holds points inside the page itself.
    static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][^>]*>"));
    static const QRegularExpression reference(
        QStringLiteral("\\s(?:src|href|xlink:href|action|data|poster|srcset)\\s*=\\s*[\"']?([^\"'\\s>]*)"),
        QRegularExpression::CaseInsensitiveOption);
    int links = 0;
    for (auto tags = tag.globalMatch(page_); tags.hasNext();) {
        const QString element = tags.next().captured(0);
        for (auto it = reference.globalMatch(element); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            EXPECT_TRUE(m.captured(1).startsWith(QLatin1Char('#'))) << element.toStdString();
            ++links;
        }
    }
    EXPECT_EQ(links, 3);  // the contents: one link to each test
    static const QRegularExpression url(QStringLiteral("url\\(\\s*['\"]?([^)'\"]*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = url.globalMatch(page_); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_TRUE(m.captured(1).startsWith(QLatin1Char('#'))) << m.captured(0).toStdString();
    }
    // Three charts for each of the three tests, drawn, not pictures.
    EXPECT_EQ(page_.count(QStringLiteral("<svg ")), 9);
    EXPECT_FALSE(page_.contains(QStringLiteral("<image")));
}

TEST_F(ReportPage, UndefinedFiguresShowAsDashAndTheChartSaysWhatItLeavesOut) {
    const qsizetype chem =
        page_.indexOf(QStringLiteral("Тест ХИМИЯ/КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-А — 1 ученик"));
    ASSERT_GT(chem, 0);
    // The class of one has no spread, no alpha and no error of measurement.
    static const QRegularExpression undefinedSd(
        QStringLiteral("<td>Стандартно отклонение</td><td class=\"n\">—</td>"));
    EXPECT_TRUE(undefinedSd.match(page_, chem).hasMatch());
    EXPECT_TRUE(page_.contains(QStringLiteral("<td>Алфа на Кронбах</td><td class=\"n\">—</td>")));
    EXPECT_TRUE(
        page_.contains(QStringLiteral("Без определена дискриминация (не са на графиката): въпрос 2.")));
    EXPECT_EQ(page_.count(QStringLiteral("Без определена дискриминация (не са на графиката): въпроси 1, 2.")),
              2);
    // The thirds say their size; the class of one has none, and its
    // answers show no count of thirds (a 0 would read "none of the strong").
    EXPECT_EQ(page_.count(QStringLiteral("Във всяка третина има по 2 ученици.")), 1);
    EXPECT_EQ(page_.count(QStringLiteral("С един ученик третини няма.")), 2);
    EXPECT_EQ(page_.count(QStringLiteral("<span class=\"thirds\">")), 12);  // BUL's 3 questions of 4 answers
    EXPECT_FALSE(page_.mid(chem).contains(QStringLiteral("<span class=\"thirds\">")));
    // Decimal commas and a true minus sign.
    EXPECT_TRUE(page_.contains(QStringLiteral("<td class=\"n\">−0,30</td>")));
    EXPECT_TRUE(page_.contains(QStringLiteral("<td class=\"n\">0,75</td>")));
}

// A value beside a limit falls visibly on its side of it, and the notes on
// the whole test stand under its figures, with the meaning of a negative alpha.
TEST(ReportPageNotes, ValuesBesideALimitAndTheTestsNotes) {
    ClassReport report = HostileClassReport();
    TestReport& bul = report.tests[0];
    bul.questions[0].facility = 0.195;          // below 0.2, not "0,20"
    bul.questions[0].discrimination = 0.1996;   // below 0.2 too
    bul.questions[2].facility = 0.9004;         // above 0.9
    bul.questions[1].facility = 0.2;            // on the limit: two places will do
    bul.test.alpha = -0.5;
    bul.notes = {QStringLiteral("Алфата на Кронбах е отрицателна: <проверете> ключа.")};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.html"));
    ASSERT_TRUE(WriteHtml(report, path).ok);
    const QString page = QString::fromUtf8(ReadAll(path));
    for (const char* shown : {"<td class=\"n\">0,195</td>", "<td class=\"n\">0,1996</td>",
                              "<td class=\"n\">0,9004</td>", "<td class=\"n\">0,20</td>",
                              "<td class=\"n\">−0,50</td>"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_TRUE(page.contains(
        QStringLiteral("<p class=\"advice\">Алфата на Кронбах е отрицателна: &lt;проверете&gt; ключа.</p>")));
    EXPECT_TRUE(page.contains(QStringLiteral("отрицателна е, когато въпросите си противоречат")));
    // The note on how to read the notes is short and stands under the
    // questions' table, on its page, once for each test.
    const qsizetype method = page.indexOf(QStringLiteral("<p class=\"small method\">"));
    ASSERT_GT(method, page.indexOf(QStringLiteral("<table class=\"questions\">")));
    EXPECT_LT(page.indexOf(QStringLiteral("</p>"), method) - method, 600);
    EXPECT_EQ(page.count(QStringLiteral("<p class=\"small method\">")), 3);
    // The method says how many students the notes need.
    EXPECT_TRUE(page.contains(QStringLiteral("Бележки получават въпросите на тест с поне 10 ученици")));
    // It sends the teacher to the guide in her language.
    EXPECT_TRUE(page.contains(QStringLiteral("docs/report.bg.md")));
    EXPECT_FALSE(page.contains(QStringLiteral("docs/report.md")));
}

// A school's year on one page: above 2,000 students the class list is a row
// for each class, above 2,000 files left out the list stops there; the page
// says where the rest is. The workbook and the CSV have every row.
TEST(ReportPageNotes, AListTooLongForAPageIsSummarised) {
    ClassReport report = HostileClassReport();
    TestReport& bul = report.tests[0];
    const std::vector<StudentRow> four = bul.students;
    bul.students.clear();
    for (int i = 0; i < 2001; ++i) {
        StudentRow s = four[static_cast<std::size_t>(i % 4)];
        s.klas = i % 2 ? QStringLiteral("10б") : QStringLiteral("9а");
        s.file = QStringLiteral("PC%1.CSV").arg(i);
        bul.students.push_back(s);
    }
    bul.test.students = 2001;
    report.leftOut.clear();
    for (int i = 0; i < 2003; ++i)
        report.leftOut.push_back({QStringLiteral("X%1.CSV").arg(i), QStringLiteral("непълен файл"),
                                  QStringLiteral("incomplete file"), false});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.html"));
    ASSERT_TRUE(WriteHtml(report, path).ok);
    const QString page = QString::fromUtf8(ReadAll(path));
    EXPECT_TRUE(page.contains(QStringLiteral("Списъкът на 2\u202F001 ученици е твърде дълъг за една страница")));
    // The classes in their order, each with its count (a thin blank between
    // thousands): 1001 in 9а, 1000 in 10б.
    const qsizetype nine = page.indexOf(QStringLiteral("<tr><td>9а</td><td class=\"n\">1\u202F001</td>"));
    const qsizetype ten = page.indexOf(QStringLiteral("<tr><td>10б</td><td class=\"n\">1\u202F000</td>"));
    EXPECT_GT(nine, 0);
    EXPECT_GT(ten, nine);
    EXPECT_FALSE(page.contains(QStringLiteral("PC2000.CSV")));
    EXPECT_TRUE(page.contains(QStringLiteral("X1999.CSV")));
    EXPECT_FALSE(page.contains(QStringLiteral("X2000.CSV")));
    EXPECT_TRUE(page.contains(QStringLiteral("… и още 3: всички са в листа „Извън отчета“")));
    // The tables keep every row.
    ASSERT_TRUE(WriteCsv(report, dir.path()).ok);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("BUL-ученици.csv"))).count("\r\n"), 2002);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("leftout.csv"))).count("\r\n"), 2004);
}

// A sheet holds 1,048,575 rows under its titles; a longer table goes on in
// sheets of the same name with a number. Shown with two rows to a sheet.
TEST(ReportFiles, ATableLongerThanASheetGoesOnInTheNextSheet) {
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) GTEST_SKIP() << "unzip is not installed";
    ClassReport report = HostileClassReport();
    report.tests.resize(1);  // BUL: four students, three questions, twelve answers
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    const WriteStatus status = detail::WriteXlsx(report, path, 2);
    ASSERT_TRUE(status.ok) << status.error.toStdString();
    const auto part = [&](const QString& name) {
        QProcess p;
        p.start(unzip, {QStringLiteral("-p"), path, name});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString book = part(QStringLiteral("xl/workbook.xml"));
    static const QRegularExpression sheetName(QStringLiteral("<sheet name=\"([^\"]*)\""));
    QStringList names;
    for (auto it = sheetName.globalMatch(book); it.hasNext();) names << it.next().captured(1);
    const QStringList expected = {
        QStringLiteral("Показатели BUL"),   QStringLiteral("Показатели BUL (2)"), QStringLiteral("Показатели BUL (3)"),
        QStringLiteral("Показатели BUL (4)"), QStringLiteral("Показатели BUL (5)"), QStringLiteral("Ученици BUL"),
        QStringLiteral("Ученици BUL (2)"),  QStringLiteral("Въпроси BUL"),       QStringLiteral("Въпроси BUL (2)"),
        QStringLiteral("Отговори BUL"),     QStringLiteral("Отговори BUL (2)"),  QStringLiteral("Отговори BUL (3)"),
        QStringLiteral("Отговори BUL (4)"), QStringLiteral("Отговори BUL (5)"),  QStringLiteral("Отговори BUL (6)"),
        QStringLiteral("Извън отчета")};
    EXPECT_EQ(names, expected);
    // Every sheet has its titles and at most two rows under them; the
    // students' two sheets hold the four.
    for (int n = 1; n <= expected.size(); ++n) {
        const QString sheet = part(QStringLiteral("xl/worksheets/sheet%1.xml").arg(n));
        SCOPED_TRACE(expected[n - 1].toStdString());
        EXPECT_GE(sheet.count(QStringLiteral("<row ")), 2);
        EXPECT_LE(sheet.count(QStringLiteral("<row ")), 3);
    }
    EXPECT_EQ(part(QStringLiteral("xl/worksheets/sheet6.xml")).count(QStringLiteral("<row ")), 3);
    EXPECT_EQ(part(QStringLiteral("xl/worksheets/sheet7.xml")).count(QStringLiteral("<row ")), 3);
}

// A class whose thirds are not apart has none, and the page says why.
TEST(ReportPageNotes, ThirdsThatAreNotApartAreNotShown) {
    ClassReport report = HostileClassReport();
    TestReport& bul = report.tests[0];
    bul.test.thirdSize = 0;
    bul.test.thirds = TestStats::Thirds::NotApart;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.html"));
    ASSERT_TRUE(WriteHtml(report, path).ok);
    const QString page = QString::fromUtf8(ReadAll(path));
    EXPECT_TRUE(page.contains(QStringLiteral("Тук третини няма: толкова ученици имат еднакъв брой точки")));
    EXPECT_FALSE(page.contains(QStringLiteral("<span class=\"thirds\">")));
    EXPECT_FALSE(page.contains(QStringLiteral("Във всяка третина")));
}

// Reports with nothing in them still make whole files: a folder without a
// results file, and a test whose every file went elsewhere.
TEST(ReportFiles, EmptyReportsAreWrittenWhole) {
    ClassReport empty;
    empty.folder = QStringLiteral("/празна");
    ClassReport hollow = empty;
    TestReport t;
    t.testIdentifier = QStringLiteral("ПРАЗЕН");
    hollow.tests.push_back(t);
    const struct {
        const char* what;
        ClassReport report;
        int charts;
    } rows[] = {{"no test", empty, 0}, {"a test without students or questions", hollow, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const WriteStatus page = WriteHtml(row.report, dir.filePath(QStringLiteral("report.html")));
        const WriteStatus book = WriteXlsx(row.report, dir.filePath(QStringLiteral("report.xlsx")));
        const WriteStatus csv = WriteCsv(row.report, dir.path());
        EXPECT_TRUE(page.ok && book.ok && csv.ok)
            << page.error.toStdString() << book.error.toStdString() << csv.error.toStdString();
        const QString html = QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("report.html"))));
        EXPECT_TRUE(html.endsWith(QStringLiteral("</html>\n")));
        EXPECT_EQ(html.count(QStringLiteral("<svg ")), row.charts);
        EXPECT_TRUE(ReadAll(dir.filePath(QStringLiteral("report.xlsx"))).startsWith("PK"));
        EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("leftout.csv"))),
                  platform::encodeCp1251(QStringLiteral("Файл,Причина\r\n")));
    }
}

// ---- Charts ----

QStringList SvgTexts(const QString& svg) {
    static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    QStringList texts;
    for (auto it = text.globalMatch(svg); it.hasNext();) texts << it.next().captured(1);
    return texts;
}

// The fill of each drawn circle: the questions' points.
QStringList CircleFills(const QString& svg) {
    static const QRegularExpression circle(QStringLiteral("<g fill=\"(#[0-9a-f]{6})\"[^>]*>\\s*<circle"));
    QStringList fills;
    for (auto it = circle.globalMatch(svg); it.hasNext();) fills << it.next().captured(1);
    return fills;
}

TEST(ReportCharts, EachQuestionWithADiscriminationIsAPointLabelledWithItsNumber) {
    const ClassReport report = HostileClassReport();
    const ChartSvg bul = ItemAnalysisChart(report.tests[0]);
    ASSERT_TRUE(bul.svg.startsWith(QStringLiteral("<svg ")));
    // Question 1 plain, question 3 with a note; question 2 has no
    // discrimination and is left out, with a word about it.
    EXPECT_EQ(CircleFills(bul.svg), QStringList({QStringLiteral("#1f5fa8"), QStringLiteral("#c0392b")}));
    const QStringList texts = SvgTexts(bul.svg);
    EXPECT_TRUE(texts.contains(QStringLiteral("1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("3")));
    EXPECT_FALSE(texts.contains(QStringLiteral("2")));
    EXPECT_TRUE(texts.contains(QStringLiteral("-0,2")));  // the axes count with a decimal comma
    EXPECT_EQ(bul.note, QStringLiteral("Без определена дискриминация (не са на графиката): въпрос 2."));

    // A class of one: no point at all, yet the axes and the guide lines.
    const ChartSvg one = ItemAnalysisChart(report.tests[1]);
    EXPECT_TRUE(CircleFills(one.svg).isEmpty());
    EXPECT_TRUE(SvgTexts(one.svg).contains(QStringLiteral("Дискриминация")));
    EXPECT_GE(one.svg.count(QStringLiteral("<polyline")), 3);
}

// The boxes of the questions' numbers on the scatter chart, measured from
// the SVG: each label is a bold <text> in a group the generator moves by a
// matrix; its box is as wide as its digits and as high as its font.
struct LabelBox {
    QString text;
    QRectF box;
};

std::vector<LabelBox> QuestionLabels(const QString& svg) {
    static const QRegularExpression label(QStringLiteral(
        "<g [^>]*transform=\"matrix\\(1,0,0,1,([-0-9.]+),([-0-9.]+)\\)\"[^>]*font-size=\"([0-9.]+)\" "
        "font-weight=\"700\"[^>]*>\\s*<text [^>]*x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>([0-9]+)</text>"));
    std::vector<LabelBox> boxes;
    for (auto it = label.globalMatch(svg); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double size = m.captured(3).toDouble();
        const double left = m.captured(1).toDouble() + m.captured(4).toDouble();
        const double baseline = m.captured(2).toDouble() + m.captured(5).toDouble();
        // DejaVu Sans Bold: a digit is 0.7 em wide, the digits rise 0.73 em.
        const QString text = m.captured(6);
        boxes.push_back({text, QRectF(left, baseline - 0.73 * size,
                                      0.7 * size * static_cast<double>(text.size()), 0.73 * size)});
    }
    return boxes;
}

TEST(ReportCharts, QuestionNumbersNeverOverprint) {
    // Twenty questions, most of them in three tight knots, as an even class
    // leaves them.
    TestReport t = HostileClassReport().tests[0];
    t.questions.clear();
    for (int n = 1; n <= 20; ++n) {
        QuestionStats q;
        q.number = n;
        q.students = 30;
        if (n <= 8) {
            q.facility = 0.5 + 0.002 * n;
            q.discrimination = 0.3;
        } else if (n <= 14) {
            q.facility = 0.9;
            q.discrimination = 0.1 + 0.003 * n;
        } else if (n <= 17) {
            q.facility = 0.98;
            q.discrimination = 0.98;
        } else {
            q.facility = 0.1 * (n - 15);
            q.discrimination = -0.5 + 0.2 * (n - 17);
        }
        if (n % 3 == 0) q.flags << QStringLiteral("бележка");
        t.questions.push_back(q);
    }
    const ChartSvg chart = ItemAnalysisChart(t);
    const std::vector<LabelBox> labels = QuestionLabels(chart.svg);
    ASSERT_GE(labels.size(), 12u) << chart.note.toStdString();
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].box.intersects(labels[j].box))
                << labels[i].text.toStdString() << " and " << labels[j].text.toStdString();
    // Every question's number is on the chart once, or named under it.
    for (int n = 1; n <= 20; ++n) {
        const QString number = QString::number(n);
        const auto shown = std::count_if(labels.begin(), labels.end(),
                                         [&number](const LabelBox& l) { return l.text == number; });
        static const QRegularExpression named(QStringLiteral("Номерата на въпроси ([0-9, ]+) не се събират"));
        const QStringList listed = named.match(chart.note).captured(1).split(QStringLiteral(", "));
        EXPECT_EQ(shown + (listed.contains(number) ? 1 : 0), 1) << n << ": " << chart.note.toStdString();
    }
}

// A grade has one colour in every report: by the number it carries, red
// for 2 to green for 6 (a hue of 30 degrees a grade), or by the mean percent
// of its students where it carries none. No other grade of the class moves it.
TEST(ReportCharts, AGradeHasOneColourWhateverTheOtherGrades) {
    struct Case {
        const char* grade;
        double meanPercent;
        int hue;
    } const cases[] = {
        {"Слаб (2.00)", 20, 0},         {"Среден (3.00)", 55, 30},     {"Среден (3.00)", 10, 30},
        {"Добър (4.00)", 70, 60},       {"Много добър (5.00)", 85, 90}, {"Отличен (6.00)", 97, 120},
        {"5,50", 90, 105},              {"Отличен", 95, 114},           {"(без оценка)", 0, 0},
        {"Клас 10 (4.00)", 70, 60},  // a number outside 2..6 is no grade's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade);
        const QColor colour = GradeColour(QString::fromUtf8(c.grade), c.meanPercent);
        EXPECT_EQ(colour.hsvHue(), c.hue);
        EXPECT_EQ(colour.hsvSaturation(), 170);
        EXPECT_EQ(colour.value(), 200);
    }
}

TEST(ReportCharts, PercentsAreCountedInTenPercentBandsByGrade) {
    const ClassReport report = HostileClassReport();
    const ChartSvg chart = PercentDistributionChart(report.tests[0]);
    const QStringList texts = SvgTexts(chart.svg);
    for (const char* band : {"0–9", "30–39", "60–69", "90–100"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(band)));
    for (const QString& grade : report.tests[0].grades)
        EXPECT_TRUE(texts.contains(grade)) << grade.toStdString();
    // One bar per student, each in its grade's colour, and the grade's
    // marker in the legend: two of each colour. The grades 2, 4, 5 and 6
    // take the hues 0, 60, 90 and 120.
    for (const int hue : {0, 60, 90, 120}) {
        const QString colour = QColor::fromHsv(hue, 170, 200).name();
        const QRegularExpression fill(QStringLiteral("<g fill=\"%1\"[^>]*>\\s*<rect").arg(colour));
        EXPECT_EQ(chart.svg.count(fill), 2) << colour.toStdString();
    }
}

TEST(ReportCharts, SecondsAreABoxPerQuestion) {
    const ClassReport report = HostileClassReport();
    const ChartSvg chart = SecondsChart(report.tests[0]);
    const QStringList texts = SvgTexts(chart.svg);
    for (const char* label : {"Секунди за въпрос", "Въпрос", "Секунди", "1", "2", "3", "80"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(label))) << label;
    const QRegularExpression box(QStringLiteral("<g fill=\"#9ec5e8\"[^>]*>\\s*<(?:rect|path|polygon)"));
    EXPECT_EQ(chart.svg.count(box), 3);
}

// ---- Failures ----

using Writer = std::function<WriteStatus(const ClassReport&, const QString& folder)>;

struct NamedWriter {
    const char* name;
    Writer write;
    QString file;  // the file the writer names when it fails
};

std::vector<NamedWriter> Writers() {
    return {
        {"page",
         [](const ClassReport& r, const QString& f) {
             return WriteHtml(r, f + QStringLiteral("/report.html"));
         },
         QStringLiteral("report.html")},
        {"workbook",
         [](const ClassReport& r, const QString& f) {
             return WriteXlsx(r, f + QStringLiteral("/report.xlsx"));
         },
         QStringLiteral("report.xlsx")},
        {"csv", [](const ClassReport& r, const QString& f) { return WriteCsv(r, f); },
         QStringLiteral("BUL-показатели.csv")},
    };
}


void ExpectRefused(const WriteStatus& status, const QString& file, const char* cause) {
    EXPECT_FALSE(status.ok);
    EXPECT_TRUE(status.error.startsWith(QStringLiteral("Файлът „"))) << status.error.toStdString();
    EXPECT_TRUE(status.error.contains(file)) << status.error.toStdString();
    EXPECT_TRUE(status.error.contains(QString::fromUtf8(cause))) << status.error.toStdString();
    // The same for a terminal that speaks English.
    EXPECT_TRUE(status.errorEnglish.startsWith(QStringLiteral("The file \""))) << status.errorEnglish.toStdString();
    EXPECT_TRUE(status.errorEnglish.contains(file)) << status.errorEnglish.toStdString();
}

TEST(ReportFiles, MissingFolderFailsWithTheFileNamedAndCreatesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("няма/такава"));
    for (const NamedWriter& w : Writers()) {
        SCOPED_TRACE(w.name);
        ExpectRefused(w.write(HostileClassReport(), missing), missing + QLatin1Char('/') + w.file,
                      "не съществува");
        EXPECT_TRUE(Entries(dir.path()).isEmpty());
    }
}

// A disk that cannot take the report: each writer fails with the cause and
// leaves the files of an earlier report as they were, with no part and no
// temporary file beside them.
struct BadDisk {
    const char* name;
    const char* cause;
    bool (kv::testing::SmallDisk::*spoil)() const;
} const kBadDisks[] = {
    {"read-only", "в папката не може да се пише", &kv::testing::SmallDisk::makeReadOnly},
    {"full", "може би дискът е пълен", &kv::testing::SmallDisk::fill},
};

TEST(ReportFiles, ADiskThatCannotTakeTheReportLeavesTheOldFilesAsTheyWere) {
    for (const BadDisk& bad : kBadDisks) {
        SCOPED_TRACE(bad.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(folder));
        kv::testing::SmallDisk disk(folder);
        if (!disk.mounted()) GTEST_SKIP() << "a RAM disk cannot be mounted here: " << std::strerror(errno);
        for (const NamedWriter& w : Writers()) {
            QFile old(folder + QLatin1Char('/') + w.file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        ASSERT_TRUE((disk.*bad.spoil)()) << std::strerror(errno);
        const QStringList before = Entries(folder);
        for (const NamedWriter& w : Writers()) {
            SCOPED_TRACE(w.name);
            ExpectRefused(w.write(HostileClassReport(), folder), folder + QLatin1Char('/') + w.file, bad.cause);
            EXPECT_EQ(Entries(folder), before);
            EXPECT_EQ(ReadAll(folder + QLatin1Char('/') + w.file), QByteArray("old"));
        }
    }
}

// ---- CSV ----

// Both forms of the tables: for a spreadsheet of an English locale (decimal
// point, commas) and of a Bulgarian one (decimal comma in quotes,
// semicolons). Numbers unrounded, keys as the numbers of their answers and
// text, dates in ISO 8601, and text that a spreadsheet would take for a
// number or a date with an apostrophe before it.
TEST(ReportCsv, TablesAreWrittenForTheSpreadsheetsLocale) {
    QTemporaryDir english;
    QTemporaryDir bulgarian;
    ASSERT_TRUE(english.isValid() && bulgarian.isValid());
    ClassReport report = HostileClassReport();
    report.tests[0].test.mean = 4.0 / 7;  // a figure the page rounds
    for (const auto& [dir, locale] : {std::pair{english.path(), CsvLocale::English},
                                      std::pair{bulgarian.path(), CsvLocale::Bulgarian}}) {
        const WriteStatus status = WriteCsv(report, dir, locale);
        ASSERT_TRUE(status.ok) << status.error.toStdString();
    }
    // A test's identifier cannot put a folder separator into a file name.
    const QString a = QStringLiteral("ХИМИЯ_КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-А");
    const QString b = QStringLiteral("ХИМИЯ_КОНТРОЛНА-РАБОТА-ВТОРИ-СРОК-Б");
    QStringList expected = {QStringLiteral("BUL-въпроси.csv"), QStringLiteral("BUL-отговори.csv"),
                            QStringLiteral("BUL-показатели.csv"), QStringLiteral("BUL-ученици.csv"),
                            QStringLiteral("leftout.csv")};
    for (const QString& part : {a, b})
        for (const char* table : {"-въпроси.csv", "-отговори.csv", "-показатели.csv", "-ученици.csv"})
            expected << part + QString::fromUtf8(table);
    EXPECT_EQ(Entries(english.path()), expected);
    EXPECT_EQ(Entries(bulgarian.path()), expected);

    struct Row {
        const char* what;
        QString file;
        QString english;  // a whole line, CR LF included
        QString bulgarian;
    };
    const Row rows[] = {
        {"students' titles", QStringLiteral("BUL-ученици.csv"),
         QStringLiteral("Клас,№,Име,Начало,Точки,Най-много точки,Процент,Оценка,Отговорени,Верни,Секунди,"
                        "Възстановен,Повторен,Файл\r\n"),
         QStringLiteral("Клас;№;Име;Начало;Точки;Най-много точки;Процент;Оценка;Отговорени;Верни;Секунди;"
                        "Възстановен;Повторен;Файл\r\n")},
        {"markup is plain text here", QStringLiteral("BUL-ученици.csv"),
         QStringLiteral("10а,1,<script>alert(1)</script>,2026-03-18T09:05:41,2,3,67,Много добър (5.00),3,2,95,да,"
                        "не,BUL01.CSV\r\n"),
         QStringLiteral("10а;1;<script>alert(1)</script>;2026-03-18T09:05:41;2;3;67;Много добър (5.00);3;2;95;да;"
                        "не;BUL01.CSV\r\n")},
        {"a leading quote is quoted", QStringLiteral("BUL-ученици.csv"),
         QStringLiteral("10а,2,\"\"\"><img src=x onerror=alert(2)>\",2026-03-18T09:05:41,0,3,5,Слаб (2.00),2,0,41,"
                        "не,не,BUL02 & co.CSV\r\n"),
         QStringLiteral("10а;2;\"\"\"><img src=x onerror=alert(2)>\";2026-03-18T09:05:41;0;3;5;Слаб (2.00);2;0;41;"
                        "не;не;BUL02 & co.CSV\r\n")},
        {"formulas get an apostrophe", QStringLiteral("BUL-ученици.csv"),
         QStringLiteral("'@10б,'+3,\"'=HYPERLINK(\"\"http://example.invalid\"\",\"\"x\"\")\",2026-03-18T"
                        "09:05:41,3,3,100,Отличен (6.00),3,3,130,не,да,BUL03.CSV\r\n"),
         QStringLiteral("'@10б;'+3;\"'=HYPERLINK(\"\"http://example.invalid\"\",\"\"x\"\")\";2026-03-18T"
                        "09:05:41;3;3;100;Отличен (6.00);3;3;130;не;да;BUL03.CSV\r\n")},
        {"comma and quotes", QStringLiteral("BUL-ученици.csv"),
         QStringLiteral("10б,'-4,\"Иван, Петров \"\"Ванката\"\"\",2026-03-18T09:05:41,1,3,33,Добър (4.00),2,1,62,не,"
                        "да,BUL04.TXT\r\n"),
         QStringLiteral("10б;'-4;\"Иван, Петров \"\"Ванката\"\"\";2026-03-18T09:05:41;1;3;33;Добър (4.00);2;1;62;не;"
                        "да;BUL04.TXT\r\n")},
        {"undefined discrimination is empty; a key of one answer is text", QStringLiteral("BUL-въпроси.csv"),
         QStringLiteral("2,1,'3,4,1,2,0.25,0.433,,,0,0.5,0,15,10,22.5,4,40,дискриминацията не е определена\r\n"),
         QStringLiteral("2;1;'3;4;1;2;\"0,25\";\"0,433\";;;0;\"0,5\";0;15;10;\"22,5\";4;40;"
                        "дискриминацията не е определена\r\n")},
        {"negative numbers stay numbers; a key of two answers is text", QStringLiteral("BUL-въпроси.csv"),
         QStringLiteral("3,1,'1+4,4,2,0,0.5,0.5,-0.3015,-0.3015,0,0,0.75,25,18.75,50,9,70,"
                        "\"отрицателна дискриминация; <i>силните</i> грешат\"\r\n"),
         QStringLiteral("3;1;'1+4;4;2;0;\"0,5\";\"0,5\";\"-0,3015\";\"-0,3015\";0;0;\"0,75\";25;\"18,75\";50;9;"
                        "70;\"отрицателна дискриминация; <i>силните</i> грешат\"\r\n")},
        {"answers", QStringLiteral("BUL-отговори.csv"), QStringLiteral("3,4,да,2,0,1\r\n"),
         QStringLiteral("3;4;да;2;0;1\r\n")},
        {"the test's figures, unrounded", QStringLiteral("BUL-показатели.csv"),
         QStringLiteral("Средно точки,0.5714285714285714\r\n"),
         QStringLiteral("Средно точки;\"0,5714285714285714\"\r\n")},
        {"alpha", QStringLiteral("BUL-показатели.csv"), QStringLiteral("Алфа на Кронбах,0.4286\r\n"),
         QStringLiteral("Алфа на Кронбах;\"0,4286\"\r\n")},
        {"text that reads as a number gets an apostrophe; the number in class is a number",
         b + QStringLiteral("-ученици.csv"),
         QStringLiteral("'10.1,10,'1e5,2026-03-18T09:05:41,1,2,50,'5.50,2,1,33,не,не,ХИМ06.CSV\r\n"),
         QStringLiteral("'10.1;10;'1e5;2026-03-18T09:05:41;1;2;50;'5.50;2;1;33;не;не;ХИМ06.CSV\r\n")},
        {"a date, a share and a decimal comma in text", b + QStringLiteral("-ученици.csv"),
         QStringLiteral("'10/1,7,'50%,2026-03-18T09:05:41,1,2,50,\"'2,00\",2,1,33,не,не,ХИМ07.CSV\r\n"),
         QStringLiteral("'10/1;7;'50%;2026-03-18T09:05:41;1;2;50;\"'2,00\";2;1;33;не;не;ХИМ07.CSV\r\n")},
        {"a figure without a value is empty", a + QStringLiteral("-показатели.csv"),
         QStringLiteral("Алфа на Кронбах,\r\n"), QStringLiteral("Алфа на Кронбах;\r\n")},
        {"left out", QStringLiteral("leftout.csv"),
         QStringLiteral("'=cmd.TXT,\"'-не е файл с резултати, \"\"ред 1\"\"\"\r\n"),
         QStringLiteral("'=cmd.TXT;\"'-не е файл с резултати, \"\"ред 1\"\"\"\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(ReadAll(english.filePath(row.file)).contains(platform::encodeCp1251(row.english)))
            << row.english.toStdString();
        EXPECT_TRUE(ReadAll(bulgarian.filePath(row.file)).contains(platform::encodeCp1251(row.bulgarian)))
            << row.bulgarian.toStdString();
    }
    // One byte per Cyrillic letter, and every line ends in CR LF.
    EXPECT_TRUE(
        ReadAll(english.filePath(QStringLiteral("BUL-ученици.csv"))).startsWith("\xCA\xEB\xE0\xF1,\xB9,"));
    for (const QString& name : Entries(english.path())) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = ReadAll(english.filePath(name));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
    }
}

// The test's figures of the class worked out by hand (hand_class.h), read
// back from its CSV table in both forms: every figure whole, as computed,
// where the page shows two places.
TEST(ReportCsv, TheTestsFiguresAreTheHandComputedOnesUnrounded) {
    ClassReport report;
    report.tests.push_back(
        ComputeTestReport(QStringLiteral("BUL"), testing::hand::MakeFiles("BUL", testing::hand::kSix, testing::hand::SixStudents())));
    const std::pair<const char*, double> expected[] = {
        {"Ученици", 6},
        {"Въпроси", 5},
        {"Най-много точки", 7},
        {"Средно точки", 19.0 / 6},
        {"Медиана на точките", 3},
        {"Стандартно отклонение на точките", std::sqrt(89.0 / 30)},
        {"Алфа на Кронбах", 20.0 / 89},
        {"Стандартна грешка на измерването", std::sqrt(2.3)},
        {"Среден процент", 254.0 / 6},
        {"Ученици във всяка третина", 2},
    };
    for (const CsvLocale locale : {CsvLocale::English, CsvLocale::Bulgarian}) {
        const bool bg = locale == CsvLocale::Bulgarian;
        SCOPED_TRACE(bg ? "bg" : "en");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const WriteStatus status = WriteCsv(report, dir.path(), locale);
        ASSERT_TRUE(status.ok) << status.error.toStdString();
        const QString text = platform::decodeCp1251(ReadAll(dir.filePath(QStringLiteral("BUL-показатели.csv"))));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.takeLast(), QString());
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(expected)) + 1);
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const QStringList fields = lines.at(static_cast<qsizetype>(i) + 1).split(bg ? u';' : u',');
            ASSERT_EQ(fields.size(), 2);
            EXPECT_EQ(fields[0], QString::fromUtf8(expected[i].first));
            QString number = fields[1];
            if (bg && number.startsWith(QLatin1Char('"'))) {
                EXPECT_TRUE(number.endsWith(QLatin1Char('"')) && number.contains(QLatin1Char(',')))
                    << number.toStdString();
                number = number.mid(1, number.size() - 2);
            }
            if (bg) {
                EXPECT_FALSE(number.contains(QLatin1Char('.'))) << number.toStdString();
                number.replace(QLatin1Char(','), QLatin1Char('.'));
            }
            bool ok = false;
            const double value = number.toDouble(&ok);
            ASSERT_TRUE(ok) << fields[1].toStdString();
            // Written with every digit it takes: read back to the last bit
            // of what was computed, well within the hand's own rounding.
            EXPECT_NEAR(value, expected[i].second, 1e-12) << expected[i].first;
        }
    }
}

}  // namespace
}  // namespace kv::report

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
