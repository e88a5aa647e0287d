#include "results/results_reader.h"

#include "platform/cp1251.h"

#include <QStringList>

#include <cmath>

namespace kv::results {
namespace {

// One record of the file: its fields and the line it starts on (1-based).
struct Record {
    QStringList fields;
    int line = 0;
};

struct Split {
    std::vector<Record> records;
    bool endsWithLineBreak = true;
    bool openQuote = false;
};

bool IsLineEnd(const QString& text, qsizetype i) {
    return text.at(i) == QLatin1Char('\n') ||
           (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'));
}

qsizetype SkipLineEnd(const QString& text, qsizetype i) { return text.at(i) == QLatin1Char('\r') ? i + 2 : i + 1; }

// The comma-separated form: RFC 4180 quoting, as the written arguments use
// it; a quoted field keeps its line breaks.
Split SplitCsv(const QString& text) {
    Split out;
    Record record{{}, 1};
    QString field;
    int line = 1;
    qsizetype i = 0;
    bool quoted = false;
    bool fieldStarted = false;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = false;
                ++i;
                continue;
            }
            if (c == QLatin1Char('\n')) ++line;
            field += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char(',')) {
            record.fields << field;
            field.clear();
            fieldStarted = false;
            ++i;
            continue;
        }
        if (IsLineEnd(text, i)) {
            record.fields << field;
            out.records.push_back(std::move(record));
            field.clear();
            fieldStarted = false;
            i = SkipLineEnd(text, i);
            ++line;
            record = Record{{}, line};
            continue;
        }
        // The rest of an unquoted field up to its comma or line break, at
        // once: a school's year of files is millions of fields. A lone CR is
        // part of the field, one character at a time.
        qsizetype end = i;
        while (end < text.size() && text.at(end) != QLatin1Char(',') && text.at(end) != QLatin1Char('\n') &&
               text.at(end) != QLatin1Char('\r'))
            ++end;
        if (end == i) {
            field += c;
            ++i;
        } else {
            field += QStringView(text).mid(i, end - i);
            i = end;
        }
        fieldStarted = true;
    }
    out.openQuote = quoted;
    if (fieldStarted || !record.fields.isEmpty() || !field.isEmpty()) {
        record.fields << field;
        out.records.push_back(std::move(record));
        out.endsWithLineBreak = false;
    }
    return out;
}

// The tab-separated form: a record per line; line breaks and tabs inside an
// argument are marks, so a line never holds more than one record.
Split SplitTxt(const QString& text) {
    Split out;
    qsizetype start = 0;
    int line = 1;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !IsLineEnd(text, end)) ++end;
        out.records.push_back(Record{text.mid(start, end - start).split(QLatin1Char('\t')), line});
        if (end == text.size()) {
            out.endsWithLineBreak = false;
            break;
        }
        start = SkipLineEnd(text, end);
        ++line;
    }
    return out;
}

// The safe form puts an apostrophe before a field that a spreadsheet would
// take for a formula or a quoted field; the report shows what was typed.
QString UndoGuard(const QString& field) {
    if (field.size() >= 2 && field.at(0) == QLatin1Char('\'')) {
        const QChar c = field.at(1);
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
            c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('"'))
            return field.mid(1);
    }
    return field;
}

