// The report's tables for a spreadsheet: an .xlsx workbook with a sheet per
// table, and the same tables as CSV files in the form of the program's
// results files. Both are built from one description of the tables, so the
// workbook and the CSV always say the same.
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "platform/cp1251.h"
#include "report/report_writers.h"
#include "report/save_file.h"

namespace kv::report {
namespace {

struct Text {
    QString text;
};
// A number with the workbook's format for it (none: as the spreadsheet
// shows any number). The value is never rounded: the format only shows it.
struct Number {
    double value = 0;
    const char* format = nullptr;
};
using Cell = std::variant<std::monostate, Number, Text, QDateTime>;  // empty, number, text, date and time

// How the workbook shows shares, ratios and seconds.
const char* const kShare = "0%";        // 0.25 as 25%
const char* const kRatio = "0.000";     // facility, discrimination, alpha
const char* const kDecimal = "0.00";    // points, means, spreads
const char* const kSeconds = "0.0";

struct Table {
    QString sheet;  // the sheet's name before it is made fit for a workbook
    QString csvName;
    QStringList header;
    std::vector<double> widths;  // in characters, one per column
    std::vector<std::vector<Cell>> rows;
    int keyColumn = -1;   // the keys: text, centred, so that a weight beside it does not run into it
    int wrapColumn = -1;  // a long text (notes, reasons), wrapped within its width
    // A table of a row for each student or file is not held whole: its
    // rows are made one at a time as they are written, so that a school's
    // year of students is not in memory twice.
    std::size_t generated = 0;
    std::function<std::vector<Cell>(std::size_t)> generate{};

    [[nodiscard]] std::size_t size() const { return generate ? generated : rows.size(); }
    template <typename Sink>
    void forEachRow(Sink sink) const {
        if (generate) {
            for (std::size_t i = 0; i < generated; ++i) sink(generate(i));
        } else {
            for (const auto& row : rows) sink(row);
        }
    }
};

// The workbook keeps a number with 16 significant digits (libxlsxwriter
// writes it with "%.16G"), where a double can need 17 to be read back to
// its last bit. Every number of the tables is first made the double nearest
// its 16-digit form, so that the workbook and the CSV hold the very same
// number; it differs from the one computed by less than a part in 10^16.
double SixteenDigits(double value) {
    if (value == std::trunc(value) && std::abs(value) < 9007199254740992.0) return value;  // whole: exact
    std::array<char, 32> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 16);
    if (error != std::errc()) return value;
    double rounded = value;
    std::from_chars(text.data(), end, rounded);
    return rounded;
}

Cell Num(double value, const char* format = nullptr) {
    return std::isfinite(value) ? Cell(Number{SixteenDigits(value), format}) : Cell();
}
Cell Num(const std::optional<double>& value, const char* format = nullptr) {
    return value ? Num(*value, format) : Cell();
}
Cell Str(const QString& text) { return Text{text}; }

// The number in class is a number where it is one (the file writes " 7"),
// so that the class list sorts 1, 2, 10; anything else stays as typed.
Cell NumberInClass(const QString& number) {
    const QString digits = number.trimmed();
    if (digits.isEmpty() || digits.size() > 9) return Str(number);
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Str(number);
    return Num(digits.toInt());
}

// A key as the numbers of its right answers, "3" or "2+4", always text: the
// results file's mask "0010" would become the number 10 in any spreadsheet
// that opens the CSV, a list with a comma would become a decimal in a
// Bulgarian one, and a column of numbers and text side by side reads badly
// ("2" right-aligned beside "2+4" left-aligned reads "22+4").
Cell Key(const QString& mask) {
    QStringList numbers;
    for (qsizetype i = 0; i < mask.size(); ++i)
        if (mask.at(i) == QLatin1Char('1')) numbers << QString::number(i + 1);
    return Str(numbers.join(QLatin1Char('+')));
}
Cell YesNo(bool yes) { return Text{yes ? QStringLiteral("да") : QStringLiteral("не")}; }
Cell When(const QDateTime& when) { return when.isValid() ? Cell(when) : Cell(); }

// Control characters have no place in a cell: an escape sequence would reach
// the teacher's terminal, and XML cannot hold most of them at all.
QString BlankControls(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) c = QLatin1Char(' ');
    }
    return out;
}

