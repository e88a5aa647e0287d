/*
 * Turns a test's TOML settings into the fixed-size binary records the program reads, and any such
 * binary back into the same TOML. ParseConfiguration refuses oversized or deeply nested text,
 * parses it, and lets Parser fill one ParseResult with values, errors and warnings. Values can be
 * left in the Configuration even when errors were found, so ok() has to be checked before the
 * Configuration goes to BuildFile, which repeats only some of the checks. BuildFile writes one
 * record per number from 1 up, with setting n in record n + 1. DumpFile goes the other way: it
 * decodes whole records and writes a comment wherever the stored value and the value read differ.
 */
#include "config/configuration_text.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "common/input_file.h"
#include "common/language.h"
#include "toml_messages.h"
#include "config/setting_names.h"
#include "engine/numbers.h"

namespace kv::configtool {

using kv::tools::Say;

namespace {

// The length is passed explicitly because a string_view need not end in a zero byte.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// Lines of parsed text count from 1, which leaves 0 free to mean "no line" in Problem and "not
// seen yet" in readSettings.
long lineOf(const toml::source_region& region) { return static_cast<long>(region.begin.line); }

// What keeps a text from being stored and read back unchanged; empty when
// nothing does.
std::string textProblem(const QString& text, qsizetype minLength, qsizetype maxLength) {
    // Lengths count UTF-16 units. Each character that Windows-1251 can hold is one unit and one
    // stored byte, so for storable text this is also the stored length.
    if (text.size() < minLength)
        return Say("иска поне ", "needs at least ") + std::to_string(minLength) + Say(" знака", " characters");
    if (text.size() > maxLength)
        return Say("има ", "has ") + std::to_string(text.size()) + Say(" знака; побират се най-много ", " characters; at most ") +
               std::to_string(maxLength) + Say("", " fit");
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return Say("съдържа управляващ знак", "contains a control character");
    // The encoding is tested by a round trip: a character without a Windows-1251 code cannot come
    // back as itself, so the decoded text differs from the original. No table of permitted
    // characters has to be kept here.
    if (config::DecodeText(config::EncodeText(text)) != text)
        return Say("съдържа знак, който Windows-1251 няма", "contains a character that Windows-1251 does not have");
    // Fields are padded with blanks and DumpFile trims them from the end of a grade line, so a
    // blank at the end of a label could not be told from padding.
    if (text.endsWith(QLatin1Char(' ')))
        return Say("завършва с интервал, който програмата би изпуснала",
                   "ends with a blank, which the program would drop");
    return {};
}

// Walks the parsed table and keeps going after a problem, so that one run reports as many as it
// can. It holds a reference to the caller's ParseResult, which must outlive it.
class Parser {
public:
    explicit Parser(ParseResult& result) : result_(result) {}

    void run(const toml::table& root) {
        bool haveIdentifier = false;
        // toml++ keeps a table sorted by key, so top-level problems come out in the order of key
        // names, not of lines: those of grades precede those of version wherever they stand in the
        // file.
        for (const auto& [key, node] : root) {
            const std::string_view name = key.str();
            if (name == "identifier") {
                // Set before the value is looked at, so an identifier of the wrong type gives one
                // error and is not also reported as missing.
                haveIdentifier = true;
                readIdentifier(node);
            } else if (name == "version") {
                readText(node, Say("версията", "version"), 1, config::kMaxFieldText, result_.configuration.version);
            } else if (name == "settings") {
                readSettings(node);
            } else if (name == "grades") {
                readGrades(node);
            } else {
                // An unknown key is an error rather than ignored; otherwise a misspelt "grade"
                // would silently build a file without grades.
                error(lineOf(key.source()), Say("непознат ключ '", "unknown key '") + std::string(name) +
                                                Say("' (познати са identifier, version, grades и [settings])",
                                                    "' (expected identifier, version, grades or [settings])"));
            }
        }
        if (!haveIdentifier)
            error(0, Say("липсва identifier (идентификаторът на теста, например identifier = \"BULEVI\")",
                         "identifier is missing (the test's identifier, e.g. identifier = \"BULEVI\")"));
    }

private:
    void error(long line, std::string text) { result_.errors.push_back({line, std::move(text)}); }
    void warning(long line, std::string text) { result_.warnings.push_back({line, std::move(text)}); }

