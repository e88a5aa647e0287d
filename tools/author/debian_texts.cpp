/*
 * Prepares the texts a Debian package needs and refuses those that do not fit. NotOneLine is the
 * gate against line breaks and control characters, and Maintainer sends its candidate through it
 * before looking at the form. Wrap, Troff and DesktopValue only rewrite, so a caller that needs
 * one printable line has to ask NotOneLine itself. Refusals come with a reason in the teacher's
 * language. No state is shared between calls; both date functions read the clock through now().
 */
#include "debian_texts.h"

#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/language.h"

namespace kv::author {

namespace {

// At least four digits, padded with zeros: a line feed gives "U+000A".
QString codePoint(char32_t c) { return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper(); }

// The embeddings and overrides, then the isolates. Unicode files them as format characters, not
// controls, so the category test in NotOneLine would let them pass.
bool reversesDirection(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// The sentence in the teacher's language.
QString inWords(const char* bulgarian, const char* english) {
    return QString::fromStdString(tools::Say(bulgarian, english));
}

// Unset, empty and blank variables all come back empty, so callers can fall through to the next
// variable with isEmpty() alone.
QString environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)).trimmed(); }

// The caller must have checked that `at + size` lies within `bytes`; nothing is checked here.
std::uint64_t little(const QByteArray& bytes, qsizetype at, int size) {
    std::uint64_t value = 0;
    // Starts at the last byte, so 34 12 becomes 0x1234. The cast keeps bytes from 0x80 up from
    // being sign-extended into the higher bits.
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

QDateTime now() {
    bool ok = false;
    // `ok` stays false for an unset variable and for one that is not a whole number, and both then
    // mean the current time.
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    return ok ? QDateTime::fromSecsSinceEpoch(epoch, QTimeZone::utc()) : QDateTime::currentDateTimeUtc();
}

}  // namespace

std::optional<QString> NotOneLine(const QString& text) {
    // Whole code points, not UTF-16 halves, so a character past U+FFFF is judged and reported as
    // one.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Has to come before the category test: \n and \r are control characters too and would get
        // the vaguer message, while U+2028 and U+2029 are separators that test would miss.
        if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
            return inWords("съдържа нов ред (%1)", "holds a line break (%1)").arg(codePoint(c));
        }
        // A tab is in this category as well, so it is refused.
        if (category == QChar::Other_Control) {
            return inWords("съдържа невидим управляващ знак (%1)", "holds an invisible control character (%1)").arg(codePoint(c));
        }
        if (reversesDirection(c)) {
            return inWords("съдържа знак, който обръща посоката на текста (%1)",
                        "holds a character that reverses the direction of text (%1)").arg(codePoint(c));
        }
    }
    return std::nullopt;
}

