/*
 * Turns the bytes of one file into a ResultsRecord, or into a refusal with its reason in two
 * languages. ReadResults decodes the bytes, tells the form by the character after the first title,
 * has SplitCsv or SplitTxt cut the text into records, and then checks these in file order: header,
 * summary, question lines with their argument lines. The first check that fails ends the reading,
 * so a half-read record is not handed out. Fields are views, good only while the decoded text and
 * the Split live; what goes into the result is copied into strings of its own.
 */
#include "results/results_reader.h"

#include "platform/cp1251.h"

#include <QStringList>
#include <QVarLengthArray>

#include <cmath>
#include <deque>
#include <optional>

namespace kv::results {
namespace {

// One record of the file: its fields and the line it starts on (1-based).
// A field is a view into the file's text, or into the record's own storage
// for a quoted field that had to be unquoted: a school's year of files is
// millions of fields, and a string of its own for each would be most of the
// reading's time.
struct Record {
    // Twelve is the header's field count and a question line has eleven, so a line of the right
    // form needs no heap memory for its fields.
    QVarLengthArray<QStringView, 12> fields;
    int line = 0;
};

// What both splitters hand to ReadResults. The two flags tell how the text ended, which is how a
// cut file is told from a whole one.
struct Split {
    std::vector<Record> records;
    // The quoted fields, unquoted; a deque keeps each where it is, so the
    // views stay good.
    std::deque<QString> unquoted;
    // Stays true when the text ends exactly at a line break; a last record closed by the end of
    // the text clears it.
    bool endsWithLineBreak = true;
    // Set when the text ran out inside a quoted field; only the comma-separated form can set it.
    bool openQuote = false;
};

// LF, or CR with LF right after it. A lone CR is ordinary text. The index must be below the text's
// size.
bool IsLineEnd(QStringView text, qsizetype i) {
    return text.at(i) == QLatin1Char('\n') ||
           (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'));
}

// To be called only where IsLineEnd said yes: a CR is taken to have its LF after it and both are
// stepped over.
qsizetype SkipLineEnd(QStringView text, qsizetype i) { return text.at(i) == QLatin1Char('\r') ? i + 2 : i + 1; }

// The comma-separated form: RFC 4180 quoting, as the written arguments use
// it; a quoted field keeps its line breaks.
Split SplitCsv(QStringView text) {
    Split out;
    Record record{{}, 1};
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The field being read: a view while it is one run of the text, its own
    // string once it is unquoted or pieced together.
    qsizetype fieldStart = 0;
    // One past the field's last character. The pair of indexes counts only while isPieced is
    // false; after that the field is what pieced holds.
    qsizetype fieldEnd = 0;
    QString pieced;
    bool isPieced = false;
    bool quoted = false;
    // A quote opens a quoted field only while this is false; later in the field it is plain text.
    // It also lets an empty quoted field at the very end of the text count as a field.
    bool fieldStarted = false;
    // Changes the field from a view to a string of its own, taking along what the view covered. A
    // second call does nothing, so the quoted branch may call it for every character.
    const auto piece = [&] {
        if (!isPieced) {
            pieced = text.mid(fieldStart, fieldEnd - fieldStart).toString();
            isPieced = true;
        }
    };
    // Closes the field into the record. The string is moved into unquoted first and the view taken
    // from its place there, because pieced is used again for the next field. The two indexes are
    // not reset here: where another field follows, startAt must be called next.
    const auto endField = [&] {
        if (isPieced) {
            out.unquoted.push_back(std::move(pieced));
            record.fields.append(QStringView(out.unquoted.back()));
        } else {
            record.fields.append(text.mid(fieldStart, fieldEnd - fieldStart));
        }
        // Moved-from above, so it gets a known empty value before the next field adds to it.
        pieced = QString();
        isPieced = false;
        fieldStarted = false;
    };
    // An empty view at the next field's first character, so two commas in a row give an empty
    // field.
    const auto startAt = [&](qsizetype at) {
        fieldStart = at;
        fieldEnd = at;
    };
    startAt(0);
    while (i < n) {
        const QChar c = text.at(i);
        if (quoted) {
            piece();
            if (c == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one, and both are stepped over. A
                // single one ends the quoting, and what follows up to the comma is still added to
                // the same field.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    pieced += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = false;
                ++i;
                continue;
            }
            // Only LF counts, so CR LF is one line. Counting inside quotes keeps the line numbers
            // in later refusals right after an argument of several lines.
            if (c == QLatin1Char('\n')) ++line;
            pieced += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            piece();
            ++i;
            continue;
        }
        if (c == QLatin1Char(',')) {
            endField();
            ++i;
            startAt(i);
            continue;
        }
        if (IsLineEnd(text, i)) {
            // An empty line closes one empty field, so it makes a record with one field, just as
            // in SplitTxt.
            endField();
            out.records.push_back(std::move(record));
            i = SkipLineEnd(text, i);
            ++line;
            // The line was counted up before this, so the new record carries the number of the
            // line it starts on.
            record = Record{{}, line};
            startAt(i);
            continue;
        }
        // The rest of an unquoted field up to its comma or line break, at
        // once. A lone CR is part of the field, one character at a time.
        qsizetype end = i;
        while (end < n && text.at(end) != QLatin1Char(',') && text.at(end) != QLatin1Char('\n') &&
               text.at(end) != QLatin1Char('\r'))
            ++end;
        // Commas and line ends were dealt with above, so an empty run means a lone CR. Taking that
        // one character moves the index on; without it the loop would never end.
        if (end == i) end = i + 1;
        // A run that begins where the view ends only lengthens the view. In a CR b the three runs
        // a, CR and b move fieldEnd to 1, 2 and 3, and the field is still one view.
        if (isPieced)
            pieced += text.mid(i, end - i);
        else if (fieldEnd == i)
            fieldEnd = end;  // the field's run goes on
        else {
            piece();
            pieced += text.mid(i, end - i);
        }
        i = end;
        fieldStarted = true;
    }
    // Taken before the last field is closed; the fragment still becomes a field, and the flag
    // marks it as unfinished.
    out.openQuote = quoted;
    // Something is pending when the text did not stop right after a line break. A text ending in a
    // comma counts too: the record already has a field, and one empty field is added after it.
    if (fieldStarted || !record.fields.isEmpty() || isPieced || fieldEnd > fieldStart) {
        endField();
        out.records.push_back(std::move(record));
        out.endsWithLineBreak = false;
    }
    return out;
}

// The tab-separated form: a record per line; line breaks and tabs inside an
// argument are marks, so a line never holds more than one record.
Split SplitTxt(QStringView text) {
    // Quotes have no meaning in this form, so each field is a view into the text and unquoted
    // stays empty.
    Split out;
    qsizetype start = 0;
    int line = 1;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !IsLineEnd(text, end)) ++end;
        Record record{{}, line};
        // Empty parts are kept: two tabs in a row give an empty field between them, which the
        // fixed field positions in ReadResults depend on.
        for (const QStringView field : text.mid(start, end - start).tokenize(QLatin1Char('\t')))
            record.fields.append(field);
        // tokenize skips nothing but gives no field for an empty line; a
        // line is always at least one field.
        if (record.fields.isEmpty()) record.fields.append(text.mid(start, 0));
        out.records.push_back(std::move(record));
        // The last line has no line break. The loop must stop here, since SkipLineEnd would read
        // past the end of the text.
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
QString UndoGuard(QStringView field) {
    // An apostrophe alone is kept, as is one before any other character: '=1 becomes =1, while
    // 'abc stays as it is. Only one apostrophe is taken off.
    if (field.size() >= 2 && field.at(0) == QLatin1Char('\'')) {
        const QChar c = field.at(1);
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
            c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('"'))
            return field.mid(1).toString();
    }
    return field.toString();
}

// A number in the file's fixed form: " 7" or "-1".
std::optional<int> FixedInt(QStringView text) {
    // The first character is the sign's place and must be there: " 7" gives 7, but "7" and "12"
    // are refused.
    if (text.size() < 2 || (text.at(0) != QLatin1Char(' ') && text.at(0) != QLatin1Char('-'))) return std::nullopt;
    // The usual form, blanks, a sign and digits, read at once; anything
    // else the general way, which says the same of these.
    {
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n && text.at(i) == QLatin1Char(' ')) ++i;
        bool negative = false;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            negative = text.at(i) == QLatin1Char('-');
            ++i;
        }
        const qsizetype first = i;
        long long value = 0;
        // The bound on value stops the loop before a long row of digits can overflow. In "
        // 99999999999" it stops after ten digits, the last one is left over, and the general way
        // below refuses the number.
        while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9') && value <= 2147483648LL) {
            value = value * 10 + (text.at(i).unicode() - u'0');
            ++i;
        }
        const qsizetype last = i;
        while (i < n && text.at(i) == QLatin1Char(' ')) ++i;
        // At least one digit, nothing left over, and the int range, which reaches one further
        // below zero: -2147483648 is accepted, 2147483648 is not.
        if (i == n && last > first && value <= (negative ? 2147483648LL : 2147483647LL))
            return static_cast<int>(negative ? -value : value);
    }
    bool ok = false;
    // Takes what the quick form left, such as a tab after the digits, which trimmed removes; a
    // number beyond int fails here.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<double> FixedNumber(QStringView text) {
    if (text.size() < 2 || (text.at(0) != QLatin1Char(' ') && text.at(0) != QLatin1Char('-'))) return std::nullopt;
    // Most weights are whole: read those without the floating-point parser.
    if (const auto whole = FixedInt(text)) return static_cast<double>(*whole);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// An answer mask of a question line: width digits "0"/"1", then blanks up
