/*
 * Turns a TOML parser's message into a sentence an author can act on. It cuts the faulty line out
 * of the source, takes the field name and the value from it, and then looks for known phrases in
 * the parser's description; the first that matches decides the sentence. The phrases are the
 * parser's own English wording, so a parser that words them differently falls through to the
 * general sentence at the end. The helpers return views into the source, which must outlive the
 * call.
 */
#include "toml_messages.h"

#include <array>

#include "common/language.h"

namespace kv::bundlegen {

using kv::tools::Say;

namespace {

std::string_view lineText(std::string_view source, long line) {
    std::size_t start = 0;
    for (long l = 1; l < line; ++l) {
        const auto end = source.find('\n', start);
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + 1;
    }
    auto end = source.find('\n', start);
    std::string_view text =
        source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A file with Windows line ends leaves \r at the end of the line. It is no part of the text
    // and would make the line one character longer in the column comparison below.
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    return text;
}

// Columns count characters, not bytes.
long characterCount(std::string_view s) {
    long n = 0;
    for (const char c : s) {
        // In UTF-8 every byte after a character's first has the form 10xxxxxx, and those bytes are
        // not counted: ключ is 8 bytes but 4 characters.
        n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    }
    return n;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The quotes a word processor or a Bulgarian keyboard puts in place of ".
constexpr std::array<std::string_view, 7> kTypographicQuotes = {"„", "“", "”", "«", "»", "‘", "’"};

bool hasTypographicQuote(std::string_view s) {
    for (const auto quote : kTypographicQuotes) {
        if (contains(s, quote)) {
            return true;
        }
    }
    return false;
}

// The field name at the start of a line ("key" in `key = 0100000`).
std::string_view fieldName(std::string_view line) {
    const auto begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    // The name ends at the first blank or =, so key=1 and key = 1 both give key. A line without
    // either is returned whole, less its indent.
    const auto end = line.find_first_of(" \t=", begin);
    return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// The value after '=' on the line.
std::string_view valueText(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    // With a quote in the value a # may belong to the text, so nothing is cut. Without one,
    // 0100000 # variant becomes 0100000 once the blanks are trimmed.
    std::string_view value = line.substr(equals + 1);
    // A bare value ends where a comment starts.
    if (!value.empty() && value.find_first_of("\"'") == std::string_view::npos) {
        value = value.substr(0, value.find('#'));
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

}  // namespace

std::string ExplainTomlError(std::string_view description, std::string_view source, long line, long column) {
    const std::string_view text = lineText(source, line);
    const std::string_view field = fieldName(text);
    const std::string_view value = valueText(text);
    // Tested first, and its sentence quotes nothing from the line, whose bytes may not be readable
    // as UTF-8.
    if (contains(description, "invalid utf-8")) {
        return Say("файлът не е записан като UTF-8 (вероятно е Windows-1251, което някои редактори наричат ANSI "
                   "или Кирилица): отворете го в текстов редактор и го запишете отново с кодировка UTF-8",
                   "the file is not saved as UTF-8 (it is probably Windows-1251, which some editors call ANSI or "
                   "Cyrillic): open it in a text editor and save it again with the encoding UTF-8");
    }
    if (contains(description, "unescaped control characters") ||
        contains(description, "control characters other")) {
        // The parser gives the same message for two mistakes, and the column tells them apart. In
        // a = "x, 6 characters long, an unclosed text stops it at the line break, column 7, which
        // is past the end. A column within the line means a control character in the text itself.
        // Counting bytes would fail for Cyrillic, where the length would exceed the column.
        if (column > characterCount(text)) {
            return Say("текст в кавички не е затворен до края на реда: завършете го с \" на същия ред или "
                       "напишете текст от няколко реда между тройни кавички \"\"\" ... \"\"\"",
                       "a text in quotes is not closed before the end of the line: end it with \" on the same "
                       "line, "
                       "or write a text of several lines between triple quotes \"\"\" ... \"\"\"");
        }
        return Say("редът съдържа невидим управляващ знак (често нов ред, копиран от текстообработваща "
                   "програма): изтрийте го и пишете \\n, където текстът трябва да продължи на нов ред",
                   "the line holds an invisible control character (often a line break copied from a word "
                   "processor): delete it, and write \\n where the text should break");
    }
    if (contains(description, "could not determine value type")) {
        // A typographic quote takes two or three bytes in UTF-8, so the first four hold a leading
        // one whole. One further inside, as in abc„d, is cut off and does not count, since there
        // it is not what the value starts with.
        if (hasTypographicQuote(value.substr(0, 4))) {
            return Say("стойността на '", "the value of '") + std::string(field) +
                   Say("' започва с печатарска кавичка („ или “); текстовете се пишат в прави двойни кавички: ",
                       "' starts with a typographic quote („ or “); texts must be in straight double quotes: ") +
                   std::string(field) +
                   Say(" = \"...\" (печатарските кавички могат да останат вътре в текста)",
                       " = \"...\" (typographic quotes may stay inside the text)");
        }
        return Say("стойността на '", "the value of '") + std::string(field) +
               Say("' не е нито текст в прави двойни кавички \"...\", нито число, нито списък [...]",
                   "' is neither a text in straight double quotes \"...\", a number nor a list [...]");
    }
    if (contains(description, "leading zeroes are prohibited")) {
        // The field key gets its own advice because its value is meant as text: key = 0100000 is
        // answered with key = "0100000", ready to copy. For other fields a number may be meant, so
        // both ways out are offered.
        if (field == "key") {
            return Say("ключът ", "the key ") + std::string(value) +
                   Say(" е написан без кавички, затова се чете като число, а число не може да започва с 0: "
                       "напишете key = \"",
                       " is written without quotes, so it reads as a number, and a number may not start with 0: "
                       "write key = \"") +
                   std::string(value) + "\"";
        }
        return Say("числото ", "the number ") + std::string(value) + Say(" на '", " of '") + std::string(field) +
               Say("' започва с 0: махнете нулата или напишете стойността в кавички",
                   "' starts with 0: leave the 0 out, or write the value in quotes");
    }
    // The parser has more than one wording for a repeated name; both lead to the same sentence.
    if (contains(description, "cannot redefine existing") || contains(description, "redefinition")) {
        std::string sentence(1, '\'');
        sentence += field;
        sentence += Say("' е написано два пъти в една и съща таблица (всяко поле веднъж; нов въпрос започва с "
                        "[[question]])",
                        "' is written twice in the same table (each field once; a new question starts with "
                        "[[question]])");
        return sentence;
    }
    if (contains(description, "expected bare key starting character")) {
        if (hasTypographicQuote(text)) {
            return Say("редът започва с печатарска кавичка; един ред съдържа име на поле, '=' и стойност в прави "
                       "двойни кавички: име = \"...\"",
                       "the line starts with a typographic quote; a line holds a field name, '=' and a value in "
                       "straight double quotes: name = \"...\"");
        }
        return Say("редът не е нито поле (име = стойност), нито заглавие на таблица [име], нито коментар # ...",
                   "the line is neither a field (name = value), a table header [name] nor a comment # ...");
    }
    // Names no field, because the text or bracket left open may have begun many lines above the
    // place where the parser stopped.
    if (contains(description, "encountered end-of-file")) {
        return Say("файлът свършва вътре в текст, списък или таблица: липсва затваряща \", \"\"\", ] или }",
                   "the file ends inside a text, a list or a table: a closing \", \"\"\", ] or } is missing");
    }
    // The parser's own words are English only; in Bulgarian the place on the
    // line and what to look at stand for them.
    if (kv::tools::Bulgarian()) {
        return "тук това не е правилен TOML (знак " + std::to_string(column) +
               " на реда): проверете кавичките, скобите [ ] и { }, запетаите и знака = на този ред";
    }
    return "this is not valid TOML here (" + std::string(description) + ")";
}

}  // namespace kv::bundlegen