// A test's identifier as a part of a file name: no folder separator, nothing
// Windows refuses in a name, and no leading dot.
QString FileNamePart(const QString& identifier) {
    QString out = BlankControls(identifier).trimmed();
    for (QChar& c : out)
        if (QStringLiteral("/\\:*?\"<>| ").contains(c)) c = QLatin1Char('_');
    if (out.startsWith(QLatin1Char('.'))) out[0] = QLatin1Char('_');
    if (out.isEmpty()) out = QStringLiteral("_");
    return out;
}

std::vector<QString> UniqueFileParts(const ClassReport& report) {
    std::vector<QString> parts;
    QSet<QString> taken;
    for (const TestReport& t : report.tests) {
        const QString base = FileNamePart(t.testIdentifier);
        QString part = base;
        for (int n = 2; taken.contains(part.toCaseFolded()); ++n)
            part = QStringLiteral("%1-%2").arg(base).arg(n);
        taken.insert(part.toCaseFolded());
        parts.push_back(part);
    }
    return parts;
}

Table Students(const TestReport& t, const QString& part) {
    Table table{QStringLiteral("Ученици %1").arg(t.testIdentifier),
                QStringLiteral("%1-ученици.csv").arg(part),
                {QStringLiteral("Клас"), QStringLiteral("№"), QStringLiteral("Име"), QStringLiteral("Начало"),
                 QStringLiteral("Точки"), QStringLiteral("Най-много точки"), QStringLiteral("Процент"),
                 QStringLiteral("Оценка"), QStringLiteral("Отговорени"), QStringLiteral("Верни"),
                 QStringLiteral("Секунди"), QStringLiteral("Възстановен"), QStringLiteral("Повторен"),
                 QStringLiteral("Файл")},
                {8, 5, 32, 19, 8, 9, 9, 16, 11, 8, 9, 12, 10, 22},
                {}};
    table.generated = t.students.size();
    table.generate = [&t](std::size_t i) -> std::vector<Cell> {
        const StudentRow& s = t.students[i];
        return {Str(s.klas),       NumberInClass(s.number), Str(s.name),     When(s.started), Num(s.points),
                Num(s.maxPoints),  Num(s.percent),          Str(s.grade),    Num(s.answered), Num(s.right),
                Num(s.seconds),    YesNo(s.recovered),      YesNo(s.repeated), Str(s.file)};
    };
    return table;
}

Table Questions(const TestReport& t, const QString& part) {
    Table table{
        QStringLiteral("Въпроси %1").arg(t.testIdentifier),
        QStringLiteral("%1-въпроси.csv").arg(part),
        {QStringLiteral("Въпрос"), QStringLiteral("Тежест"), QStringLiteral("Ключ"), QStringLiteral("Ученици"),
         QStringLiteral("Верни"), QStringLiteral("Без отговор"), QStringLiteral("Лекота"),
         QStringLiteral("Стандартно отклонение"), QStringLiteral("Дискриминация"),
         QStringLiteral("Ефективност"), QStringLiteral("Дял с подсказка"), QStringLiteral("Дял с помощ"),
         QStringLiteral("Дял с обяснение"), QStringLiteral("Секунди медиана"), QStringLiteral("Секунди Q1"),
         QStringLiteral("Секунди Q3"), QStringLiteral("Секунди най-малко"),
         QStringLiteral("Секунди най-много"), QStringLiteral("Бележки")},
        {8, 7, 8, 9, 7, 11, 9, 12, 13, 11, 10, 10, 10, 10, 9, 9, 10, 10, 40},
        {},
        2,
        18};
    for (const QuestionStats& q : t.questions)
        table.rows.push_back({Num(q.number), Num(q.weight), Key(q.key), Num(q.students), Num(q.right),
                              Num(q.unanswered), Num(q.facility, kRatio), Num(q.sd, kRatio),
                              Num(q.discrimination, kRatio), Num(q.efficiency, kRatio), Num(q.hintShare, kShare),
                              Num(q.helpShare, kShare), Num(q.explanationShare, kShare),
                              Num(q.secondsMedian, kSeconds), Num(q.secondsQ1, kSeconds),
                              Num(q.secondsQ3, kSeconds), Num(q.secondsMin), Num(q.secondsMax),
                              Str(q.flags.join(QStringLiteral("; ")))});
    return table;
}

