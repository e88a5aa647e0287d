#pragma once
// How the results file writes its fields: the separator of the file's form,
// and student text made safe for the teacher's spreadsheet.

#include <QString>

namespace kv {

enum class ResultsForm { Csv, Txt };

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