    void readText(const toml::node& node, const std::string& what, qsizetype minLength, qsizetype maxLength,
                  QString& out) {
        const auto* value = node.as_string();
        if (!value) {
            error(lineOf(node.source()), what + Say(" трябва да е текст в кавички", " must be a text in quotes"));
            return;
        }
        // The text is stored before it is checked, so a refused text still ends up in the result.
        // The error added below is what keeps ok() from being true.
        out = fromUtf8(value->get());
        const std::string problem = textProblem(out, minLength, maxLength);
        if (!problem.empty()) error(lineOf(node.source()), what + " \"" + value->get() + "\" " + problem);
    }

    // The identifier names the file the tool writes, so it is one word that
    // can be nothing but a file name in the current folder.
    void readIdentifier(const toml::node& node) {
        const auto* value = node.as_string();
        if (!value) {
            error(lineOf(node.source()), Say("identifier трябва да е текст в кавички", "identifier must be a text in quotes"));
            return;
        }
        const std::string& text = value->get();
        QString& identifier = result_.configuration.identifier;
        identifier = fromUtf8(text);
        // The limit is compared with the number of UTF-8 bytes. An identifier that also passes
        // IsIdentifierWord has one byte per character, so for acceptable words the two counts
        // agree. The return keeps an empty text from being reported a second time by the word
        // check.
        if (text.empty() || text.size() > static_cast<std::size_t>(config::kMaxFieldText)) {
            error(lineOf(node.source()), Say("идентификаторът \"", "identifier \"") + text + Say("\" има ", "\" has ") +
                                             std::to_string(identifier.size()) + Say(" знака; побират се от 1 до ", " characters; 1 to ") +
                                             std::to_string(config::kMaxFieldText) + Say("", " fit"));
            return;
        }
        if (!IsIdentifierWord(text))
            error(lineOf(node.source()), Say("идентификаторът \"", "identifier \"") + text +
                                             Say("\" трябва да е една дума от латински букви, цифри, '_' или '-' "
                                                 "(с него се наричат файловете на теста)",
                                                 "\" must be one word of Latin letters, digits, '_' or '-' "
                                                 "(it names the test's files)"));
    }