// A number in the file's fixed form: " 7" or "-1".
std::optional<int> FixedInt(const QString& text) {
    if (text.size() < 2 || (text.at(0) != QLatin1Char(' ') && text.at(0) != QLatin1Char('-'))) return std::nullopt;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<double> FixedNumber(const QString& text) {
    if (text.size() < 2 || (text.at(0) != QLatin1Char(' ') && text.at(0) != QLatin1Char('-'))) return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// An answer mask of a question line: width digits "0"/"1", then blanks up
// to six characters.
bool IsMask(const QString& field, int width) {
    if (field.size() != 6 || width < 1 || width > 6) return false;
    for (int i = 0; i < 6; ++i) {
        const QChar c = field.at(i);
        if (i < width ? (c != QLatin1Char('0') && c != QLatin1Char('1')) : c != QLatin1Char(' ')) return false;
    }
    return true;
}

int MaskWidth(const QString& field) {
    int width = 0;
    while (width < field.size() && (field.at(width) == QLatin1Char('0') || field.at(width) == QLatin1Char('1')))
        ++width;
    return width;
}

// Why a file is refused, in Bulgarian and in English.
struct Why {
    QString bg;
    QString en;
    Why operator+(const Why& more) const { return {bg + more.bg, en + more.en}; }
};

ReadOutcome Refuse(ReadFailure failure, const Why& why) { return ReadOutcome{std::nullopt, failure, why.bg, why.en}; }

Why OnLine(int line) { return {QStringLiteral("ред %1: ").arg(line), QStringLiteral("line %1: ").arg(line)}; }

const Why kNotResults{QStringLiteral("не е файл с резултати от тест"), QStringLiteral("not a results file of a test")};

}  // namespace

ReadOutcome ReadResults(const QByteArray& bytes, bool keepArguments) {
    if (bytes.isEmpty())
        return Refuse(ReadFailure::NotResults, {QStringLiteral("файлът е празен"), QStringLiteral("the file is empty")});
    if (bytes.contains('\0'))
        return Refuse(ReadFailure::NotResults,
                      kNotResults + Why{QStringLiteral(" (двоичен файл)"), QStringLiteral(" (a binary file)")});
    const QString text = platform::decodeCp1251(bytes);

    const QStringList identity = titles::Identity();
    const QString start = identity.front();
    ResultsRecord result;
    if (text.startsWith(start + QLatin1Char(',')))
        result.form = ResultsForm::Csv;
    else if (text.startsWith(start + QLatin1Char('\t')))
        result.form = ResultsForm::Txt;
    else
        return Refuse(ReadFailure::NotResults,
                      kNotResults + Why{QStringLiteral(": първият ред не е заглавният ред на файл с резултати"),
                                        QStringLiteral(": the first line is not the title line of a results file")});

    const Split split = result.form == ResultsForm::Csv ? SplitCsv(text) : SplitTxt(text);
    const std::vector<Record>& records = split.records;

    // The header line.
    const QStringList& header = records.front().fields;
    if (header.size() != 12 || header.mid(0, 4) != identity || header[5] != titles::Date() ||
        header[7] != titles::Time() || header[9] != titles::Permutation() || header[11] != titles::Additional())
        return Refuse(ReadFailure::NotResults,
                      kNotResults + Why{QStringLiteral(": заглавният ред е с друг вид"),
                                        QStringLiteral(": the title line has another form")});
    if (!header[4].isEmpty() && header[4] != titles::RecoveredMarker())
        return Refuse(ReadFailure::Damaged, OnLine(1) + Why{QStringLiteral("непознат текст в петото поле на заглавния ред"),
                                                            QStringLiteral("unknown text in the fifth field of the title line")});
    result.recovered = !header[4].isEmpty();
    const QDate date = QDate::fromString(header[6], titles::DateFormat());
    const QTime time = QTime::fromString(header[8], titles::TimeFormat());
    if (!date.isValid() || !time.isValid())
        return Refuse(ReadFailure::Damaged, OnLine(1) + Why{QStringLiteral("датата или часът на теста не се четат"),
                                                            QStringLiteral("the test's date or time cannot be read")});
    result.started = QDateTime(date, time);
    result.permutation = header[10];

    const Why cut{QStringLiteral("непълен файл: тестът е прекъснат и отговорите не са записани (можете да ги "
                                 "възстановите с kvarelon-results recover на работното място) или файлът е отрязан"),
                  QStringLiteral("incomplete file: the run was broken off before its answers were written (kvarelon-results "
                                 "recover on the workstation can write them), or the file was cut")};
    if (records.size() < 2 && split.endsWithLineBreak) return Refuse(ReadFailure::Truncated, cut);
    if (!split.endsWithLineBreak || split.openQuote)
        return Refuse(ReadFailure::Truncated, {QStringLiteral("непълен файл: последният ред е прекъснат по средата"),
                                               QStringLiteral("incomplete file: the last line is cut in the middle")});

    // The summary line.
    const QStringList& summary = records[1].fields;
    if (summary.size() != 11 || summary[0] != titles::Percent() || summary[2] != titles::Grade() ||
        summary.mid(4) != titles::QuestionColumns())
        return Refuse(ReadFailure::Damaged, OnLine(records[1].line) + Why{QStringLiteral("редът с успеваемостта е с друг вид"),
                                                                          QStringLiteral("the line of the score has another form")});
    const QString percentText = summary[1];
    const auto percent = percentText.endsWith(QLatin1Char('%')) ? FixedInt(percentText.chopped(1)) : std::nullopt;
    if (!percent || *percent < 0 || *percent > 100)
        return Refuse(ReadFailure::Damaged, OnLine(records[1].line) + Why{QStringLiteral("процентът не се чете"),
                                                                          QStringLiteral("the percent cannot be read")});
    result.percent = *percent;
    result.grade = summary[3];
    if (records.size() < 3) return Refuse(ReadFailure::Truncated, cut);

    // The question lines, each perhaps followed by its argument.
    for (std::size_t r = 2; r < records.size(); ++r) {
        const Record& record = records[r];
        const QStringList& f = record.fields;
        if (f.size() == 1) {
            if (result.questions.empty() || result.questions.back().hasArgumentLine)
                return Refuse(ReadFailure::Damaged,
                              OnLine(record.line) + Why{QStringLiteral("ред, който не е нито въпрос, нито обосновка"),
                                                        QStringLiteral("a line that is neither a question nor an argument")});
            QuestionRecord& q = result.questions.back();
            q.hasArgumentLine = true;
            if (keepArguments) {
                QString argument = UndoGuard(f[0]);
                if (result.form == ResultsForm::Txt)
                    argument.replace(LineBreakMark(), QStringLiteral("\n")).replace(TabMark(), QStringLiteral("\t"));
                q.argument = argument;
            }
            continue;
        }
        const auto bad = [&](const QString& bg, const QString& en) {
            return Refuse(ReadFailure::Damaged, OnLine(record.line) + Why{bg, en});
        };
        if (f.size() != 11)
            return bad(QStringLiteral("редът на въпрос има %1 полета вместо 11").arg(f.size()),
                       QStringLiteral("the question's line has %1 fields instead of 11").arg(f.size()));
        const int expected = static_cast<int>(result.questions.size()) + 1;
        QuestionRecord q;
        const auto number = FixedInt(f[4]);
        if (!number || *number != expected)
            return bad(QStringLiteral("очаква се въпрос %1").arg(expected),
                       QStringLiteral("question %1 expected").arg(expected));
        q.number = *number;
        if (result.questions.empty()) {
            result.testIdentifier = f[0];
            result.klas = UndoGuard(f[1]);
            result.number = UndoGuard(f[2]);
            result.name = UndoGuard(f[3]);
            if (result.testIdentifier.trimmed().isEmpty()) return bad(QStringLiteral("липсва името на теста"), QStringLiteral("the test's name is missing"));
        } else if (f[0] != result.testIdentifier || UndoGuard(f[1]) != result.klas ||
                   UndoGuard(f[2]) != result.number || UndoGuard(f[3]) != result.name) {
            return bad(QStringLiteral("тестът или ученикът се различава от този на въпрос 1"), QStringLiteral("the test or the student differs from question 1's"));
        }
        const QString validityKey = f[6];
        const qsizetype underscore = validityKey.indexOf(QLatin1Char('_'));
        const auto validity = underscore > 0 ? FixedInt(validityKey.left(underscore)) : std::nullopt;
        const QString keyField = underscore > 0 ? validityKey.mid(underscore + 1) : QString();
        const int width = MaskWidth(keyField);
        if (!validity || !IsMask(keyField, width)) return bad(QStringLiteral("валидността и ключът не се четат"), QStringLiteral("the validity and the key cannot be read"));
        if (result.answerCount == 0) result.answerCount = width;
        if (width != result.answerCount) return bad(QStringLiteral("ключът е с друг брой отговори"), QStringLiteral("the key has another number of answers"));
        if (!IsMask(f[5], width)) return bad(QStringLiteral("дадените отговори не се четат"), QStringLiteral("the answers given cannot be read"));
        q.given = f[5].left(width);
        q.key = keyField.left(width);
        const int expectedValidity = !q.given.contains(QLatin1Char('1')) ? 0 : (q.given == q.key ? 1 : -1);
        if (*validity != expectedValidity)
            return bad(QStringLiteral("валидността не отговаря на дадените отговори и ключа"), QStringLiteral("the validity does not agree with the answers given and the key"));
        q.validity = *validity;
        const auto weight = FixedNumber(f[7]);
        const auto seconds = FixedInt(f[8]);
        const auto changes = FixedInt(f[9]);
        if (!weight) return bad(QStringLiteral("тежестта не се чете"), QStringLiteral("the weight cannot be read"));
        if (!seconds || *seconds < 0) return bad(QStringLiteral("секундите не се четат"), QStringLiteral("the seconds cannot be read"));
        if (!changes || *changes < 0 || *changes > 255) return bad(QStringLiteral("опитите не се четат"), QStringLiteral("the attempts cannot be read"));
        q.weight = *weight;
        q.seconds = *seconds;
        q.changes = *changes;
        const QString& help = f[10];
        bool helpOk = help.size() == 6 && help.at(0) == QLatin1Char('_');
        for (qsizetype i = 1; helpOk && i < help.size(); ++i)
            helpOk = help.at(i) == QLatin1Char('0') || help.at(i) == QLatin1Char('1') || help.at(i) == QLatin1Char('2');
        if (!helpOk) return bad(QStringLiteral("указанията не се четат"), QStringLiteral("the help marks cannot be read"));
        q.helpFlags = help.mid(1);
        result.questions.push_back(std::move(q));
    }
    if (result.questions.empty()) return Refuse(ReadFailure::Truncated, cut);
    return ReadOutcome{std::move(result), ReadFailure::None, {}, {}};
}

}  // namespace kv::results
