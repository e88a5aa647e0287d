#include "results/results_format.h"

namespace kv {
namespace {

const QString kLineBreakMark = LineBreakMark();
const QString kTabMark = TabMark();

bool StartsFormula(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// An unquoted field that begins with a double quote is read by spreadsheets
// as the start of a quoted field, which can swallow the separators after it.
bool StartsQuote(const QString& text) { return !text.isEmpty() && text.at(0) == QLatin1Char('"'); }

QString GuardFormula(const QString& text) { return StartsFormula(text) ? QLatin1Char('\'') + text : text; }

// Control characters other than the line breaks and the tab, which each form
// treats on its own: escape sequences, bell, form feed, backspace, delete and
// the C1 range would reach the teacher's terminal or spreadsheet unchanged.
// Each becomes a blank, as a comma does, so the length stays.
QString BlankControls(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool kept = u == u'\t' || u == u'\r' || u == u'\n';
        if (!kept && (u < 0x20 || (u >= 0x7F && u <= 0x9F))) c = QLatin1Char(' ');
    }
    return out;
}

}  // namespace

namespace titles {
QStringList Identity() {
    return {QStringLiteral("Име на теста"), QStringLiteral("клас"), QStringLiteral("№ в клас"),
            QStringLiteral("Име презиме фамилия")};
}
QStringList QuestionColumns() {
    return {QStringLiteral(" Въпрос "),  QStringLiteral(" Отговор "), QStringLiteral(" Валидност "),
            QStringLiteral("Тежест "),   QStringLiteral(" Секунди "), QStringLiteral("Опити"),
            QStringLiteral(" указания")};
}
}  // namespace titles

ResultsForm FormForSetting(int setting36) {
    return setting36 == 1 || setting36 == 2 ? ResultsForm::Csv : ResultsForm::Txt;
}

QChar Separator(ResultsForm form) { return form == ResultsForm::Csv ? QLatin1Char(',') : QLatin1Char('\t'); }

QString ReplaceCommas(const QString& text) { return QString(text).replace(QLatin1Char(','), QLatin1Char(' ')); }

QString SafeIdentityField(const QString& text, ResultsForm form) {
    QString field = GuardFormula(BlankControls(text));
    if (StartsQuote(field)) field.prepend(QLatin1Char('\''));
    // A line break would start a new record in either form.
    field.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    field.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (form == ResultsForm::Txt) field.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return ReplaceCommas(field);
}

QString SafeArgumentField(const QString& text, ResultsForm form) {
    QString field = GuardFormula(BlankControls(text));
    if (form == ResultsForm::Csv) {
        field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + field + QLatin1Char('"');
    }
    if (StartsQuote(field)) field.prepend(QLatin1Char('\''));
    field.replace(QStringLiteral("\r\n"), kLineBreakMark)
        .replace(QLatin1Char('\r'), kLineBreakMark)
        .replace(QLatin1Char('\n'), kLineBreakMark)
        .replace(QLatin1Char('\t'), kTabMark);
    return field;
}

}  // namespace kv