    void readSettings(const toml::node& node) {
        const auto* table = node.as_table();
        if (!table) {
            error(lineOf(node.source()), Say("settings трябва да е таблица: [settings]", "settings must be a table: [settings]"));
            return;
        }
        // In the order of the file, so that a repeat is reported where it is.
        std::vector<std::pair<const toml::key*, const toml::node*>> entries;
        for (const auto& [key, value] : *table) entries.emplace_back(&key, &value);
        // The table iterates in key order, where "10" comes before "9". Without this sort, a
        // setting given twice could be blamed on its first line instead of the later one. Keys on
        // the same line, as in an inline table, keep their key order.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return lineOf(a.first->source()) < lineOf(b.first->source());
        });
        // For each setting, the line that first gave it, or 0 while it is unseen. TOML itself
        // refuses a key written twice, but "7" and "07", or a setting's name and its number, are
        // different keys for the same setting; this array catches those.
        std::array<long, kSettingCount> seenAt{};
        for (const auto& [keyPointer, valuePointer] : entries) {
            const toml::key& key = *keyPointer;
            const toml::node& value = *valuePointer;
            const std::string name(key.str());
            const long line = lineOf(key.source());
            std::optional<int> number;
            // A key made only of digits is a number and anything else is looked up as a name, so
            // "-1" goes to the name lookup and is reported as an unknown setting.
            if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
                // Limiting the length to two digits keeps std::stoi from throwing on a huge
                // number. Longer keys leave number empty and are refused below, even "007"; "70"
                // converts but fails the range check, since the last setting is 69.
                if (name.size() <= 2) number = std::stoi(name);
                if (!number || *number >= kSettingCount) {
                    error(line, Say("настройка ", "setting ") + name +
                                    Say(" не съществува (настройките са с номера 0..69)",
                                        " does not exist (settings are numbered 0..69)"));
                    continue;
                }
            } else {
                number = SettingByName(name);
                if (!number) {
                    error(line, Say("непозната настройка '", "unknown setting '") + name + "'");
                    continue;
                }
            }
            const auto index = static_cast<std::size_t>(*number);
            if (seenAt[index] != 0) {
                error(line, Say("настройка ", "setting ") + std::to_string(*number) +
                                Say(" вече е дадена на ред ", " is already given on line ") + std::to_string(seenAt[index]));
                continue;
            }
            // Recorded before the value is checked, so a repeat is reported even when the first
            // value turns out to be bad.
            seenAt[index] = line;
            if (const auto* b = value.as_boolean()) {
                result_.configuration.settings[index] = b->get() ? 1 : 0;
            } else if (const auto* i = value.as_integer()) {
                const std::int64_t v = i->get();
                // The check is made on the 64-bit value, before the cast below. Without it 40000
                // would be stored as -25536.
                if (v < std::numeric_limits<std::int16_t>::min() ||
                    v > std::numeric_limits<std::int16_t>::max()) {
                    error(lineOf(value.source()),
                          Say("настройка ", "setting ") + name + " = " + std::to_string(v) +
                              Say(" е извън -32768..32767", " is outside -32768..32767"));
                    continue;
                }
                // Settings 33 and 34 hold minutes and have a tighter upper bound than 16 bits.
                // DumpFile caps the same two at the same limit, so what it prints for them is
                // accepted here again.
                if ((*number == 33 || *number == 34) && v > config::kLongestTimeLimitMinutes) {
                    error(lineOf(value.source()),
                          Say("настройка ", "setting ") + name + " = " + std::to_string(v) +
                              Say(" минути е повече от най-дългото време, което програмата отчита (",
                                  " minutes is longer than the longest time limit the program keeps (") +
                              std::to_string(config::kLongestTimeLimitMinutes) + Say(" минути)", " minutes)"));
                    continue;
                }
                result_.configuration.settings[index] = static_cast<std::int16_t>(v);
            } else {
                error(lineOf(value.source()), Say("настройка ", "setting ") + name +
                                                  Say(" трябва да е цяло число", " must be a whole number"));
            }
        }
    }

    void readGrades(const toml::node& node) {
        const auto* array = node.as_array();
        if (!array) {
            error(lineOf(node.source()),
                  Say("grades трябва да е списък: grades = [ { from = 0, label = \"...\" }, ... ]",
                      "grades must be a list: grades = [ { from = 0, label = \"...\" }, ... ]"));
            return;
        }
        // Too many entries is an error, but reading goes on so that problems inside the entries
        // are reported too.
        if (array->size() > static_cast<std::size_t>(kMaxGrades))
            error(lineOf(node.source()), Say("grades има ", "grades has ") + std::to_string(array->size()) +
                                             Say(" реда; побират се най-много ", " entries; at most ") +
                                             std::to_string(kMaxGrades) + Say("", " fit"));
        // Starts below the lowest threshold, so a first grade from 0 raises no warning.
        int previous = -1;
        for (const toml::node& entry : *array) {
            const long line = lineOf(entry.source());
            const auto* table = entry.as_table();
            if (!table) {
                error(line, Say("оценката се пише така: { from = 50, label = \"Среден (3.00)\" }",
                                "a grade must look like { from = 50, label = \"Среден (3.00)\" }"));
                continue;
            }
            Grade grade;
            bool haveFrom = false;
            bool haveLabel = false;
            for (const auto& [key, value] : *table) {
                if (key.str() == "from") {
                    // Set even when the value is then refused, so the entry is not also reported
                    // as lacking 'from'. The grade keeps its default 0 in that case, and the
                    // continue moves on to the next key of the same entry.
                    haveFrom = true;
                    const auto* i = value.as_integer();
                    if (!i || i->get() < 0 || i->get() > kMaxThreshold) {
                        error(lineOf(value.source()), Say("'from' на оценката трябва да е цял процент 0..99",
                                                          "grade 'from' must be a whole percent 0..99"));
                        continue;
                    }
                    grade.from = static_cast<int>(i->get());
                } else if (key.str() == "label") {
                    haveLabel = true;
                    readText(value, Say("надписът на оценката", "grade label"), 3, kMaxLabel, grade.label);
                } else {
                    error(lineOf(key.source()), Say("непознат ключ '", "unknown key '") + std::string(key.str()) +
                                                    Say("' в оценка (познати са from и label)",
                                                        "' in a grade (expected from and label)"));
                }
            }
            if (!haveFrom) error(line, Say("оценка без 'from'", "grade without 'from'"));
            if (!haveLabel) error(line, Say("оценка без 'label'", "grade without 'label'"));
            // Each threshold is compared with the entry just before it, not with the highest so
            // far: 60, 40, 50 warns at 40 only, while 0, 50, 50 warns at the second 50. It is a
            // warning, so ok() stays true and the file can still be built.
            if (grade.from <= previous)
                warning(line,
                        Say("оценката с from = ", "grade from = ") + std::to_string(grade.from) +
                            Say(" не е по-висока от предишната; програмата очаква растящи прагове",
                                " does not rise above the one before; the program expects rising thresholds"));
            previous = grade.from;
            result_.configuration.grades.push_back(grade);
        }
    }

    ParseResult& result_;
};