// to six characters.
bool IsMask(QStringView field, int width) {
    // With a width of 4, "0100  " is a mask and "01000 " is not, as its fifth character should be
    // blank. A width of 0, from a field with no leading digit, is refused as well.
    if (field.size() != 6 || width < 1 || width > 6) return false;
    for (int i = 0; i < 6; ++i) {
        const QChar c = field.at(i);
        if (i < width ? (c != QLatin1Char('0') && c != QLatin1Char('1')) : c != QLatin1Char(' ')) return false;
    }
    return true;
}

// Counts the leading digits only: "0100  " gives 4. The result may be 0 or above 6, so callers
// pass it to IsMask, which refuses both.
int MaskWidth(QStringView field) {
    int width = 0;
    while (width < field.size() && (field.at(width) == QLatin1Char('0') || field.at(width) == QLatin1Char('1')))
        ++width;
    return width;
}

// Why a file is refused, in Bulgarian and in English.
struct Why {
    QString bg;
    QString en;
    // Joins each language with its own, so a line prefix can stand before a reason in both.
    Why operator+(const Why& more) const { return {bg + more.bg, en + more.en}; }
};

// The record stays empty in a refusal, so callers can tell success by it as well as by the
// failure.
ReadOutcome Refuse(ReadFailure failure, const Why& why) { return ReadOutcome{std::nullopt, failure, why.bg, why.en}; }