Table Answers(const TestReport& t, const QString& part) {
    Table table{QStringLiteral("Отговори %1").arg(t.testIdentifier),
                QStringLiteral("%1-отговори.csv").arg(part),
                {QStringLiteral("Въпрос"), QStringLiteral("Отговор"), QStringLiteral("В ключа"),
                 QStringLiteral("Избрали"), QStringLiteral("От горната третина"),
                 QStringLiteral("От долната третина")},
                {8, 8, 8, 8, 17, 17},
                {}};
    // Without thirds (one student, or a class whose points do not split)
    // their columns are empty, not 0.
    const bool thirds = t.test.thirdSize > 0;
    for (const QuestionStats& q : t.questions)
        for (const AnswerChoice& a : q.answers)
            table.rows.push_back({Num(q.number), Num(a.answer), YesNo(a.inKey), Num(a.chosen),
                                  thirds ? Num(a.chosenByUpper) : Cell(), thirds ? Num(a.chosenByLower) : Cell()});
    return table;
}

// The test's own figures, as they were computed: the page rounds them, the
// table does not.
Table Figures(const TestReport& t, const QString& part) {
    Table table{QStringLiteral("Показатели %1").arg(t.testIdentifier),
                QStringLiteral("%1-показатели.csv").arg(part),
                {QStringLiteral("Показател"), QStringLiteral("Стойност")},
                {34, 14},
                {}};
    const TestStats& s = t.test;
    const auto row = [&table](const char* name, Cell value) {
        table.rows.push_back({Str(QString::fromUtf8(name)), std::move(value)});
    };
    row("Ученици", Num(s.students));
    row("Въпроси", Num(s.questions));
    row("Най-много точки", Num(s.maxPoints));
    row("Средно точки", Num(s.mean, kDecimal));
    row("Медиана на точките", Num(s.median, kDecimal));
    row("Стандартно отклонение на точките", Num(s.sd, kDecimal));
    row("Алфа на Кронбах", Num(s.alpha, kRatio));
    row("Стандартна грешка на измерването", Num(s.sem, kDecimal));
    row("Среден процент", Num(s.meanPercent, kDecimal));
    row("Ученици във всяка третина", Num(s.thirdSize));
    return table;
}

Table LeftOutFiles(const ClassReport& r) {
    Table table{QStringLiteral("Извън отчета"),
                QStringLiteral("leftout.csv"),
                {QStringLiteral("Файл"), QStringLiteral("Причина")},
                {28, 80},
                {},
                -1,
                1};
    table.generated = r.leftOut.size();
    table.generate = [&r](std::size_t i) -> std::vector<Cell> {
        return {Str(r.leftOut[i].file), Str(r.leftOut[i].reason)};
    };
    return table;
}

std::vector<Table> Tables(const ClassReport& report) {
    std::vector<Table> tables;
    const std::vector<QString> parts = UniqueFileParts(report);
    for (std::size_t i = 0; i < report.tests.size(); ++i) {
        tables.push_back(Figures(report.tests[i], parts[i]));
        tables.push_back(Students(report.tests[i], parts[i]));
        tables.push_back(Questions(report.tests[i], parts[i]));
        tables.push_back(Answers(report.tests[i], parts[i]));
    }
    tables.push_back(LeftOutFiles(report));
    return tables;
}

// ---- CSV ----

// What a spreadsheet of each language takes for a number: under a Bulgarian
// locale a decimal comma, so the fields are separated by semicolons; under
// an English one a decimal point and commas.
struct CsvForm {
    QChar separator;
    QChar decimal;
};

CsvForm FormOf(CsvLocale locale) {
    return locale == CsvLocale::Bulgarian ? CsvForm{QLatin1Char(';'), QLatin1Char(',')}
                                          : CsvForm{QLatin1Char(','), QLatin1Char('.')};
}

// Whether a spreadsheet would take a text for something else: a number
// ("0010", "1e5", "1 000", "5.50" or "2,00", whichever the decimal sign), a
// date or a time ("10/1", "10.1", "12:30"), a share ("50%"), an amount
// ("(3)", "$5") or a truth value. LibreOffice with its own defaults reads
// the plain numbers; with "detect special numbers", or another spreadsheet,
// the rest too. A text with a letter (other than an exponent's e) is safe.
bool LooksLikeAValue(const QString& text) {
    const QString t = text.trimmed();
    static const QStringList truths = {QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("ИСТИНА"),
                                       QStringLiteral("НЕИСТИНА")};
    for (const QString& truth : truths)
        if (t.compare(truth, Qt::CaseInsensitive) == 0) return true;
    bool digit = false;
    for (const QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
            continue;
        }
        if (!QStringLiteral(" .,:;/-+%()eE$\u20AC\u00A0\u202F").contains(c)) return false;
    }
    return digit;
}

