#pragma once
// How the results file writes its fields: the separator of the file's form,
// and student text made safe for the teacher's spreadsheet.

#include <QString>

#include <QStringList>

namespace kv {

enum class ResultsForm { Csv, Txt };

// The fixed texts of the results file, written by the program and read back
// by the class report: the two cannot drift apart.
namespace titles {
// Fields 1 to 4 of the header line: the titles of the question lines' first
// four columns.
QStringList Identity();
inline QString Date() { return QStringLiteral(" Дата "); }
inline QString Time() { return QStringLiteral(" Час "); }
inline QString Permutation() { return QStringLiteral(" Вид пермутация "); }
inline QString Additional() { return QStringLiteral(" Допълнителни "); }
inline QString DateFormat() { return QStringLiteral("MM-dd-yyyy"); }
inline QString TimeFormat() { return QStringLiteral("HH:mm:ss"); }
// The header's fifth field, empty in every other file, in a file written by
// the recovery of a broken-off run.
inline QString RecoveredMarker() { return QStringLiteral("ПРЕКЪСНАТ ТЕСТ - ВЪЗСТАНОВЕН"); }
// The same, when the journal it came from was damaged in the middle: some
// answers may be missing, and the journal as it was is kept beside it.
inline QString RecoveredFromDamageMarker() { return QStringLiteral("ПРЕКЪСНАТ ТЕСТ - ВЪЗСТАНОВЕН ОТ ПОВРЕДЕН ДНЕВНИК"); }
// The summary line: the percent's and the grade's titles, then the titles of
// the question lines' columns 5 to 11.
inline QString Percent() { return QStringLiteral("% успеваемост: "); }
inline QString Grade() { return QStringLiteral("Словесна оценка "); }
QStringList QuestionColumns();
}  // namespace titles

// The marks a tab-separated file writes for a line break and a tab inside a
// written argument.
inline QString LineBreakMark() { return QStringLiteral("¶"); }
inline QString TabMark() { return QStringLiteral("¦"); }

// Setting 36: 1 or 2 comma-separated, 3 and above tab-separated.
ResultsForm FormForSetting(int setting36);
QChar Separator(ResultsForm form);

// Every "," becomes a blank; the length stays.
QString ReplaceCommas(const QString& text);

// Both safe forms turn every other control character (escape, bell, form
// feed, delete, the C1 range) into a blank first.
//
// A name, class or number typed by the student: no separator inside it, and
// no formula at its start ("=", "+", "-", "@", a tab or a carriage return get
// a leading apostrophe).
QString SafeIdentityField(const QString& text, ResultsForm form);

// A written argument as one field that cannot become more than one record:
// quoted in the comma-separated form (inner quotes doubled, line breaks kept
// inside the quotes), line breaks and tabs shown as marks in the tab form.
QString SafeArgumentField(const QString& text, ResultsForm form);

}  // namespace kv