Why OnLine(int line) { return {QStringLiteral("ред %1: ").arg(line), QStringLiteral("line %1: ").arg(line)}; }

const Why kNotResults{QStringLiteral("не е файл с резултати от тест"), QStringLiteral("not a results file of a test")};

// Whether the fields from `first` on are the titles, one for one.
bool FieldsAre(const Record& record, qsizetype first, const QStringList& titles) {
    // The size is compared first, so the indexes below hold. Fields beyond the titles are not
    // looked at; callers check the exact count themselves.
    if (record.fields.size() < first + titles.size()) return false;
    for (qsizetype i = 0; i < titles.size(); ++i)
        if (record.fields[first + i] != titles[i]) return false;
    return true;
}

// The file's date and time in their fixed forms, MM-dd-yyyy and HH:mm:ss,
// read without a general parser: each file has one.
std::optional<int> Digits(QStringView text, qsizetype from, qsizetype count) {
    // The range must lie inside the text, which FixedDate and FixedTime make sure of by checking
    // the length first. Signs and blanks are refused, unlike in toInt.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QDate FixedDate(QStringView text) {
    // A wrong length or separator gives a null date. That is invalid just like an impossible day,
    // so the caller needs one check for both.
    if (text.size() != 10 || text.at(2) != QLatin1Char('-') || text.at(5) != QLatin1Char('-')) return {};
    const auto month = Digits(text, 0, 2);
    const auto day = Digits(text, 3, 2);
    const auto year = Digits(text, 6, 4);
    if (!month || !day || !year) return {};
    return QDate(*year, *month, *day);  // invalid when there is no such day
}