// A text field: no control characters; a leading apostrophe where a
// spreadsheet would start a formula or take the text for a number, a date
// or another value (LibreOffice keeps the apostrophe as a part of the text,
// so the field stays text whatever the options it is opened with); and
// quotes around a field that holds a separator of either form or a quote.
// LibreOffice's import separates by commas, semicolons and tabs alike
// unless told otherwise, so a comma in a field must be quoted in either
// form.
QString CsvText(const QString& text, const CsvForm& form) {
    QString field = BlankControls(text);
    if (!field.isEmpty() && (QStringLiteral("=+-@").contains(field.at(0)) || LooksLikeAValue(field)))
        field.prepend(QLatin1Char('\''));
    if (field.contains(form.separator) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char(',')) ||
        field.contains(QLatin1Char(';'))) {
        field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

// A number whole, with as many digits as it takes to be read back the same
// and no exponent, with the locale's decimal separator; a decimal comma in
// quotes, so that a spreadsheet separating by commas as well (LibreOffice's
// default) keeps "0,25" one field. Quotes do not make it text there.
QString CsvNumber(double value, const CsvForm& form) {
    if (value == 0) return QStringLiteral("0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) return text;
    text.replace(QLatin1Char('.'), form.decimal);
    return form.decimal == QLatin1Char(',') ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

QString CsvCell(const Cell& cell, const CsvForm& form) {
    if (const auto* number = std::get_if<Number>(&cell)) return CsvNumber(number->value, form);
    if (const auto* text = std::get_if<Text>(&cell)) return CsvText(text->text, form);
    // ISO 8601 with its "T": the one form LibreOffice reads as a date and
    // time under any language even with its import's defaults, which take
    // "2026-03-18 09:05:41" for text.
    if (const auto* when = std::get_if<QDateTime>(&cell))
        return when->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return {};
}

// The table as CSV, handed to `write` a piece at a time (some hundred
// kilobytes each): a table of a school's year is never whole in memory.
bool WriteCsvTable(const Table& table, const CsvForm& form, const std::function<bool(const QByteArray&)>& write) {
    QString text;
    const auto line = [&](const auto& cells, const auto& cellText) {
        bool first = true;
        for (const auto& cell : cells) {
            if (!first) text += form.separator;
            first = false;
            text += cellText(cell);
        }
        text += QLatin1String("\r\n");
    };
    line(table.header, [&](const QString& title) { return CsvText(title, form); });
    bool ok = true;
    table.forEachRow([&](const std::vector<Cell>& row) {
        if (!ok) return;
        line(row, [&](const Cell& cell) { return CsvCell(cell, form); });
        if (text.size() > 1 << 17) {
            ok = write(platform::encodeCp1251(text));
            text.clear();
        }
    });
    return ok && write(platform::encodeCp1251(text));
}

// ---- Workbook ----

// A sheet's name: at most 31 characters, none of those a workbook refuses
// ([ ] : * ? / \), no apostrophe at either end, and unlike every other
// sheet's name, letter case aside.
QString SheetName(const QString& wanted, QSet<QString>& taken) {
    QString base = BlankControls(wanted).simplified();
    for (QChar& c : base)
        if (QStringLiteral("[]:*?/\\").contains(c)) c = QLatin1Char('_');
    while (base.startsWith(QLatin1Char('\''))) base.remove(0, 1);
    if (base.isEmpty()) base = QStringLiteral("Лист");
    const auto fit = [](QString name, qsizetype room) {
        name.truncate(room);
        // A cut must not leave half of a surrogate pair, nor an apostrophe
        // at the end.
        if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
        while (name.endsWith(QLatin1Char('\''))) name.chop(1);
        return name.trimmed();
    };
    QString name = fit(base, LXW_SHEETNAME_MAX);
    for (int n = 2; name.isEmpty() || taken.contains(name.toCaseFolded()); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = fit(base, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    taken.insert(name.toCaseFolded());
    return name;
}

QByteArray XlsxText(const QString& text) {
    QString cell = BlankControls(text);
    cell.truncate(32767);  // the most a cell holds
    if (!cell.isEmpty() && cell.back().isHighSurrogate()) cell.chop(1);
    return cell.toUtf8();
}

// libxlsxwriter writes every number of the workbook (the cells' values,
// dates, column widths, margins) with the C library's printf, which follows
// the locale of the thread; QApplication sets it from the environment, so
// under bg_BG the library would write "0,7093" where the file's XML wants
// "0.7093", and a spreadsheet would read 0. While it exists, the calling
// thread formats numbers the C way; nothing else of its locale changes, and
// no other thread's.
class CNumbers {
public:
    CNumbers() {
        locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
        if (base == static_cast<locale_t>(nullptr)) return;
        numbers_ = newlocale(LC_NUMERIC_MASK, "C", base);
        if (numbers_ == static_cast<locale_t>(nullptr)) {
            freelocale(base);
            return;
        }
        previous_ = uselocale(numbers_);
    }
    ~CNumbers() {
        if (numbers_ == static_cast<locale_t>(nullptr)) return;
        uselocale(previous_);
        freelocale(numbers_);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;
    [[nodiscard]] bool active() const { return numbers_ != static_cast<locale_t>(nullptr); }

private:
    locale_t numbers_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// How wide a text shows, in the widths of a digit of the sheet's font (the
// unit of a column's width). Measured on DejaVu Sans, which LibreOffice
// puts in where the workbook's Calibri and its stand-in Carlito are both
// missing and which runs wider than either: what fits by this measure fits
// in Excel and in any LibreOffice. Bold letters are a tenth wider.
double TextWidth(const QString& text, bool bold) {
    static const QString widest = QStringLiteral("жфшщюмЖШЩЮМФ№%");
    double w = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char(' '))
            w += 0.55;
        else if (QStringLiteral(".,:;'!|").contains(c))
            w += 0.6;
        else if (QStringLiteral("-()[]/").contains(c))
            w += 0.75;
        else if (c.isDigit())
            w += 1.1;
        else if (widest.contains(c))
            w += c.isUpper() ? 2.1 : 1.75;
        else if (c.isUpper())
            w += 1.4;
        else
            w += 1.2;
    }
    return bold ? w : w * 0.9;
}

// A cell's room for its text: its width less the margins on either side.
constexpr double kCellMargins = 1.0;
// The height of a line of the sheet's 11-point text, in points, as Excel
// gives a row of one line.
constexpr double kLineHeight = 15.0;

// The lines a text takes wrapped within `room`, broken between words only:
// a word wider than the room would be broken inside, so the room must hold
// the widest word (FittedWidths sees to that for the titles).
int WrappedLines(const QString& text, double room, bool bold) {
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        double line = -1;  // nothing on the line yet
        ++lines;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const double w = TextWidth(word, bold);
            if (line < 0) {
                line = w;
            } else if (line + TextWidth(QStringLiteral(" "), bold) + w <= room) {
                line += TextWidth(QStringLiteral(" "), bold) + w;
            } else {
                ++lines;
                line = w;
            }
            // A word wider than the room takes as many lines as it spans.
            while (line > room && room > 0) {
                ++lines;
                line -= room;
            }
        }
    }
    return lines;
}

// The columns' widths, each wide enough for the widest word of its title,
// so that a title breaks between words ("Дискриминация" whole, never
// "Дискриминац|ия").
std::vector<double> FittedWidths(const Table& table) {
    std::vector<double> widths = table.widths;
    widths.resize(static_cast<std::size_t>(table.header.size()), 10);
    for (qsizetype c = 0; c < table.header.size(); ++c)
        for (const QString& word : table.header[c].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widths[static_cast<std::size_t>(c)] =
                std::max(widths[static_cast<std::size_t>(c)], std::ceil(TextWidth(word, true) + kCellMargins));
    return widths;
}

// The title row as tall as its longest wrapped title.
double TitleHeight(const Table& table, const std::vector<double>& widths) {
    int lines = 1;
    for (qsizetype c = 0; c < table.header.size(); ++c)
        lines = std::max(lines, WrappedLines(table.header[c], widths[static_cast<std::size_t>(c)] - kCellMargins, true));
    return lines * kLineHeight;
}

lxw_datetime XlsxWhen(const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), static_cast<double>(t.second())};
}

detail::Cause XlsxCause(lxw_error error) {
    const QString library = QString::fromUtf8(lxw_strerror(error));
    return {QStringLiteral("библиотеката за .xlsx върна грешка (%1)").arg(library),
            QStringLiteral("the .xlsx library returned an error (%1)").arg(library)};
}

}  // namespace

WriteStatus WriteXlsx(const ClassReport& report, const QString& path) {
    return detail::WriteXlsx(report, path, LXW_ROW_MAX - 1);
}

WriteStatus detail::WriteXlsx(const ClassReport& report, const QString& path, std::size_t sheetRows) {
    const QFileInfo target(path);
    // libxlsxwriter writes to a name of its own: a temporary file beside the
    // target, which takes the target's name when the workbook is complete.
    QTemporaryFile reserved(target.absolutePath() + QStringLiteral("/.%1.XXXXXX").arg(target.fileName()));
    if (!reserved.open())
        return detail::NotWritten(path, detail::OpenFailureCause(path, reserved.errorString()));
    reserved.setAutoRemove(false);
    const QString temporary = reserved.fileName();
    reserved.close();
    // The temporary file is private; the workbook is as readable as any other file the teacher saves.
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const auto fail = [&](const detail::Cause& cause) {
        QFile::remove(temporary);
        return detail::NotWritten(path, cause);
    };

    // Each row goes to disk once written, so that a school's year of
    // students does not sit in memory twice; the library's scratch files go
    // beside the workbook rather than into a temporary folder that may be
    // held in memory.
    QByteArray scratch = QFile::encodeName(target.absolutePath());
    const CNumbers cNumbers;
    if (!cNumbers.active())
        return fail({QStringLiteral("числата не могат да бъдат записани независимо от езика на системата"),
                     QStringLiteral("the numbers cannot be written independently of the system's language")});
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook)
        return fail({QStringLiteral("файлът не може да се създаде"), QStringLiteral("the file cannot be created")});

    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    format_set_bg_color(bold, 0xE8EEF6);
    format_set_text_wrap(bold);
    format_set_align(bold, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* keyFormat = workbook_add_format(workbook);
    format_set_align(keyFormat, LXW_ALIGN_CENTER);
    lxw_format* wrapFormat = workbook_add_format(workbook);
    format_set_text_wrap(wrapFormat);
    format_set_align(wrapFormat, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "dd.mm.yyyy hh:mm:ss");
    // One format for each number format the tables use.
    std::map<std::string, lxw_format*> numberFormats;
    const auto formatOf = [&](const char* code) -> lxw_format* {
        if (!code) return nullptr;
        auto [it, added] = numberFormats.try_emplace(code, nullptr);
        if (added) {
            it->second = workbook_add_format(workbook);
            format_set_num_format(it->second, code);
        }
        return it->second;
    };

    lxw_error error = LXW_NO_ERROR;
    const auto check = [&error](lxw_error e) {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR) error = e;
    };
    QSet<QString> taken;
    for (const Table& table : Tables(report)) {
        // The title row is as tall as its wrapped titles (a spreadsheet
        // keeps a row one line high unless told), every title broken
        // between words; the rows of the other cells follow their own text.
        const std::vector<double> widths = FittedWidths(table);
        // A sheet holds 1,048,576 rows: a table longer than that goes on in
        // a sheet of the same name with a number, its titles repeated.
        const std::size_t rowsPerSheet = std::max<std::size_t>(1, sheetRows);
        lxw_worksheet* sheet = nullptr;
        lxw_row_t row = 0;
        std::size_t written = 0;
        const auto startSheet = [&](std::size_t part) {
            const std::size_t rows = std::min(rowsPerSheet, table.size() - std::min(table.size(), part * rowsPerSheet));
            const QByteArray name =
                SheetName(part == 0 ? table.sheet : QStringLiteral("%1 (%2)").arg(table.sheet).arg(part + 1), taken)
                    .toUtf8();
            sheet = workbook_add_worksheet(workbook, name.constData());
            row = 0;
            if (!sheet) {
                check(LXW_ERROR_MEMORY_MALLOC_FAILED);
                return;
            }
            check(worksheet_set_row(sheet, 0, TitleHeight(table, widths), nullptr));
            for (qsizetype c = 0; c < table.header.size(); ++c) {
                const auto col = static_cast<lxw_col_t>(c);
                check(worksheet_write_string(sheet, 0, col, XlsxText(table.header[c]).constData(), bold));
                check(worksheet_set_column(sheet, col, col, widths[static_cast<std::size_t>(c)], nullptr));
            }
            worksheet_freeze_panes(sheet, 1, 0);
            // Printed on A4, as wide as the page, the titles on every page; a
            // wide table lies across the page.
            double width = 0;
            for (const double w : widths) width += w;
            worksheet_set_paper(sheet, 9);
            if (width > 90) worksheet_set_landscape(sheet);
            worksheet_fit_to_pages(sheet, 1, 0);
            worksheet_set_margins(sheet, 0.4, 0.4, 0.5, 0.5);
            check(worksheet_repeat_rows(sheet, 0, 0));
            if (!table.header.isEmpty())
                check(worksheet_print_area(sheet, 0, 0, static_cast<lxw_row_t>(rows),
                                           static_cast<lxw_col_t>(table.header.size() - 1)));
        };
        startSheet(0);
        if (!sheet) break;
        table.forEachRow([&](const std::vector<Cell>& cells) {
            if (!sheet) return;
            if (written > 0 && written % rowsPerSheet == 0) {
                startSheet(written / rowsPerSheet);
                if (!sheet) return;
            }
            ++written;
            ++row;
            // A long note or reason wraps, and its row grows to hold it; the
            // row's height must be set before its cells are written.
            if (table.wrapColumn >= 0 && static_cast<std::size_t>(table.wrapColumn) < cells.size()) {
                if (const auto* text = std::get_if<Text>(&cells[static_cast<std::size_t>(table.wrapColumn)])) {
                    const int lines = WrappedLines(
                        BlankControls(text->text), widths[static_cast<std::size_t>(table.wrapColumn)] - kCellMargins,
                        false);
                    if (lines > 1) check(worksheet_set_row(sheet, row, lines * kLineHeight, nullptr));
                }
            }
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const auto col = static_cast<lxw_col_t>(c);
                const Cell& cell = cells[c];
                if (const auto* number = std::get_if<Number>(&cell)) {
                    check(worksheet_write_number(sheet, row, col, number->value, formatOf(number->format)));
                } else if (const auto* text = std::get_if<Text>(&cell)) {
                    // Always a string cell: a name that begins with "=" is a
                    // name, not a formula.
                    lxw_format* format = static_cast<int>(c) == table.keyColumn    ? keyFormat
                                         : static_cast<int>(c) == table.wrapColumn ? wrapFormat
                                                                                   : nullptr;
                    if (!text->text.isEmpty())
                        check(worksheet_write_string(sheet, row, col, XlsxText(text->text).constData(), format));
                } else if (const auto* when = std::get_if<QDateTime>(&cell)) {
                    lxw_datetime value = XlsxWhen(*when);
                    check(worksheet_write_datetime(sheet, row, col, &value, date));
                }
            }
        });
    }
    const lxw_error closed = workbook_close(workbook);
    if (error != LXW_NO_ERROR) return fail(XlsxCause(error));
    if (closed != LXW_NO_ERROR) {
        const bool full = closed == LXW_ERROR_ZIP_FILE_OPERATION || closed == LXW_ERROR_ZIP_FILE_ADD ||
                          closed == LXW_ERROR_ZIP_CLOSE || closed == LXW_ERROR_CREATING_TMPFILE;
        return fail(full ? detail::DiskFull(QString::fromUtf8(lxw_strerror(closed))) : XlsxCause(closed));
    }
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0)
    {
        const QString system = QString::fromLocal8Bit(std::strerror(errno));
        return fail({QStringLiteral("готовият файл не може да замести стария (%1)").arg(system),
                     QStringLiteral("the finished file cannot replace the old one (%1)").arg(system)});
    }
    return {};
}

WriteStatus WriteCsv(const ClassReport& report, const QString& folder, CsvLocale locale) {
    const QDir dir(folder);
    const CsvForm form = FormOf(locale);
    for (const Table& table : Tables(report)) {
        WriteStatus status = detail::SaveStreamed(dir.filePath(table.csvName), [&](const auto& write) {
            return WriteCsvTable(table, form, write);
        });
        if (!status.ok) return status;
    }
    return {};
}

}  // namespace kv::report
