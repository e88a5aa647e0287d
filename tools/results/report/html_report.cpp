// The class report as one HTML page: the styles and the charts are in the
// page itself and it loads nothing, so it opens the same from a USB stick,
// from an e-mail or in a browser without a network, and prints on A4.
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "report/charts.h"
#include "report/report_writers.h"
#include "report/save_file.h"

namespace kv::report {
namespace {

// The dash stands for a figure that has no value: Num gives it for a number that is not finite and
// for an empty optional, Duration for a negative time, KeyAnswers for a key without a right
// answer. WriteMethod explains the same sign to the teacher, so its text must change together with
// this one.
const QString kUndefined = QStringLiteral("—");

// Text that came from a file is text, never markup: each character that
// could open a tag, an entity or leave an attribute is written as an entity,
// and control characters, which HTML does not allow, become blanks.
QString Esc(const QString& text) {
    // One pass over the characters, so the ampersand of an entity just written is not escaped
    // again. For the same reason a text goes through here once: a second call would turn "&lt;"
    // into "&amp;lt;" and the page would show the entity itself. A character outside the basic
    // plane comes as two surrogate units; neither matches a case, so both are copied as they are.
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QStringLiteral("&amp;");
                break;
            case u'<':
                out += QStringLiteral("&lt;");
                break;
            case u'>':
                out += QStringLiteral("&gt;");
                break;
            case u'"':
                out += QStringLiteral("&quot;");
                break;
            case u'\'':
                out += QStringLiteral("&#39;");
                break;
            default: {
                // Tab and line feed stay, since HTML allows them as white space; a carriage return
                // is below 0x20 and becomes a blank. The upper range, 0x80 to 0x9F, holds the
                // second set of control characters. Each one is replaced and not dropped, so words
                // that it separated do not run together.
                const char16_t u = c.unicode();
                const bool control =
                    (u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7F || (u >= 0x80 && u <= 0x9F);
                out += control ? QChar(u' ') : c;
            }
        }
    }
    return out;
}

// Numbers the Bulgarian way: a decimal comma, a true minus sign, and a thin
// blank between thousands.
QString Num(double value, int decimals) {
    // An infinite value or a NaN would otherwise be printed as a word by QString::number, and the
    // grouping below would cut that word as if it were digits.
    if (!std::isfinite(value)) return kUndefined;
    // The value is rounded before its sign is looked at. With two decimals -0.004 becomes -0.4,
    // then a zero, which is not below 0, so the page shows "0,00" and not a zero with a minus
    // sign.
    const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    QString text = QString::number(std::abs(rounded), 'f', decimals);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // The blanks go in from the comma to the left, so the places still to come do not shift: in
    // "1234567,5" the comma is at 7, and blanks at 4 and then at 1 give "1 234 567,5". The test i
    // > 0 keeps a blank from the front of "123". The minus sign is added only afterwards, so it is
    // not counted as a digit. U+202F does not break, which holds a number on one line.
    for (qsizetype i = (comma < 0 ? text.size() : comma) - 3; i > 0; i -= 3) text.insert(i, QChar(0x202F));
    return rounded < 0 ? QChar(0x2212) + text : text;
}

// Lets the statistics that may be missing, such as sd, alpha or efficiency, be passed on without a
// check at each call; an empty one becomes the dash and not a 0 that would read as a result.
QString Num(const std::optional<double>& value, int decimals) {
    return value ? Num(*value, decimals) : kUndefined;
}

// A double holds every 32-bit int exactly, so counts pass through Num unchanged and get the same
// grouping and minus sign as the other figures.
QString Int(int value) { return Num(static_cast<double>(value), 0); }

// A value shown beside the limits of the notes: with two places, or as many
// more as it takes for it to fall visibly on its side of a limit (0,195 and
// not 0,20 beside "below 0,2").
QString NearLimit(double value, std::initializer_list<double> limits) {
    // For 0.195 and the limit 0.2, two places give 20 on both sides, three give 195 against 200,
    // so the text is "0,195". A value equal to the limit is not on a side of it and keeps two
    // places, "0,20". The search ends at six places, so a value still closer than that, such as
    // 0.19999999, is shown as "0,200000".
    int decimals = 2;
    for (; decimals < 6; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        bool same = false;
        // Both sides are rounded the same way as in Num; if Num came to round differently, the
        // number of places chosen here would no longer fit the text it prints.
        for (const double limit : limits)
            if (value != limit && std::round(value * scale) == std::round(limit * scale)) same = true;
        if (!same) break;
    }
    return Num(value, decimals);
}

QString NearLimit(const std::optional<double>& value, std::initializer_list<double> limits) {
    return value ? NearLimit(*value, limits) : kUndefined;
}

// A file's path, which may break after a folder's slash and nowhere else.
QString FilePath(const QString& path) { return Esc(path).replace(QLatin1Char('/'), QStringLiteral("/<wbr>")); }

// Points are whole for most tests; a weight with a fraction shows it.
QString Points(double value) {
    // Sums of fractional weights may miss a whole number by a tiny error: ten times 0.1 adds up to
    // slightly less than 1. The tolerance shows such a sum as "1" and not as "1,00", while 2.5
    // gets "2,50".
    return std::abs(value - std::round(value)) < 1e-9 ? Num(value, 0) : Num(value, 2);
}

// Takes a share from 0 to 1: 0.375 becomes 37.5 and is shown as 38. The result already holds an
// entity, so it is markup and must not go through Esc.
QString Share(double share) { return Num(share * 100.0, 0) + QStringLiteral("&nbsp;%"); }

QString Duration(double seconds) {
    // The seconds are rounded before they are split, so 59.6 gives "1:00" and not "0:60". Minutes
    // are not carried into hours: 3725 seconds are "62:05", which matches the minutes and seconds
    // named in the column's heading.
    if (!std::isfinite(seconds) || seconds < 0) return kUndefined;
    const auto total = static_cast<long long>(std::llround(seconds));
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// The answers a key marks right, by their number in the content: "0101" is "2, 4".
QString KeyAnswers(const QString& key) {
    QStringList numbers;
    for (qsizetype i = 0; i < key.size(); ++i)
        if (key.at(i) == QLatin1Char('1')) numbers << QString::number(i + 1);
    // A key without a single "1", an empty one included, gives the dash, so the cell is not left
    // blank as if the key had been forgotten.
    return numbers.isEmpty() ? kUndefined : numbers.join(QStringLiteral(", "));
}

// Bulgarian has the singular for 1 alone: 0 and 21 take the plural form, so a plain comparison is
// enough.
QString Plural(int n, const QString& one, const QString& many) { return n == 1 ? one : many; }

// WriteHtml hashes exactly these bytes, the line break at the start included, and writes them
// unescaped, so the text must not hold a closing style tag. The page's policy allows this one
// sheet and no style attributes; a new look for an element therefore needs a class here. A
// question with notes takes two rows, and the rules for tr.flag and tr.notes remove the border
// between them so that they read as one. From the second test on, each test starts a new printed
// page.
const char* const kStyle = R"(
@page { size: A4; margin: 15mm 12mm; }
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 10.5pt; color: #222;
       background: #fff; margin: 0 auto; padding: 12px; max-width: 190mm; line-height: 1.35; }
h1 { font-size: 19pt; margin: 0 0 4px; }
h2 { font-size: 15pt; margin: 0 0 6px; border-bottom: 2px solid #35557a; padding-bottom: 3px; }
h3 { font-size: 12pt; margin: 14px 0 5px; }
p { margin: 4px 0; }
.muted { color: #555; }
.small { font-size: 8.5pt; }
section.test { padding-top: 6px; }
section.test ~ section.test { break-before: page; page-break-before: always; }
section.left-out { padding-top: 6px; margin: 6px 0 10px; }
section.part { break-inside: auto; }
h2, h3 { break-after: avoid; page-break-after: avoid; }
table { border-collapse: collapse; width: 100%; margin: 4px 0 8px; font-size: 8.5pt; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th, td { border: 1px solid #bbb; padding: 2px 3px; vertical-align: top; overflow-wrap: anywhere; }
th { background: #e8eef6; text-align: left; font-weight: bold; font-size: 8pt; overflow-wrap: normal; }
td.n { text-align: right; white-space: nowrap; overflow-wrap: normal; font-variant-numeric: tabular-nums; }
tr.flag td { background: #fdecea; }
td.flags { color: #a52714; overflow-wrap: break-word; }
td.file, table.left td:first-child { overflow-wrap: normal; word-break: normal; }
.advice { border-left: 4px solid #b26a00; background: #fff6e5; padding: 4px 8px; margin: 6px 0; font-size: 9.5pt;
          break-inside: avoid; page-break-inside: avoid; }
tr.notes td { border-top: none; }
tr.flag:not(.notes) td { border-bottom: none; }
.mark { display: inline-block; border: 1px solid #888; border-radius: 3px; padding: 0 3px; margin: 0 2px 1px 0;
        font-size: 8pt; white-space: nowrap; }
.mark.rec { border-color: #b26a00; color: #8a5200; }
.mark.rep { border-color: #a52714; color: #a52714; }
table.figures td:first-child { white-space: nowrap; font-weight: bold; }
table.figures td.n { width: 6em; }
td.key { background: #e3f3e3; font-weight: bold; }
table.left td:first-child { width: 30%; }
td.choice .thirds { display: block; font-size: 7.5pt; color: #555; font-weight: normal; }
figure { margin: 8px 0 12px; break-inside: avoid; page-break-inside: avoid; }
figure svg { display: block; width: 100%; height: auto; max-width: 680px; }
figcaption { font-size: 9pt; color: #444; margin-top: 2px; }
.charts { break-before: auto; }
.note { font-size: 9pt; color: #8a5200; }
@media print { body { padding: 0; max-width: none; } a { color: inherit; text-decoration: none; } }
)";

// One row of the figures table. The value goes into the page as markup, since it may carry a
// non-breaking blank before the percent sign; whoever fills it from a text of a file must escape
// that text first.
struct Figure {
    QString name;
    QString value;
    QString meaning;
};

void WriteFigures(QString& h, const TestReport& t) {
    const TestStats& s = t.test;
    // The order here is the order of the rows on the page. The explanation of alpha depends on its
    // sign, and the optional is tested before it is read: without an alpha the ordinary
    // explanation stands beside the dash. Mean, median and sd keep two decimals even for whole
    // points, unlike the maximum, because they are computed and seldom whole.
    const std::vector<Figure> figures = {
        {QStringLiteral("Ученици"), Int(s.students), QStringLiteral("с прочетен файл от този тест")},
        {QStringLiteral("Въпроси"), Int(s.questions), QStringLiteral("в теста")},
        {QStringLiteral("Най-много точки"), Points(s.maxPoints),
         QStringLiteral("сборът от положителните тежести на въпросите")},
        {QStringLiteral("Средно точки"), Num(s.mean, 2),
         QStringLiteral("средното аритметично на точките на учениците")},
        {QStringLiteral("Медиана"), Num(s.median, 2),
         QStringLiteral("половината ученици имат толкова точки или повече")},
        {QStringLiteral("Стандартно отклонение"), Num(s.sd, 2),
         QStringLiteral("колко точки обичайно дели ученика от средното; малко — класът е изравнен")},
        {QStringLiteral("Алфа на Кронбах"), Num(s.alpha, 2),
         s.alpha && *s.alpha < 0
             ? QStringLiteral("надеждност на теста, обикновено от 0 до 1; отрицателна е, когато въпросите си "
                              "противоречат — вижте бележката под таблицата")
             : QStringLiteral("надеждност на теста от 0 до 1: над 0,7 въпросите мерят заедно едно и също, под "
                              "0,5 резултатът зависи много от случая")},
        {QStringLiteral("Стандартна грешка на измерването"), Num(s.sem, 2),
         QStringLiteral("с толкова точки нагоре или надолу резултатът на ученик би могъл да се промени при "
                        "повторение на подобен тест")},
        {QStringLiteral("Среден процент"), Num(s.meanPercent, 1) + QStringLiteral("&nbsp;%"),
         QStringLiteral(
             "средното на процентите във файловете, както програмата ги е изчислила (с намаленията за "
             "подсказки)")},
    };
    h += QStringLiteral("<h3>Показатели на теста</h3>\n<table class=\"figures\"><tbody>\n");
    for (const Figure& f : figures)
        h += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td><td>%3</td></tr>\n")
                 .arg(f.name, f.value, f.meaning);
    h += QStringLiteral("</tbody></table>\n");
    // The notes come as plain text and are escaped here; each takes a paragraph of its own right
    // under the table, where the explanation of a negative alpha sends the reader.
    for (const QString& note : t.notes) h += QStringLiteral("<p class=\"advice\">%1</p>\n").arg(Esc(note));
}

// The longest list the page shows whole, of students or of files left out.
// A school's year, a million students, would make a page of hundreds of
// megabytes that no browser opens; above this the page shows the class
// list by class, and the files left out up to this many, and the workbook
// and the CSV tables have every row.
constexpr std::size_t kLongestListOnPage = 2000;

// The class list of a test too large for the page: a row for each class.
void WriteClassSummary(QString& h, const TestReport& t) {
    // Running sums for one class. Points and percents are kept as sums and divided by the number
    // of students only when the row is written; least and most must start from a real student.
    struct Klas {
        QString name;
        int students = 0;
        double points = 0;
        double least = 0;
        double most = 0;
        double percents = 0;
        int repeated = 0;
        int recovered = 0;
    };
    // The hash holds places in the vector and not pointers, because push_back may move the
    // classes. The places hold only until the sort below, after which the hash is no longer used.
    // Names are trimmed, so a class typed with a blank at its end falls in the same row; a
    // difference in case still makes two rows.
    QHash<QString, std::size_t> index;
    std::vector<Klas> classes;
    for (const StudentRow& s : t.students) {
        const QString name = s.klas.trimmed();
        auto it = index.find(name);
        if (it == index.end()) {
            it = index.insert(name, classes.size());
            // The number of students and the sums start at 0, because the lines below add every
            // student, the first one too. The least and the most start from this student's points:
            // from 0, a class whose weakest student has 12 points would show a least of 0.
            classes.push_back({name, 0, 0, s.points, s.points, 0, 0, 0});
        }
        Klas& k = classes[*it];
        ++k.students;
        k.points += s.points;
        k.least = std::min(k.least, s.points);
        k.most = std::max(k.most, s.points);
        k.percents += s.percent;
        k.repeated += s.repeated ? 1 : 0;
        k.recovered += s.recovered ? 1 : 0;
    }
    // NaturalCompare finds "07" and "7" equal, and likewise two names that differ in case,
    // although they are separate rows here. The plain comparison then decides, so their order is
    // fixed and does not hang on std::sort, which may swap equals.
    std::sort(classes.begin(), classes.end(), [](const Klas& a, const Klas& b) {
        const int c = NaturalCompare(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    h += QStringLiteral(
             "<h3>Ученици по класове</h3>\n<p class=\"advice\">Списъкът на %1 ученици е твърде дълъг за една "
             "страница (показва се цял до %2): тук е по класове. Всеки ученик е в работната книга (лист "
             "„Ученици“) и в CSV таблицата „-ученици.csv“, които командата записва с --xlsx и --csv.</p>\n")
             .arg(Int(static_cast<int>(t.students.size())), Int(static_cast<int>(kLongestListOnPage)));
    h += QStringLiteral(
        "<table class=\"students\"><thead><tr><th>Клас</th><th>Ученици</th><th>Средно точки</th>"
        "<th>Най-малко и най-много точки</th><th>Среден процент</th><th>Повторени</th><th>Възстановени</th>"
        "</tr></thead><tbody>\n");
    // The counter is raised before the test, so exactly 2000 rows are written and the 2001st ends
    // the loop; with 2003 classes the line under the table says 3 more. The divisions by
    // k.students are sound because a class is created only when a student of it is met, so the
    // count is at least 1.
    std::size_t shown = 0;
    for (const Klas& k : classes) {
        if (++shown > kLongestListOnPage) break;
        h += QStringLiteral(
                 "<tr><td>%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td><td class=\"n\">%4–%5</td>"
                 "<td class=\"n\">%6</td><td class=\"n\">%7</td><td class=\"n\">%8</td></tr>\n")
                 .arg(Esc(k.name), Int(k.students), Num(k.points / k.students, 2), Points(k.least), Points(k.most),
                      Num(k.percents / k.students, 1) + QStringLiteral("&nbsp;%"), Int(k.repeated),
                      Int(k.recovered));
    }
    h += QStringLiteral("</tbody></table>\n");
    if (classes.size() > kLongestListOnPage)
        h += QStringLiteral("<p class=\"small muted\">… и още %1 класа: всички са в работната книга и в CSV "
                            "таблицата.</p>\n")
                 .arg(Int(static_cast<int>(classes.size() - kLongestListOnPage)));
}

// A test with exactly 2000 students still gets its whole list; one more switches to the rows by
// class. Only this part of the test's section changes: the questions, the answers and the charts
// are written in the same way for any size.
void WriteClassList(QString& h, const TestReport& t) {
    if (t.students.size() > kLongestListOnPage) {
        WriteClassSummary(h, t);
        return;
    }
    h += QStringLiteral(
        "<h3>Ученици</h3>\n<table class=\"students\"><thead><tr><th>Клас</th><th>№</th><th>Име</th>"
        "<th>Точки</th><th>%</th><th>Оценка</th><th>Отгово&shy;рени</th><th>Верни</th><th>Време, мин:с</th>"
        "<th>Файл</th></tr></thead><tbody>\n");
    for (const StudentRow& s : t.students) {
        // Both marks can stand on one row. They are markup made of fixed text and go into the cell
        // unescaped, so nothing from a file may be added to them without Esc.
        QString marks;
        if (s.recovered)
            marks += QStringLiteral(
                " <span class=\"mark rec\" title=\"Файлът е записан при възстановяване на "
                "прекъснат опит\">възстановен</span>");
        if (s.repeated)
            marks += QStringLiteral(
                " <span class=\"mark rep\" title=\"Същият клас, номер и име има и в друг "
                "файл на теста\">повторен</span>");
        // All nine values go in with one call of arg, which fills the places in a single pass. In
        // a chain of calls a name that holds "%5" would itself be taken for a place and be filled
        // with the next value.
        h += QStringLiteral(
                 "<tr><td>%1</td><td class=\"n\">%2</td><td>%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td>"
                 "<td>%6</td><td class=\"n\">%7</td><td class=\"n\">%8</td><td class=\"n\">%9</td>")
                 .arg(Esc(s.klas), Esc(s.number), Esc(s.name), Points(s.points), Int(s.percent), Esc(s.grade),
                      Int(s.answered), Int(s.right), Duration(s.seconds));
        h += QStringLiteral("<td class=\"small file\">%1%2</td></tr>\n").arg(FilePath(s.file), marks);
    }
    h += QStringLiteral(
        "</tbody></table>\n<p class=\"small muted\">Време — минути и секунди общо за всички въпроси. "
        "„Възстановен“ — файлът е записан при възстановяване на прекъснат опит; „повторен“ — "
        "същият ученик има и друг файл от този тест.</p>\n");
}

// How to read the notes, short, under the table that has them; the whole
// method is in the Bulgarian guide, docs/report.bg.md.
void WriteMethod(QString& h) {
    // The number of students comes from the constant, so this sentence keeps agreeing with the
    // limit that the header sets for the notes.
    h += QStringLiteral(
        "<p class=\"small method\">Как да четете бележките: бележката е повод да прочетете въпроса "
        "отново, не присъда: проверете първо ключа, после формулировката и грешните отговори, които привличат "
        "силните ученици. Бележки получават въпросите на тест с поне %1 ученици: при по-малко един ученик "
        "решава бележката. Точките са сборът от тежестите на верните отговори; процентът и оценката са от "
        "файловете. „—“ стои, където показател не може да се изчисли. Подробно: ръководството за отчета "
        "docs/report.bg.md (след инсталиране /usr/share/doc/kvarelon/report.bg.md).</p>\n")
             .arg(kFewestStudentsForNotes);
}

// Each question is a row of 14 cells put together from three strings, with 4, 5 and 5 cells. A new
// column has to be added to the heading, to one of the strings and to the colspan of 13 in the row
// of notes, which together with its one empty cell spans the same 14.
void WriteQuestions(QString& h, const TestReport& t) {
    h += QStringLiteral(
        "<h3>Въпроси</h3>\n<table class=\"questions\"><thead><tr><th>№</th><th>Тежест</th><th>Ключ</th>"
        "<th>Верни</th><th>Лекота</th><th>СО</th><th>Дискри&shy;мина&shy;ция</"
        "th><th>Ефек&shy;тив&shy;ност</th>"
        "<th>Без отго&shy;вор</th><th>Под&shy;сказ&shy;ка</th><th>Помощ</th><th>Обяс&shy;не&shy;ние</th>"
        "<th>Секунди: медиана</th><th>Секунди: Q1–Q3</th></tr></thead><tbody>\n");
    for (const QuestionStats& q : t.questions) {
        QStringList flags;
        for (const QString& f : q.flags) flags << Esc(f);
        h += QStringLiteral(
                 "<tr%1><td class=\"n\">%2</td><td class=\"n\">%3</td><td>%4</td><td class=\"n\">%5</td>")
                 .arg(q.flags.isEmpty() ? QString() : QStringLiteral(" class=\"flag\""), Int(q.number),
                      Points(q.weight), Esc(KeyAnswers(q.key)),
                      QStringLiteral("%1/%2").arg(Int(q.right), Int(q.students)));
        // Facility and discrimination are compared with limits in the notes, so they are shown
        // with enough places to agree with them: 0.904 appears as "0,904" and not as "0,90" beside
        // "above 0,9". Zero is among the limits of discrimination, so that -0.003 appears with its
        // minus sign and not as "0,00".
        h += QStringLiteral(
                 "<td class=\"n\">%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td>"
                 "<td class=\"n\">%4</td><td class=\"n\">%5</td>")
                 .arg(NearLimit(q.facility, {kTooHardBelow, kTooEasyAbove}), Num(q.sd, 2),
                      NearLimit(q.discrimination, {0.0, kWeakDiscriminationBelow}), Num(q.efficiency, 2),
                      Int(q.unanswered));
        h += QStringLiteral(
                 "<td class=\"n\">%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td>"
                 "<td class=\"n\">%4</td><td class=\"n\">%5–%6</td></tr>\n")
                 .arg(Share(q.hintShare), Share(q.helpShare), Share(q.explanationShare),
                      Num(q.secondsMedian, 1), Num(q.secondsQ1, 1), Num(q.secondsQ3, 1));
        // The notes take a row of their own under the question, across the
        // figures, so that the table keeps to the width of the page.
        if (!flags.isEmpty())
            h += QStringLiteral("<tr class=\"flag notes\"><td></td><td class=\"flags\" colspan=\"13\">%1</td></tr>\n")
                     .arg(flags.join(QStringLiteral("; ")));
    }
    h += QStringLiteral(
        "</tbody></table>\n<p class=\"small muted\">Лекота — делът на верните отговори (1 — всички са "
        "отговорили "
        "вярно). СО — стандартно отклонение на резултата по въпроса. Дискриминация — доколко въпросът "
        "разграничава учениците, добре представили се на останалата част от теста, от по-слабите (от −1 "
        "до 1). Ефективност — дискриминацията спрямо най-голямата, която лекотата на въпроса позволява (от "
        "−1 до 1). Подсказка, помощ и "
        "обяснение — делът на учениците, които са ги отворили. Редовете с бележки са оцветени.</p>\n");
    WriteMethod(h);
}

void WriteChoices(QString& h, const TestReport& t) {
    // The heading and all the rows must have the same number of columns. The width starts from the
    // test's number of answers and grows if a question lists more; a question with fewer gets
    // empty cells at the end.
    int width = t.answerCount;
    for (const QuestionStats& q : t.questions) width = std::max(width, static_cast<int>(q.answers.size()));
    h += QStringLiteral("<h3>Избрани отговори</h3>\n<table class=\"choices\"><thead><tr><th>№</th>");
    for (int a = 1; a <= width; ++a) h += QStringLiteral("<th>Отговор %1</th>").arg(a);
    h += QStringLiteral("<th>Без отговор</th></tr></thead><tbody>\n");
    for (const QuestionStats& q : t.questions) {
        h += QStringLiteral("<tr><td class=\"n\">%1</td>").arg(Int(q.number));
        for (int a = 1; a <= width; ++a) {
            // The answer is looked up by its number and not by its place in the list, so a gap in
            // the list cannot shift the counts under a wrong heading. An answer that is not found
            // leaves the cell empty, which differs from a 0, an answer that nobody chose.
            const auto found = std::find_if(q.answers.begin(), q.answers.end(),
                                            [a](const AnswerChoice& c) { return c.answer == a; });
            if (found == q.answers.end()) {
                h += QStringLiteral("<td></td>");
                continue;
            }
            // Without thirds no count of them is shown: a 0 would read as
            // "nobody of the strong students".
            const QString byThirds =
                t.test.thirdSize > 0 ? QStringLiteral("<span class=\"thirds\">горни %1 · долни %2</span>")
                                           .arg(Int(found->chosenByUpper), Int(found->chosenByLower))
                                     : QString();
            // For an answer in the key marked by 14 students, 6 of the upper third and 3 of the
            // lower, the cell gets the class "n choice key", the text "14 ✓" and under it the line
            // with 6 and 3.
            h += QStringLiteral("<td class=\"n choice%1\">%2%3%4</td>")
                     .arg(found->inKey ? QStringLiteral(" key") : QString(), Int(found->chosen),
                          found->inKey ? QStringLiteral("&nbsp;✓") : QString(), byThirds);
        }
        h += QStringLiteral("<td class=\"n\">%1</td></tr>\n").arg(Int(q.unanswered));
    }
    h += QStringLiteral(
        "</tbody></table>\n<p class=\"small muted\">Във всяка клетка: колко ученици са избрали отговора "
        "(номерът е "
        "по реда в съдържанието на теста, не по реда на екрана), а под това — колко от тях са в горната и в "
        "долната третина на класа по точки. Верните отговори са отбелязани с ✓ и оцветени. Грешен отговор, "
        "избран от много ученици от горната третина, заслужава преглед.");
    // Finishes the paragraph opened above with one sentence about the thirds; the closing tag
    // comes after the switch. There is no default, so that a compiler which checks switches over
    // an enum can point here when Thirds gets a new value.
    switch (t.test.thirds) {
        case TestStats::Thirds::Split:
            h += QStringLiteral(" Във всяка третина има по %1 %2.")
                     .arg(Int(t.test.thirdSize),
                          t.test.thirdSize == 1 ? QStringLiteral("ученик") : QStringLiteral("ученици"));
            break;
        case TestStats::Thirds::OneStudent:
            h += QStringLiteral(" С един ученик третини няма.");
            break;
        case TestStats::Thirds::NotApart:
            h += QStringLiteral(
                " Тук третини няма: толкова ученици имат еднакъв брой точки, че кой е в горната и кой в долната "
                "третина би решило името на файла.");
            break;
    }
    h += QStringLiteral("</p>\n");
}

void WriteCharts(QString& h, const TestReport& t, int index) {
    h += QStringLiteral("<div class=\"charts\"><h3>Графики</h3>\n");
    // The SVG and the caption are joined on as markup, outside arg, so a percent sign in them is
    // not taken for a place to fill. Only the chart's note is escaped. The id is made of the
    // test's number and the chart's name, as in "chart-2-seconds", which keeps it unique on a page
    // with many tests.
    const auto figure = [&h, index](const ChartSvg& chart, const char* id, const QString& caption) {
        h += QStringLiteral("<figure id=\"chart-%1-%2\">\n").arg(QString::number(index), QLatin1String(id)) +
             chart.svg + QStringLiteral("\n<figcaption>") + caption;
        if (!chart.note.isEmpty())
            h += QStringLiteral(" <span class=\"note\">%1</span>").arg(Esc(chart.note));
        h += QStringLiteral("</figcaption>\n</figure>\n");
    };
    figure(PercentDistributionChart(t), "percents",
           QStringLiteral("Брой ученици във всеки интервал от десет процента; цветът е оценката от файла."));
    // The limits 0,2 and 0,9 are written out in this caption and do not follow kTooHardBelow,
    // kTooEasyAbove and kWeakDiscriminationBelow: when a constant changes, the caption has to be
    // changed by hand.
    figure(ItemAnalysisChart(t), "questions",
           QStringLiteral(
               "Всеки въпрос е точка с номера си. Вляво от 0,2 — твърде труден, вдясно от 0,9 — твърде "
               "лесен, под 0,2 — слабо разграничава силните от слабите ученици; червените имат бележка."));
    figure(
        SecondsChart(t), "seconds",
        QStringLiteral("За всеки въпрос кутията е от първия до третия квартил на секундите, чертата в нея — "
                       "медианата, мустаците — най-малко и най-много секунди."));
    h += QStringLiteral("</div>\n");
}

void WriteTest(QString& h, const TestReport& t, int index) {
    // The id is the target of the links at the top of the page, so the index passed in must be the
    // number that WriteHtml puts in the link.
    h += QStringLiteral("<section class=\"test\" id=\"test-%1\">\n<h2>Тест %2 — %3 %4</h2>\n")
             .arg(QString::number(index), Esc(t.testIdentifier), Int(t.test.students),
                  Plural(t.test.students, QStringLiteral("ученик"), QStringLiteral("ученици")));
    WriteFigures(h, t);
    WriteClassList(h, t);
    WriteQuestions(h, t);
    WriteChoices(h, t);
    WriteCharts(h, t, index);
    h += QStringLiteral("</section>\n");
}

// The section is written even when nothing was left out, with a sentence that says so; its absence
// would leave the teacher unsure whether the files had been checked at all. Folders are listed in
// the same table as files.
void WriteLeftOut(QString& h, const ClassReport& r) {
    h += QStringLiteral("<section class=\"left-out\" id=\"left-out\">\n<h3>Файлове извън отчета</h3>\n");
    if (r.leftOut.empty()) {
        h += QStringLiteral("<p>Всички прочетени файлове са в отчета.</p>\n</section>\n");
        return;
    }
    h += QStringLiteral(
        "<table class=\"left\"><thead><tr><th>Файл</th><th>Причина</th></tr></thead><tbody>\n");
    std::size_t shown = 0;
    for (const LeftOut& l : r.leftOut) {
        // The same cut as for the classes: 2000 rows at most, and the line after the table counts
        // the rest.
        if (++shown > kLongestListOnPage) break;
        h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n").arg(FilePath(l.file), Esc(l.reason));
    }
    h += QStringLiteral("</tbody></table>\n");
    if (r.leftOut.size() > kLongestListOnPage)
        h += QStringLiteral("<p class=\"advice\">… и още %1: всички са в листа „Извън отчета“ на работната "
                            "книга и в leftout.csv, които командата записва с --xlsx и --csv.</p>\n")
                 .arg(Int(static_cast<int>(r.leftOut.size() - kLongestListOnPage)));
    h += QStringLiteral("</section>\n");
}

}  // namespace

// The page is built whole in memory, from the head to the last test, and only then handed over for
// saving; the status of the saving is the result of the function. The limits on the long lists
// keep this string to a reasonable size.
WriteStatus WriteHtml(const ClassReport& report, const QString& path) {
    // Nothing may be loaded: no script, no picture, no font, no frame, and
    // no form can send anything. The one style sheet is named by its hash,
    // so that not even a style can be slipped in.
    const QByteArray style = QByteArray(kStyle);
    // The browser hashes everything between the style tags and compares it with this value. The
    // same bytes are therefore written further down with nothing added: one extra line break there
    // would change the hash, and the page would appear without any styling.
    const QString styleHash =
        QString::fromLatin1(QCryptographicHash::hash(style, QCryptographicHash::Sha256).toBase64());
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"bg\">\n<head>\n<meta charset=\"utf-8\">\n");
    // A policy given in a meta element governs only what follows it, so it has to stand before the
    // style sheet in the head.
    h += QStringLiteral(
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
             "style-src 'sha256-%1'; base-uri 'none'; form-action 'none'\">\n")
             .arg(styleHash);
    h += QStringLiteral(
        "<meta name=\"referrer\" content=\"no-referrer\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    h += QStringLiteral("<title>Отчет за класа — %1</title>\n").arg(Esc(report.folder));
    h += QStringLiteral("<style>") + QString::fromUtf8(style) + QStringLiteral("</style>\n</head>\n<body>\n");

    // The sum runs over the tests, so a student who sat two tests counts twice, in step with the
    // files, of which there are two as well.
    int students = 0;
    for (const TestReport& t : report.tests) students += t.test.students;
    h += QStringLiteral("<header>\n<h1>Отчет за класа</h1>\n");
    h += QStringLiteral("<p>Папка: %1</p>\n").arg(Esc(report.folder));
    // Files and folders apart: every file found is in the report or left out.
    const int filesLeftOut = static_cast<int>(report.leftOut.size()) - report.foldersLeftOut;
    // With five entries left out, two of them folders, the text is "3 файла и 2 папки"; the
    // folders are mentioned only when there are some. Counting them as files would make the sum of
    // this line exceed the files found.
    QString leftOut = QStringLiteral("%1 %2").arg(
        Int(filesLeftOut), Plural(filesLeftOut, QStringLiteral("файл"), QStringLiteral("файла")));
    if (report.foldersLeftOut > 0)
        leftOut += QStringLiteral(" и %1 %2").arg(
            Int(report.foldersLeftOut), Plural(report.foldersLeftOut, QStringLiteral("папка"), QStringLiteral("папки")));
    h += QStringLiteral("<p>Намерени файлове: %1; в отчета: %2 %3 в %4 %5; извън отчета: %6.</p>\n")
             .arg(Int(report.filesRead), Int(students),
                  Plural(students, QStringLiteral("ученик"), QStringLiteral("ученици")),
                  Int(static_cast<int>(report.tests.size())),
                  Plural(static_cast<int>(report.tests.size()), QStringLiteral("тест"),
                         QStringLiteral("теста")),
                  leftOut);
    // The locale is named, so the month is in Bulgarian whatever the language of the computer.
    // Because of this time, two reports on the same folder are not equal byte for byte.
    h += QStringLiteral("<p class=\"small muted\">Съставен на %1.</p>\n")
             .arg(QLocale(QLocale::Bulgarian)
                      .toString(QDateTime::currentDateTime(), QStringLiteral("d MMMM yyyy, HH:mm")));
    if (!report.tests.empty()) {
        h += QStringLiteral("<nav><p>Тестове: ");
        QStringList links;
        // The links use the number of the test and not its identifier, which comes from a file and
        // might hold blanks or quotes. The numbers start at 1 here and in the loop that writes the
        // tests; the two must stay in step.
        for (std::size_t i = 0; i < report.tests.size(); ++i)
            links << QStringLiteral("<a href=\"#test-%1\">%2</a>")
                         .arg(QString::number(i + 1), Esc(report.tests[i].testIdentifier));
        h += links.join(QStringLiteral(", ")) + QStringLiteral("</p></nav>\n");
    } else {
        h += QStringLiteral("<p>В папката няма файлове с резултати, които да влязат в отчета.</p>\n");
    }
    h += QStringLiteral("</header>\n");
    // The files left out come first: a student missing from the report is
    // the first thing the teacher must see.
    WriteLeftOut(h, report);

    for (std::size_t i = 0; i < report.tests.size(); ++i)
        WriteTest(h, report.tests[i], static_cast<int>(i + 1));
    h += QStringLiteral("</body>\n</html>\n");
    // The bytes must be UTF-8, as the meta element in the head declares.
    return detail::SaveWhole(path, h.toUtf8());
}

}  // namespace kv::report