// Works as FixedDate does: a wrong shape and an impossible hour both come back as an invalid time.
QTime FixedTime(QStringView text) {
    if (text.size() != 8 || text.at(2) != QLatin1Char(':') || text.at(5) != QLatin1Char(':')) return {};
    const auto hour = Digits(text, 0, 2);
    const auto minute = Digits(text, 3, 2);
    const auto second = Digits(text, 6, 2);
    if (!hour || !minute || !second) return {};
    return QTime(*hour, *minute, *second);  // invalid beyond 23:59:59
}

}  // namespace

// Until the title line is recognised a failure is NotResults. After that it is Damaged when a line
// breaks the form, and Truncated when the end is missing.
ReadOutcome ReadResults(const QByteArray& bytes, bool keepArguments) {
    if (bytes.isEmpty())
        return Refuse(ReadFailure::NotResults, {QStringLiteral("файлът е празен"), QStringLiteral("the file is empty")});
    if (bytes.contains('\0'))
        return Refuse(ReadFailure::NotResults,
                      kNotResults + Why{QStringLiteral(" (двоичен файл)"), QStringLiteral(" (a binary file)")});
    // The fields of every record are views into this string, so it has to live, unchanged, until
    // the function returns.
    const QString text = platform::decodeCp1251(bytes);

    // Built at the first call and shared by later ones, which saves making the titles again for
    // each file of a folder.
    static const QStringList identity = titles::Identity();
    static const QStringList questionColumns = titles::QuestionColumns();
    static const QString date = titles::Date(), time = titles::Time(), permutation = titles::Permutation(),
                         additional = titles::Additional(), recovered = titles::RecoveredMarker(),
                         recoveredFromDamage = titles::RecoveredFromDamageMarker(),
                         percentTitle = titles::Percent(), gradeTitle = titles::Grade();
    // The character right after the first title decides the form, so a file whose first title is
    // in quotes matches neither.
    const QString& start = identity.front();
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
    const auto& header = records.front().fields;
    // The count is tested first, which makes the fixed indexes good. From the sixth field on
    // titles and values alternate: date, time and permutation stand at 6, 8 and 10, each after its
    // title.
    if (header.size() != 12 || !FieldsAre(records.front(), 0, identity) || header[5] != date || header[7] != time ||
        header[9] != permutation || header[11] != additional)
        return Refuse(ReadFailure::NotResults,
                      kNotResults + Why{QStringLiteral(": заглавният ред е с друг вид"),
                                        QStringLiteral(": the title line has another form")});
    // Empty means an ordinary run. Both markers set the same flag; which of the two it was is not
    // kept.
    if (!header[4].isEmpty() && header[4] != recovered && header[4] != recoveredFromDamage)
        return Refuse(ReadFailure::Damaged, OnLine(1) + Why{QStringLiteral("непознат текст в петото поле на заглавния ред"),
                                                            QStringLiteral("unknown text in the fifth field of the title line")});
    result.recovered = !header[4].isEmpty();
    const QDate day = FixedDate(header[6]);
    const QTime hour = FixedTime(header[8]);
    if (!day.isValid() || !hour.isValid())
        return Refuse(ReadFailure::Damaged, OnLine(1) + Why{QStringLiteral("датата или часът на теста не се четат"),
                                                            QStringLiteral("the test's date or time cannot be read")});
    result.started = QDateTime(day, hour);
    result.permutation = header[10].toString();

    const Why cut{QStringLiteral("непълен файл: тестът е прекъснат и отговорите не са записани (можете да ги "
                                 "възстановите с kvarelon-results recover на работното място) или файлът е отрязан"),
                  QStringLiteral("incomplete file: the run was broken off before its answers were written (kvarelon-results "
                                 "recover on the workstation can write them), or the file was cut")};
    // Comes before the check for a cut last line, because a title line that ends properly with
    // nothing after it calls for the advice about recovering the run.
    if (records.size() < 2 && split.endsWithLineBreak) return Refuse(ReadFailure::Truncated, cut);
    // Past this point there are at least two records: a lone title line was refused either above
    // or here. So records[1] may be read without another check.
    if (!split.endsWithLineBreak || split.openQuote)
        return Refuse(ReadFailure::Truncated, {QStringLiteral("непълен файл: последният ред е прекъснат по средата"),
                                               QStringLiteral("incomplete file: the last line is cut in the middle")});

    // The summary line.
    const auto& summary = records[1].fields;
    // Percent title, percent, grade title and grade come first, then the titles of the question
    // columns from index 4.
    if (summary.size() != 11 || summary[0] != percentTitle || summary[2] != gradeTitle ||
        !FieldsAre(records[1], 4, questionColumns))
        return Refuse(ReadFailure::Damaged, OnLine(records[1].line) + Why{QStringLiteral("редът с успеваемостта е с друг вид"),
                                                                          QStringLiteral("the line of the score has another form")});
    const QStringView percentText = summary[1];
    // The sign is taken off and the rest must be in the fixed form: " 85%" gives 85, while "85%"
    // has no sign place and is refused.
    const auto percent = percentText.endsWith(QLatin1Char('%')) ? FixedInt(percentText.chopped(1)) : std::nullopt;
    if (!percent || *percent < 0 || *percent > 100)
        return Refuse(ReadFailure::Damaged, OnLine(records[1].line) + Why{QStringLiteral("процентът не се чете"),
                                                                          QStringLiteral("the percent cannot be read")});
    result.percent = *percent;
    result.grade = summary[3].toString();
    if (records.size() < 3) return Refuse(ReadFailure::Truncated, cut);

    // The question lines, each perhaps followed by its argument.
    for (std::size_t r = 2; r < records.size(); ++r) {
        const Record& record = records[r];
        const auto& f = record.fields;
        // The number of fields tells the kind of line: one is an argument, eleven a question. An
        // empty line has one field too and so counts as an argument.
        if (f.size() == 1) {
            // An argument belongs to the question just before it, and a question takes only one.
            if (result.questions.empty() || result.questions.back().hasArgumentLine)
                return Refuse(ReadFailure::Damaged,
                              OnLine(record.line) + Why{QStringLiteral("ред, който не е нито въпрос, нито обосновка"),
                                                        QStringLiteral("a line that is neither a question nor an argument")});
            QuestionRecord& q = result.questions.back();
            // Set even when the text is not kept, so a reader without arguments still knows that
            // there was one.
            q.hasArgumentLine = true;
            if (keepArguments) {
                // The apostrophe goes before the marks are turned back. The other way round, a
                // typed apostrophe followed by a tab mark would look like a guard and be lost.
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
        // Questions must run 1, 2, 3 without a gap or a repeat, so the question at index k has the
        // number k + 1.
        const int expected = static_cast<int>(result.questions.size()) + 1;
        QuestionRecord q;
        const auto number = FixedInt(f[4]);
        if (!number || *number != expected)
            return bad(QStringLiteral("очаква се въпрос %1").arg(expected),
                       QStringLiteral("question %1 expected").arg(expected));
        q.number = *number;
        // The first question line sets the test and the student, and the later ones must repeat
        // them. The comparison is made after UndoGuard, since the stored values have had it too.
        if (result.questions.empty()) {
            result.testIdentifier = f[0].toString();
            result.klas = UndoGuard(f[1]);
            result.number = UndoGuard(f[2]);
            result.name = UndoGuard(f[3]);
            if (result.testIdentifier.trimmed().isEmpty()) return bad(QStringLiteral("липсва името на теста"), QStringLiteral("the test's name is missing"));
        } else if (f[0] != result.testIdentifier || UndoGuard(f[1]) != result.klas ||
                   UndoGuard(f[2]) != result.number || UndoGuard(f[3]) != result.name) {
            return bad(QStringLiteral("тестът или ученикът се различава от този на въпрос 1"), QStringLiteral("the test or the student differs from question 1's"));
        }
        const QStringView validityKey = f[6];
        // The field holds the validity, an underscore and the key: "-1_0100  " gives -1 and a key
        // of width 4. A missing underscore, or one in first place, is refused.
        const qsizetype underscore = validityKey.indexOf(QLatin1Char('_'));
        const auto validity = underscore > 0 ? FixedInt(validityKey.left(underscore)) : std::nullopt;
        const QStringView keyField = underscore > 0 ? validityKey.mid(underscore + 1) : QStringView();
        const int width = MaskWidth(keyField);
        if (!validity || !IsMask(keyField, width)) return bad(QStringLiteral("валидността и ключът не се четат"), QStringLiteral("the validity and the key cannot be read"));
        // Zero means not known yet. An accepted mask has a width of at least 1, so the first
        // question sets the count and the others must agree.
        if (result.answerCount == 0) result.answerCount = width;
        if (width != result.answerCount) return bad(QStringLiteral("ключът е с друг брой отговори"), QStringLiteral("the key has another number of answers"));
        if (!IsMask(f[5], width)) return bad(QStringLiteral("дадените отговори не се четат"), QStringLiteral("the answers given cannot be read"));
        q.given = f[5].left(width).toString();
        q.key = keyField.left(width).toString();
        // Worked out again from the two masks: no 1 given is 0, equal masks are 1, anything else
        // is -1. Given 0100 against the key 0110 is -1, so a partly right answer counts as wrong.
        const int expectedValidity = !q.given.contains(QLatin1Char('1')) ? 0 : (q.given == q.key ? 1 : -1);
        if (*validity != expectedValidity)
            return bad(QStringLiteral("валидността не отговаря на дадените отговори и ключа"), QStringLiteral("the validity does not agree with the answers given and the key"));
        q.validity = *validity;
        const auto weight = FixedNumber(f[7]);
        const auto seconds = FixedInt(f[8]);
        const auto changes = FixedInt(f[9]);
        if (!weight) return bad(QStringLiteral("тежестта не се чете"), QStringLiteral("the weight cannot be read"));
        if (!seconds || *seconds < 0) return bad(QStringLiteral("секундите не се четат"), QStringLiteral("the seconds cannot be read"));
        // 255 is where CountAnswerChange stops counting, so a larger number cannot come from a
        // run.
        if (!changes || *changes < 0 || *changes > 255) return bad(QStringLiteral("опитите не се четат"), QStringLiteral("the attempts cannot be read"));
        q.weight = *weight;
        q.seconds = *seconds;
        q.changes = *changes;
        const QStringView help = f[10];
        // An underscore and five marks. "_02000" is kept as 02000, where helpTextUsed finds the 2
        // at index 1.
        bool helpOk = help.size() == 6 && help.at(0) == QLatin1Char('_');
        for (qsizetype i = 1; helpOk && i < help.size(); ++i)
            helpOk = help.at(i) == QLatin1Char('0') || help.at(i) == QLatin1Char('1') || help.at(i) == QLatin1Char('2');
        if (!helpOk) return bad(QStringLiteral("указанията не се четат"), QStringLiteral("the help marks cannot be read"));
        q.helpFlags = help.mid(1).toString();
        result.questions.push_back(std::move(q));
    }
    if (result.questions.empty()) return Refuse(ReadFailure::Truncated, cut);
    // The result owns all its strings by now, so it may outlive the text and the records.
    return ReadOutcome{std::move(result), ReadFailure::None, {}, {}};
}

}  // namespace kv::results
