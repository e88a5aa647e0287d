#pragma once
// The texts of a test's Debian package, as Debian's tools and lintian want
// them: every text from the test or the command line that reaches the
// control file, the manual page, the desktop entry, the copyright file or
// the changelog is one line of printable text, or it is refused; the
// maintainer is a person with a real address, taken from the command line
// or from DEBFULLNAME and DEBEMAIL as Debian's own tools take it, or asked.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::author {

// Why `text` is not one line of printable text ("holds a line break
// (U+000A)"), or nothing. Control characters, line and paragraph
// separators and the characters that reverse the direction of text are
// refused.
std::optional<QString> NotOneLine(const QString& text);

// `text` cut into lines of at most `width` characters at blanks (a longer
// word is cut where it must be).
QStringList Wrap(const QString& text, int width);

// A text for a line of a manual page: backslashes, hyphens and a leading
// dot or quote made plain.
QString Troff(QString text);

// A value of a desktop entry: backslashes escaped.
QString DesktopValue(QString text);

// The maintainer "Name <address>": `given` (--maintainer), else
// DEBFULLNAME (or NAME) and DEBEMAIL (or EMAIL; "Name <address>" there
// too), else asked on a terminal. Nothing, with `why`, when there is none
// or it is not a person with a real address (not root, not localhost).
std::optional<QString> Maintainer(const QString& given, QString& why);

// Whether the ELF file still holds its symbol table (a build tree's
// runner); nothing when it is not an ELF file lintian would look into.
std::optional<bool> HasSymbolTable(const QByteArray& elf);

// The date of a changelog entry (RFC 5322) and the copyright's year: now,
// or SOURCE_DATE_EPOCH for a reproducible package.
QString ChangelogDate();
QString CopyrightYear();

}  // namespace kv::author