// A TOML basic string.
std::string quoted(const QString& text) {
    std::string out = "\"";
    for (const char c : toUtf8(text)) {
        // Where char is signed, the bytes of Cyrillic letters in UTF-8 are negative and would pass
        // for control characters below. As unsigned values they are 0x80 or more and are copied
        // unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Seventeen significant digits identify any double exactly, so the comment shows what is really
// stored: 0.1 appears as 0.10000000000000001. The longest result has 24 characters, well within
// the buffer.
std::string numberText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace

// The ranges are written out so that the answer does not depend on the locale. Dots, slashes and
// every byte of a non-Latin letter fail, so the word cannot contain a path. The empty test is
// needed because all_of is true for an empty range.
bool IsIdentifierWord(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

// Problems of size, nesting and syntax end the work at once, with a single error and the
// Configuration at its defaults. Only a text that parses reaches Parser, which can report many
// problems together.
ParseResult ParseConfiguration(std::string_view toml, std::string_view sourceName) {
    ParseResult result;
    if (toml.size() > toolinput::kMaxInputBytes) {
        result.errors.push_back({0, Say("има ", "has ") + std::to_string(toml.size()) +
                                        Say(" байта; конфигурацията е най-много ", " bytes; a configuration is at most ") +
                                        std::to_string(toolinput::kMaxInputBytes / 1024) + " KiB"});
        return result;
    }
    if (const auto deep = toolinput::CheckTomlNesting(toml, toolinput::kMaxTomlNesting)) {
        result.errors.push_back({deep->line, deep->text});
        return result;
    }
    toml::table root;
    try {
        root = toml::parse(toml, sourceName);
    } catch (const toml::parse_error& e) {
        // The parser's words are for programmers: the teacher gets what is wrong on the line.
        const long line = lineOf(e.source());
        // The explanation is given the source text and the position as well as the parser's
        // description, so it can be based on what stands on that line.
        result.errors.push_back({line, bundlegen::ExplainTomlError(e.description(), toml, line,
                                                                   static_cast<long>(e.source().begin.column))});
        return result;
    }
    Parser(result).run(root);
    return result;
}

// Builds the whole file in memory and returns it only when every record could be made, so a
// failure never yields part of a file. The error pointer may be null when the caller does not need
// the reason.
std::optional<QByteArray> BuildFile(const Configuration& configuration, std::string* error) {
    const auto fail = [error](std::string why) -> std::optional<QByteArray> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // Must come before the loop: it stops at the last grade record, so surplus grades would be
    // left out without a word.
    if (configuration.grades.size() > static_cast<std::size_t>(kMaxGrades))
        return fail(Say("повече от ", "more than ") + std::to_string(kMaxGrades) + Say(" оценки", " grades"));
    QByteArray file;
    for (int r = 1; r <= config::kLastGradeRecord; ++r) {
        config::Record record;
        // Each record starts with a text of blanks at full width, which stays in those that get
        // neither an identifier, a version nor a grade.
        record.text = QByteArray(config::kTextWidth, ' ');
        if (r <= config::kSettingRecords)
            record.value = configuration.settings[static_cast<std::size_t>(r - 1)];
        // These tests are independent of the one for settings above, because a record has both a
        // number and a text and may carry the two at once.
        if (r == config::kIdentifierRecord || r == config::kVersionRecord) {
            const QString& text =
                r == config::kIdentifierRecord ? configuration.identifier : configuration.version;
            const auto field = config::ScrambleField(config::EncodeText(text), config::kTextWidth);
            if (!field)
                return fail("\"" + toUtf8(text) + Say("\" не може да бъде записан в запис ", "\" cannot be stored in record ") +
                            std::to_string(r));
            record.text = *field;
        }
        // The grade's position in the list: the first grade record gives 0, and earlier records
        // give a negative number. Records past the end of the list are left without a grade.
        const int g = r - config::kFirstGradeRecord;
        if (g >= 0 && g < static_cast<int>(configuration.grades.size())) {
            const Grade& grade = configuration.grades[static_cast<std::size_t>(g)];
            // Checked again because a Configuration need not come from the parser, and the grade
            // line has room for only two digits.
            if (grade.from < 0 || grade.from > kMaxThreshold)
                return fail(Say("прагът на оценка е извън 0..99", "grade threshold outside 0..99"));
            const QByteArray line = config::EncodeText(config::FormatGradeLine(grade.from, grade.label));
            const auto field = config::EncryptGradeField(line, config::kTextWidth);
            if (!field)
                return fail(Say("надписът на оценката \"", "grade label \"") + toUtf8(grade.label) +
                            Say("\" е твърде дълъг", "\" is too long"));
            record.text = *field;
        }
        file += config::EncodeRecord(record);
    }
    return file;
}

std::string DumpFile(const QByteArray& bytes) {
    // The size is taken from the full bytes before they are cut, so the notes about length and
    // surplus records describe the real file.
    return DumpFile(bytes.left(kReadBytes), static_cast<std::int64_t>(bytes.size()));
}

// The head should hold the file's first kReadBytes bytes, or all of a shorter file. Record counts
// in the notes come from fileSize but values come from head, so a head cut shorter would show the
// lost settings as 0 without saying so.
std::string DumpFile(const QByteArray& head, std::int64_t fileSize) {
    std::ostringstream out;
    const std::int64_t records = fileSize / config::kRecordSize;
    const QByteArray bytes = head.left(kReadBytes);
    out << Say("# Файл с настройки от ", "# Configuration file of ") << fileSize
        << Say(" байта, ", " bytes, ") << records << Say(" записа по ", " records of ") << config::kRecordSize
        << Say(" байта.\n", " bytes.\n");
    if (fileSize % config::kRecordSize != 0)
        out << Say("# Дължината не е кратна на ", "# The length is not a multiple of ") << config::kRecordSize
            << Say(": програмата отказва този файл (съобщение 1).\n",
                   ": the program refuses this file (message 1).\n");
    if (records > config::kLastGradeRecord)
        out << Say("# Записи ", "# Records ") << config::kLastGradeRecord + 1 << ".." << records
            << Say(" не се четат като настройки; в запис ", " are not read as settings; record ")
            << config::kLastGradeRecord + 1
            << Say(" пътува ключът на тест, направен с kvarelon-author (направете файла отново с --test, "
                   "за да го запишете).\n",
                   " is where the key of a test made by kvarelon-author travels (build again with --test to "
                   "write it).\n");

    std::vector<config::Record> decoded;
    // Only whole records are decoded; the division drops an incomplete one at the end. The result
    // is used unchecked, so DecodeRecord must succeed for any slice of exactly kRecordSize bytes.
    for (qsizetype i = 0; i < bytes.size() / config::kRecordSize; ++i)
        decoded.push_back(*config::DecodeRecord(QByteArrayView(bytes).sliced(i * config::kRecordSize)));
    // Record numbers start at 1, so r must be at least 1. A record past the end gives null, and
    // each user decides what its absence means. The pointers stay valid because decoded does not
    // grow after this point.
    const auto recordAt = [&decoded](int r) -> const config::Record* {
        return r <= static_cast<int>(decoded.size()) ? &decoded[static_cast<std::size_t>(r - 1)] : nullptr;
    };

    // Writes one text key, or only a comment when the record is absent or its text cannot be
    // unscrambled. In those cases the key is left out, so a dump without an identifier has to be
    // given one before ParseConfiguration accepts it.
    const auto textField = [&](int r, const char* key, const std::string& what, int message) {
        const config::Record* record = recordAt(r);
        if (!record) {
            out << Say("# Няма запис ", "# No record ") << r
                << Say(": програмата не проверява ", ": the program does not check the ") << what << ".\n";
            return;
        }
        const auto plain = config::UnscrambleField(record->text, config::kTextWidth);
        if (!plain) {
            out << Say("# Запис ", "# Record ") << r << Say(": ", ": the ") << what
                << Say(" не може да се прочете (знакът за дължината му е грешен);",
                       " cannot be read (its length character is wrong);")
                << Say(" програмата отказва този файл (съобщение ", " the program refuses this file (message ")
                << message << ").\n";
            return;
        }
        const QString text = config::DecodeText(*plain);
        // The message number also tells the two fields apart: 58 belongs to the version, so the
        // identifier is not compared with 1.36.
        if (message == 58 && text != QStringLiteral("1.36"))
            out << Say("# Тази програма е версия 1.36 и отказва всяка друга версия (съобщение 58).\n",
                       "# This program is version 1.36 and refuses any other version (message 58).\n");
        out << key << " = " << quoted(text) << '\n';
    };
    textField(config::kIdentifierRecord, "identifier", Say("идентификаторът на теста", "test identifier"), 54);
    textField(config::kVersionRecord, "version", Say("версията", "version"), 58);

    // The entries are collected apart from the main output because the opening bracket depends on
    // whether there are any.
    std::ostringstream grades;
    int gradeCount = 0;
    for (int r = config::kFirstGradeRecord; r <= config::kLastGradeRecord; ++r) {
        const config::Record* record = recordAt(r);
        // Records are contiguous, so once one is missing all later ones are too.
        if (!record) break;
        const QString line =
            config::TrimTrailingSpaces(config::DecodeText(config::DecryptGradeField(record->text)));
        if (const auto grade = config::ParseGradeLine(line)) {
            ++gradeCount;
            grades << "  { from = " << int{grade->threshold} << ", label = " << quoted(grade->label)
                   << " },\n";
        } else if (!line.isEmpty()) {
            grades << Say("  # запис ", "  # record ") << r
                   << Say(" не е ред на оценка и не се взема предвид: ", " is not a grade line and is ignored: ")
                   << quoted(line) << "\n";
        }
    }
    out << Say("\n# Оценки: от този процент нагоре, надписът (под първия: \"Слаб (2.00)\").\n",
               "\n# Grades: from this percent on, the label (below the first: \"Слаб (2.00)\").\n");
    // Both conditions are needed: with no valid grade but some ignored lines, the long form is
    // used so that the comments about those lines are kept. TOML allows comments and a comma after
    // the last entry inside such an array.
    if (gradeCount == 0 && grades.str().empty()) {
        out << "grades = []\n";
    } else {
        out << "grades = [\n" << grades.str() << "]\n";
    }

    out << "\n[settings]\n";
    // Setting n is in record n + 1, so a file of 10 records has settings 0..9 and the note names
    // 10..69.
    if (records < config::kSettingRecords)
        out << Say("# Настройки ", "# Settings ") << records << ".." << config::kSettingRecords - 1
            << Say(" нямат запис и се четат като 0.\n", " have no record and read as 0.\n");
    const auto settingLine = [&](int number, std::string_view name, std::string_view meaning) {
        const config::Record* record = recordAt(number + 1);
        const double raw = record ? record->value : 0.0;
        std::int16_t value = ToInt16(raw);
        std::string comment(meaning);
        // NaN is tested first because it is unequal to every number and would otherwise fall into
        // the last, general case.
        if (std::isnan(raw)) {
            comment = Say("записано е NaN, чете се 0. ", "stored as NaN, read as 0. ") + comment;
        } else if ((number == 33 || number == 34) && value > config::kLongestTimeLimitMinutes) {
            comment = Say("записано е ", "stored as ") + numberText(raw) +
                      Say(", чете се като най-дългото време, което програмата пази. ",
                          ", read as the longest time limit the program keeps. ") +
                      comment;
            // The line shows the capped value and the comment the stored one. Printing the
            // uncapped value would give a dump that ParseConfiguration refuses.
            value = static_cast<std::int16_t>(config::kLongestTimeLimitMinutes);
        } else if (raw != static_cast<double>(value)) {
            // Reached when the stored number is not the 16-bit value printed, as with a fraction:
            // 2.5 cannot equal any whole number, so the comment quotes it.
            comment = Say("записано е ", "stored as ") + numberText(raw) + ". " + comment;
        }
        std::string line = std::string(name) + " = " + std::to_string(value);
        if (!comment.empty()) {
            // Pads short lines so that the comments line up in one column; a longer line just gets
            // its comment after one blank.
            if (line.size() < 32) line.resize(32, ' ');
            line += " # " + comment;
        }
        out << line << '\n';
    };
    // Every named setting is printed, even when it is 0 or has no record, so the dump also lists
    // what can be set.
    for (const SettingName& s : SettingNames()) {
        settingLine(s.number, s.name,
                    Say("настройка ", "setting ") + std::to_string(s.number) + ". " +
                        Say(s.meaningBg, s.meaning));
    }
    bool header = false;
    for (int number = 0; number < kSettingCount; ++number) {
        if (NameOfSetting(number)) continue;
        const config::Record* record = recordAt(number + 1);
        // Settings without a name appear only when they hold something. NaN is not equal to 0, so
        // it is shown here with its note instead of being skipped.
        if (!record || record->value == 0.0) continue;
        // The heading waits for the first such setting, so a file without any has no empty
        // section.
        if (!header) out << Say("# Настройки, които програмата не чете:\n", "# Settings the program does not read:\n");
        header = true;
        settingLine(number, std::to_string(number), {});
    }
    return out.str();
}

}  // namespace kv::configtool