QStringList Wrap(const QString& text, int width) {
    QStringList lines;
    QString line;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word of ten letters at width 4 gives two full lines, and its last two letters go on as
        // an ordinary word. The line begun before it is written first, to keep the order. `width`
        // must be at least 1, or the word would never get shorter.
        while (word.size() > width) {
            if (!line.isEmpty()) lines << line;
            line.clear();
            lines << word.left(width);
            word = word.mid(width);
        }
        // The 1 is the joining blank: at width 10, five characters and a word of four fit exactly,
        // a word of five starts a new line.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

QString Troff(QString text) {
    // Backslashes go first; the other way round, the one just added in "\-" would itself be turned
    // into "\e".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e")).replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // troff takes a line that starts with a dot or an apostrophe for a request; "\&" prints
    // nothing and moves the character off the start. It is added after the escaping so that its
    // own backslash survives.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\''))) text.prepend(QStringLiteral("\\&"));
    return text;
}

QString DesktopValue(QString text) { return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")); }

std::optional<QString> Maintainer(const QString& given, QString& why) {
    QString maintainer = given.trimmed();
    // Names where the value came from, so that a refusal points at the option, the variables or
    // the typed answer.
    QString source = QStringLiteral("--maintainer");
    if (maintainer.isEmpty()) {
        QString name = environment("DEBFULLNAME");
        if (name.isEmpty()) name = environment("NAME");
        QString mail = environment("DEBEMAIL");
        if (mail.isEmpty()) mail = environment("EMAIL");
        // DEBEMAIL may hold the whole "Name <address>".
        static const QRegularExpression whole(QStringLiteral("^(.*\\S)\\s*<([^<>]+)>$"));
        // The address is always taken out of the brackets, but the name beside it only fills in
        // when neither name variable gave one.
        if (const auto m = whole.match(mail); m.hasMatch()) {
            if (name.isEmpty()) name = m.captured(1);
            mail = m.captured(2);
        }
        // Half a maintainer is not used: a name without an address goes on to the question below,
        // or to the refusal.
        if (!name.isEmpty() && !mail.isEmpty()) {
            maintainer = name + QStringLiteral(" <") + mail + QLatin1Char('>');
            source = inWords("DEBFULLNAME и DEBEMAIL", "DEBFULLNAME and DEBEMAIL");
        } else if (::isatty(0) == 1 && ::isatty(2) == 1) {
            // Asked only when both standard input and standard error are terminals, so a script
            // gets the refusal instead of waiting for an answer. The question goes to standard
            // error and stays out of the normal output.
            std::cerr << "kvarelon-author: "
                      << tools::Say("отговорникът за пакета (Име <адрес>), както за собствените инструменти на "
                                    "Debian: ",
                                    "the package's maintainer (Name <address>), as for Debian's own tools: ")
                      << std::flush;
            std::string line;
            // At end of input the line stays empty and ends in the refusal below.
            std::getline(std::cin, line);
            maintainer = QString::fromStdString(line).trimmed();
            source = inWords("отговорникът", "the maintainer");
        }
    }
    if (maintainer.isEmpty()) {
        why = inWords("пакетът се нуждае от отговорник, човекът, когото училището пита за него: посочете "
                   "--maintainer \"Име <адрес>\" или задайте DEBFULLNAME и DEBEMAIL, както за собствените "
                   "инструменти на Debian",
                   "the package needs a maintainer, the person the school asks about it: give --maintainer \"Name "
                   "<address>\", or set DEBFULLNAME and DEBEMAIL as for Debian's own tools");
        return std::nullopt;
    }
    // Comes before the form, whose name part would accept a line break.
    if (const auto bad = NotOneLine(maintainer)) {
        why = inWords("%1 %2; отговорникът е един ред, Име <адрес>", "%1 %2; a maintainer is one line, Name <address>").arg(source, *bad);
        return std::nullopt;
    }
    // A name of two characters or more, exactly one blank, then an address with one @ in angle
    // brackets; the groups are name, mailbox and host.
    static const QRegularExpression form(QStringLiteral("^([^<>,]+\\S) <([^<>@\\s]+)@([^<>@\\s]+)>$"));
    const auto m = form.match(maintainer);
    const QString host = m.captured(3).toLower();
    // Well-formed addresses that lead nowhere get their own message. This must precede the dot
    // test, or plain "localhost" would be reported as a mistake of form.
    if (m.hasMatch() && (m.captured(2).toLower() == QStringLiteral("root") || host == QStringLiteral("localhost") ||
                         host.startsWith(QStringLiteral("localhost.")) ||
                         host.endsWith(QStringLiteral(".localdomain")) || host.endsWith(QStringLiteral(".local")))) {
        why = inWords("%1 \"%2\" не е адрес, на който някой може да пише; посочете собствения адрес на човек",
                   "%1 \"%2\" is no address anyone can write to; give a person's own address")
                  .arg(source, maintainer);
        return std::nullopt;
    }
    // The host needs a dot inside it, not at either end.
    if (!m.hasMatch() || !host.contains(QLatin1Char('.')) || host.startsWith(QLatin1Char('.')) ||
        host.endsWith(QLatin1Char('.'))) {
        why = inWords("%1 \"%2\" не е отговорник във вида Име <адрес@хост.домейн>",
                   "%1 \"%2\" is not a maintainer of the form Name <address@host.domain>")
                  .arg(source, maintainer);
        return std::nullopt;
    }
    return maintainer;
}

std::optional<bool> HasSymbolTable(const QByteArray& elf) {
    // ELF, 64-bit, little-endian: the runners this tool is built with.
    if (elf.size() < 64 || !elf.startsWith("\x7F" "ELF") || elf[4] != 2 || elf[5] != 1) return std::nullopt;
    // The size test above covers the 64-byte ELF header, so these fixed reads stay inside the
    // file: where the section table starts, the size of an entry, their number, and which section
    // holds the names.
    const auto sections = little(elf, 0x28, 8);
    const auto entrySize = little(elf, 0x3A, 2);
    const auto count = little(elf, 0x3C, 2);
    const auto namesIndex = little(elf, 0x3E, 2);
    const auto size = static_cast<std::uint64_t>(elf.size());
    // Written as a subtraction because `sections` plus the table's length could wrap around. In a
    // file of 1000 bytes, a table at 800 with 4 entries of 64 needs 256 bytes where 200 are left,
    // so there is no answer. An empty table fails too, as no names index is below 0.
    if (entrySize < 64 || namesIndex >= count || sections > size || count * entrySize > size - sections) {
        return std::nullopt;
    }
    const auto header = [&](std::uint64_t i) { return static_cast<qsizetype>(sections + i * entrySize); };
    const auto namesAt = little(elf, header(namesIndex) + 0x18, 8);
    const auto namesSize = little(elf, header(namesIndex) + 0x20, 8);
    if (namesAt > size || namesSize > size - namesAt) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto type = little(elf, header(i) + 4, 4);
        const auto name = little(elf, header(i), 4);
        // The dynamic symbol table has another type, so a stripped program that still links to
        // shared libraries does not count.
        if (type == 2 /* SHT_SYMTAB */) return true;
        // `name` is an offset into the names; a section whose offset lies outside is passed over
        // without giving up on the file.
        if (name < namesSize) {
            const char* text = elf.constData() + namesAt + name;
            const auto room = static_cast<std::size_t>(namesSize - name);
            // A name must end inside the table before it is compared, so the comparison cannot run
            // past it. Debugging sections count like a symbol table.
            if (strnlen(text, room) < room && std::strncmp(text, ".debug_", 7) == 0) return true;
        }
    }
    return false;
}

QString ChangelogDate() {
    // The C locale keeps day and month names English on a Bulgarian system. The fixed offset is
    // right because now() is in UTC on both of its paths.
    return QLocale::c().toString(now(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

QString CopyrightYear() { return QString::number(now().date().year()); }

}  // namespace kv::author
