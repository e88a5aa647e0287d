/*
 * Turns a test's TOML text and the PNG pictures it names into a Model, with a list of Problems
 * beside it. FolderReader does the work: one read() takes the text from the folder, the other
 * takes it from the caller, and both go through the same size, nesting and syntax checks before
 * the sections are read. The sections are read in a fixed order, because the counts found in
 * [test] steer the checks of the defaults, the questions and the answers. After parsing, a bad
 * field is recorded and reading goes on, so one run can report many mistakes. The model is handed
 * back even when there are problems, filled as far as reading got.
 */
#include "reader.h"

#include <toml++/toml.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>

#include "common/input_file.h"
#include "common/language.h"
#include "common/safe_files.h"
#include "common/test_limits.h"
#include "png_size.h"
#include "toml_messages.h"

namespace kv::bundlegen {

namespace fs = std::filesystem;
using kv::tools::Say;

namespace {

constexpr std::string_view kInstructionIndent = "       ";  // seven blanks
// The configuration file's identifier field holds 34 characters; a longer
// identifier could never match it.
constexpr std::size_t kMaxIdentifierLength = 34;

long lineOf(const toml::node& node) { return static_cast<long>(node.source().begin.line); }

// False for an empty text, so a caller that goes on to convert the text has at least one digit.
// Only ASCII digits count.
bool isDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A plain decimal number: optional sign, digits, optional fraction with a dot.
bool isDecimalNumber(std::string_view s) {
    // Only one sign is taken off. A second one, as in "+-5", stays in the text and fails the digit
    // test, and a sign alone leaves an empty text, which fails too.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        s.remove_prefix(1);
    }
    // The split is at the first dot. A second dot stays in the fraction and is refused there:
    // "1.2.3" gives "1" and "2.3".
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) {
        return isDigits(s);
    }
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = s.substr(dot + 1);
    // One side of the dot may be empty, so ".5" and "5." pass, but a dot with nothing on either
    // side is not a number.
    if (whole.empty() && fraction.empty()) {
        return false;
    }
    return (whole.empty() || isDigits(whole)) && (fraction.empty() || isDigits(fraction));
}

// The ranges are compared directly, so the answer does not depend on the locale. Every byte of a
// letter outside ASCII fails, and so does an empty text.
bool isFileNameWord(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (const char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Number of characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) {
        // In UTF-8 the second and later bytes of a character have the form 10xxxxxx and are not
        // counted. "ж1" is the bytes D0 B6 31: B6 is passed over and the count is 2.
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
            ++n;
        }
    }
    return n;
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Splits a multi-line text into rows; a final line break does not start a row.
Rows splitLines(std::string_view text) {
    Rows rows;
    std::size_t start = 0;
    // The start may equal the size after a final line break; that last turn finds no further break
    // and ends the loop through the branch below. An empty text takes the same way and gives no
    // rows.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Dropping the carriage return makes text with CRLF line ends give the same rows as text
        // with LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // What follows the last break becomes a row only when it holds something: "a\n" gives one
        // row, while "a\n\nb" gives three, since an empty line between breaks is kept.
        if (end == std::string_view::npos) {
            if (!line.empty()) {
                rows.emplace_back(line);
            }
            break;
        }
        rows.emplace_back(line);
        start = end + 1;
    }
    return rows;
}

// Gives the shortest text that reads back as the same double, with a dot whatever the locale, and
// 64 characters are ample for it. Very large or small values come out with an exponent, 1e20 as
// "1e+20", and weight() then refuses them.
std::string formatFloat(double value) {
    char buffer[64];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return std::string(buffer, result.ptr);
}

// What a question says about one picture, gathered before the file is touched. The file's line is
// kept apart from the field's, so that a complaint about the file points at its name even when the
// picture is a table over several lines.
struct PictureSource {
    std::string file;
    long fileLine = 0;
    int kind = 0;
    std::string alt;  // the picture in words, for whoever cannot see it
};

// Reads one test and is then used up: finish() moves the model and the problems out, and the
// running picture total is not reset. A second test needs a new object.
class FolderReader {
public:
    // The source file's name is built from the member and not from the parameter, which has been
    // moved from by then. This relies on folder_ being declared before file_, since members are
    // initialised in the order of their declaration.
    FolderReader(fs::path folder, std::string resourcePrefix)
        : folder_(std::move(folder)),
          prefix_(std::move(resourcePrefix)),
          file_((folder_ / kSourceFileName).string()) {}

    ReadResult read() {
        // test.toml and the pictures are read by their names in the folder,
        // never through a link out of it.
        std::string why;
        const int dir = folder(why);
        struct stat st {};
        // Only ENOENT counts as a missing file; after another failure the reading below gives its
        // own reason. Since links are not followed, a link that points nowhere counts as present
        // here and is left to that reading as well.
        if (dir < 0 || (::fstatat(dir, kSourceFileName, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) {
            problem(0, Say("папката на теста няма test.toml", "the test folder has no test.toml"));
            return finish();
        }
        const auto input = toolinput::ReadInputFileIn(dir, kSourceFileName, testlimits::kMaxSourceBytes,
                                                      testlimits::kMaxSourceBytes, why);
        if (!input) {
            problem(0, why);
            return finish();
        }
        // The source text is the first part of the total that readPicture holds against the limit
        // for a whole test.
        carried_ = input->bytes.size();
        return read(input->bytes);
    }

    // Both ways in meet here. The size is checked again because text handed over by a caller has
    // not passed through the limit of the file reading.
    ReadResult read(std::string_view content) {
        if (content.size() > testlimits::kMaxSourceBytes) {
            problem(0, Say("има ", "has ") + std::to_string(content.size()) +
                           Say(" байта; изходният текст на тест е най-много ", " bytes; a test source is at most ") +
                           std::to_string(testlimits::kMaxSourceBytes / 1024) + " KiB");
            return finish();
        }
        // Runs on the raw text, so that nesting beyond the limit is reported with its line and
        // never reaches the recursive parser.
        if (const auto deep = toolinput::CheckTomlNesting(content, toolinput::kMaxTomlNesting)) {
            problem(deep->line, deep->text);
            return finish();
        }
        toml::table root;
        // A syntax error throws and leaves no table to look into, so it is the one problem
        // reported and no section is read.
        try {
            root = toml::parse(content, file_);
        } catch (const toml::parse_error& error) {
            const auto line = static_cast<long>(error.source().begin.line);
            problem(line, ExplainTomlError(error.description(), content, line,
                                           static_cast<long>(error.source().begin.column)));
            return finish();
        }

        checkKnownKeys(
            root, {"test", "defaults", "instructions", "introduction", "glossary", "literature", "question"},
            Say("изходния текст на теста", "the test source"));
        // The order matters. readTest sets the question and answer counts, readDefaults needs the
        // answer count to check the placeholders, and readQuestions needs both counts and the
        // defaults. Moved earlier, a section would find the counts or defaults unset and skip
        // checks or miss its fallback values.
        readTest(root);
        readDefaults(root);
        readFrontMatter(root);
        readQuestions(root);
        return finish();
    }

private:
    // Only records; whether to go on or to return is the caller's choice at each place.
    void problem(long line, std::string reason) {
        problems_.push_back(Problem{file_, line, std::move(reason)});
    }

    // Must be the last step of a read, as it leaves the model and the problem list moved from. A
    // caller has to look at the problems to know whether the model is complete.
    ReadResult finish() { return ReadResult{std::move(model_), std::move(problems_)}; }

    // The test folder, opened once; -1 with the reason when it cannot be.
    int folder(std::string& why) {
        // A failed attempt is remembered through its reason, so later pictures get the same answer
        // without another try. The number returned is only lent: it belongs to the reader and
        // callers must not close it.
        if (!folderFd_.valid() && folderWhy_.empty()) {
            if (auto opened = toolfiles::OpenFolder(folder_, folderWhy_)) folderFd_ = std::move(*opened);
        }
        why = folderWhy_;
        return folderFd_.get();
    }

    void checkKnownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                        std::string_view where) {
        // A table is walked in the order of its keys, not of its lines, so several unknown fields
        // are reported alphabetically. The line given is that of the field's value, and names must
        // match exactly, capitals included.
        for (const auto& [key, node] : table) {
            bool found = false;
            for (const auto k : known) {
                found = found || key.str() == k;
            }
            if (!found) {
                problem(lineOf(node),
                        Say("непознато поле '", "unknown field '") + std::string(key.str()) + Say("' в ", "' in ") +
                            std::string(where));
            }
        }
    }

    // Null means either absent or not a table, and only the second is reported here. A caller for
    // whom the table is required has to look at the parent again to tell the two apart, as
    // readTest does.
    const toml::table* table(const toml::table& parent, std::string_view key) {
        const toml::node* node = parent.get(key);
        if (node == nullptr) {
            return nullptr;
        }
        if (!node->is_table()) {
            problem(lineOf(*node),
                    "'" + std::string(key) + Say("' трябва да е таблица, написана [", "' must be a table, written [") +
                        std::string(key) + "]");
            return nullptr;
        }
        return node->as_table();
    }

    // A text field; reports it when it is required and missing, or not a text.
    std::optional<std::string> text(const toml::table& table, std::string_view key, long lineIfMissing,
                                    std::string_view where, bool required) {
        // An empty text counts as present, even for a required field. A value of the wrong type is
        // reported whether or not the field is required; the line for a missing field is used only
        // for required ones.
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            if (required) {
                problem(lineIfMissing, std::string(where) + Say(" няма '", " has no '") + std::string(key) + "'");
            }
            return std::nullopt;
        }
        if (!node->is_string()) {
            problem(lineOf(*node),
                    std::string(where) + ": '" + std::string(key) +
                        Say("' трябва да е текст в кавички", "' must be a text in quotes"));
            return std::nullopt;
        }
        return node->as_string()->get();
    }

    // Several rows: a list of texts, or one text whose lines become the rows.
    Rows lines(const toml::table& table, std::string_view key, std::string_view where) {
        // An absent field gives no rows and no complaint, the same result as an empty list.
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return {};
        }
        if (node->is_string()) {
            return splitLines(node->as_string()->get());
        }
        Rows rows;
        if (const toml::array* array = node->as_array()) {
            for (const toml::node& element : *array) {
                // A row that is not a text is reported and left out, so the rows after it move up
                // by one. The rest are still read, to report all wrong rows at once.
                if (element.is_string()) {
                    rows.push_back(element.as_string()->get());
                } else {
                    problem(lineOf(element), std::string(where) + Say(": всеки ред на '", ": every row of '") +
                                                 std::string(key) +
                                                 Say("' трябва да е текст в кавички", "' must be a text in quotes"));
                }
            }
            return rows;
        }
        problem(lineOf(*node),
                std::string(where) + ": '" + std::string(key) +
                    Say("' трябва да е текст или списък от текстове", "' must be a text or a list of texts"));
        return rows;
    }

    // A whole number written either bare (20) or as text ("20").
    std::optional<long long> wholeNumber(const toml::node& node) {
        if (const auto* integer = node.as_integer()) {
            return integer->get();
        }
        if (const auto* string = node.as_string()) {
            const std::string& s = string->get();
            // At most nine digits, so the value cannot overflow: the largest is 999999999. In
            // quotes a sign is refused, as is a number of ten digits or more; a bare number has no
            // such bound, which is why count() checks its range.
            if (isDigits(s) && s.size() < 10) {
                return std::stoll(s);
            }
        }
        return std::nullopt;
    }

    // A count of the [test] table, checked against its range.
    std::optional<int> count(const toml::table& test, std::string_view key, long lineIfMissing, int low,
                             int high, std::string_view what) {
        const toml::node* node = test.get(key);
        if (node == nullptr) {
            problem(lineIfMissing,
                    Say("[test] няма '", "[test] has no '") + std::string(key) + Say("' (", "' (the ") +
                        std::string(what) + ")");
            return std::nullopt;
        }
        // Each way of failing records one problem and gives no value, so later code can take a
        // missing count as already reported.
        const auto value = wholeNumber(*node);
        if (!value) {
            problem(lineOf(*node), Say("", "the ") + std::string(what) +
                                       Say(" трябва да е цяло число", " must be a whole number"));
            return std::nullopt;
        }
        // Compared as a long long, before the narrowing to int, so a bare 5000000000 is reported
        // as out of range and not wrapped into some smaller number.
        if (*value < low || *value > high) {
            problem(lineOf(*node), Say("", "the ") + std::string(what) + " " + std::to_string(*value) +
                                       Say(" е извън границите ", " is out of range ") + std::to_string(low) + ".." +
                                       std::to_string(high));
            return std::nullopt;
        }
        return static_cast<int>(*value);
    }

    void readTest(const toml::table& root) {
        const toml::table* test = table(root, "test");
        if (test == nullptr) {
            // A 'test' that is there but is not a table has been reported by table(); only a
            // wholly absent one is reported here. Either way both counts stay unset and the other
            // sections are still read.
            if (root.get("test") == nullptr) {
                problem(1,
                        Say("липсва таблицата [test] с предмета, темата, автора, идентификатора, броя на "
                            "въпросите и на отговорите на теста",
                            "the [test] table with the test's subject, topic, author, identifier, "
                            "questions and answers is missing"));
            }
            return;
        }
        const long line = lineOf(*test);
        checkKnownKeys(*test, {"subject", "topic", "author", "identifier", "questions", "answers"}, "[test]");
        const auto subject = text(*test, "subject", line, "[test]", true);
        const auto topic = text(*test, "topic", line, "[test]", true);
        const auto author = text(*test, "author", line, "[test]", true);
        const auto identifier = text(*test, "identifier", line, "[test]", true);
        // The two checks exclude each other, so one identifier gives at most one problem. An empty
        // identifier passes the length check and is refused by the second one.
        if (identifier && identifier->size() > kMaxIdentifierLength) {
            problem(lineOf(*test->get("identifier")),
                    Say("идентификаторът ", "the identifier ") + inQuotes(*identifier) + Say(" има ", " has ") +
                        std::to_string(identifier->size()) +
                        Say(" знака; конфигурационният файл побира най-много ",
                            " characters; the configuration file holds at most ") +
                        std::to_string(kMaxIdentifierLength));
        } else if (identifier && !isFileNameWord(*identifier)) {
            problem(lineOf(*test->get("identifier")),
                    Say("идентификаторът ", "the identifier ") + inQuotes(*identifier) +
                        Say(" трябва да е една дума от латински букви, цифри, '_' или '-' (с него се наричат "
                            "файловете на теста)",
                            " must be one word of Latin letters, digits, '_' or '-' (it names the test's files)"));
        }
        questionCount_ = count(*test, "questions", line, kMinQuestions, kMaxQuestions,
                               Say("броят на въпросите", "question count"));
        answerCount_ =
            count(*test, "answers", line, kMinAnswers, kMaxAnswers, Say("броят на отговорите", "answer count"));
        // Remembered for readQuestions, so that a complaint about missing questions points at the
        // number that declares them.
        if (const toml::node* node = test->get("questions")) {
            questionsLine_ = lineOf(*node);
        } else {
            questionsLine_ = line;
        }
        // The rows are told apart by position alone. A field that is missing or was refused
        // therefore leaves an empty row, and the ones after it stay in place.
        model_.listAwtori[0] = {subject.value_or(""),
                                topic.value_or(""),
                                author.value_or(""),
                                identifier.value_or(""),
                                questionCount_ ? std::to_string(*questionCount_) : std::string(),
                                answerCount_ ? std::to_string(*answerCount_) : std::string()};
    }

    // A weight as decimal text, or nothing (reported) when it is not one.
    std::optional<std::string> weight(const toml::node& node, std::string_view where) {
        // A weight in quotes keeps its spelling, a bare one is written anew: "1.50" stays 1.50,
        // while the bare 1.50 becomes 1.5.
        std::string value;
        bool ok = true;
        if (const auto* s = node.as_string()) {
            value = s->get();
            ok = isDecimalNumber(value);
        } else if (const auto* i = node.as_integer()) {
            // Needs no check: an integer prints as digits with at most a minus sign before them.
            value = std::to_string(i->get());
        } else if (const auto* f = node.as_floating_point()) {
            value = formatFloat(f->get());
            // Refuses infinity, not-a-number and whatever was printed with an exponent, none of
            // which is plain decimal text.
            ok = isDecimalNumber(value);
        } else {
            ok = false;
        }
        if (!ok) {
            problem(lineOf(node), std::string(where) + Say(": тежестта ", ": the weight ") +
                                      (value.empty() ? "" : inQuotes(value) + " ") +
                                      Say("не е десетично число", "is not a decimal number"));
            return std::nullopt;
        }
        return value;
    }

    void readDefaults(const toml::table& root) {
        const toml::table* defaults = table(root, "defaults");
        if (defaults == nullptr) {
            return;
        }
        checkKnownKeys(*defaults, {"weight", "placeholders", "argument_text"}, "[defaults]");
        if (const toml::node* node = defaults->get("weight")) {
            // A refused weight leaves no default at all, so each question without a weight of its
            // own is then reported too.
            defaultWeight_ = weight(*node, "[defaults]");
        }
        // The field is optional, so the line for a missing one is never used and 0 will do.
        if (const auto argument = text(*defaults, "argument_text", 0, "[defaults]", false)) {
            defaultArgument_ = *argument;
        }
        if (const toml::node* node = defaults->get("placeholders")) {
            const Rows rows = lines(*defaults, "placeholders", "[defaults]");
            // One text is wanted for each row between the declared answers and kMaxAnswers. A list
            // of the wrong length is dropped whole, and readAnswers falls back to row numbers.
            // With no valid answer count the list is kept unchecked, but readAnswers then has no
            // spare rows to put it in.
            if (answerCount_ && static_cast<int>(rows.size()) != kMaxAnswers - *answerCount_) {
                problem(lineOf(*node), Say("[defaults]: 'placeholders' трябва да съдържа ",
                                           "[defaults]: 'placeholders' must hold ") +
                                           std::to_string(kMaxAnswers - *answerCount_) +
                                           Say(" текста, по един за всеки ред след последния отговор",
                                               " texts, one for each answer row after the last answer"));
            } else {
                placeholders_ = rows;
            }
        }
    }

    void readFrontMatter(const toml::table& root) {
        if (const toml::table* instructions = table(root, "instructions")) {
            checkKnownKeys(*instructions, {"paragraphs"}, "[instructions]");
            Rows& rows = model_.listAwtori[1];
            // The first row is left empty and the paragraphs start at the second; it is there even
            // when the table holds no paragraphs.
            rows.emplace_back();
            for (std::string paragraph : lines(*instructions, "paragraphs", "[instructions]")) {
                // Blanks of the paragraph's own are removed first, so each one ends up with the
                // same indent however it was written. For a paragraph of blanks alone the search
                // finds nothing, the whole text is erased and the row holds just the indent.
                paragraph.erase(0, paragraph.find_first_not_of(" \t"));
                rows.push_back(std::string(kInstructionIndent) + paragraph);
            }
        }
        if (const toml::table* introduction = table(root, "introduction")) {
            checkKnownKeys(*introduction, {"lines"}, "[introduction]");
            // Element 0 of these lists belongs to the front matter. Questions are numbered from 1
            // and readQuestion writes at their number, so the two do not meet.
            model_.textWyp[0] = lines(*introduction, "lines", "[introduction]");
        }
        model_.textOpis[0] = headedList(root, "glossary");
        model_.distrak[0] = headedList(root, "literature");
    }

    // A table with a heading row and entry rows.
    Rows headedList(const toml::table& root, std::string_view key) {
        const toml::table* list = table(root, key);
        if (list == nullptr) {
            return {};
        }
        const std::string where = "[" + std::string(key) + "]";
        checkKnownKeys(*list, {"heading", "entries"}, where);
        // The heading row is made even when the heading is missing, so the entries start at the
        // second row in every case.
        Rows rows{text(*list, "heading", lineOf(*list), where, true).value_or("")};
        for (std::string& entry : lines(*list, "entries", where)) {
            rows.push_back(std::move(entry));
        }
        return rows;
    }

    void readQuestions(const toml::table& root) {
        // Without a valid count this is 0: the tables then start with their header row alone and
        // readQuestion lengthens them as it goes.
        const int n = questionCount_.value_or(0);
        Rows& keys = model_.otgowori[0];
        Rows& weights = model_.otgowori[1];
        // Row 0 is the header and question q has row q, hence one row more than there are
        // questions.
        keys.assign(static_cast<std::size_t>(n) + 1, std::string());
        weights.assign(static_cast<std::size_t>(n) + 1, std::string());
        keys[0] = kKeysHeader;
        weights[0] = kWeightsHeader;
        // A question without a picture field keeps this "0", the same text readPicture writes for
        // kind 0.
        model_.grafikaSpiW.assign(static_cast<std::size_t>(n) + 1, "0");
        model_.grafikaSpiO.assign(static_cast<std::size_t>(n) + 1, "0");
        model_.grafikaSpiW[0] = kQuestionKindsHeader;
        model_.grafikaSpiO[0] = kEnlargedKindsHeader;

        int given = 0;
        if (const toml::node* node = root.get("question")) {
            const toml::array* questions = node->as_array();
            // A single [question] table is not an array and is refused, as is an empty list, for
            // which is_array_of_tables() is false. Past this point every element is a table, so
            // the as_table() in the loop cannot give null. Returning here also avoids a second
            // complaint about missing questions.
            if (questions == nullptr || !questions->is_array_of_tables()) {
                problem(lineOf(*node), Say("въпросите се пишат като таблици [[question]]",
                                           "questions must be written as [[question]] tables"));
                return;
            }
            for (const toml::node& element : *questions) {
                const auto& question = *element.as_table();
                const int q = given + 1;
                // Holds even when [test] gave no valid count, so the number used as an index never
                // goes beyond kMaxQuestions. Only the first surplus question is reported.
                if (q > kMaxQuestions) {
                    problem(lineOf(question), Say("въпрос ", "question ") + std::to_string(q) +
                                                  Say(" не се побира: тестът има най-много ",
                                                      " does not fit: a test holds at most ") +
                                                  std::to_string(kMaxQuestions) + Say(" въпроса", " questions"));
                    break;
                }
                if (questionCount_ && q > n) {
                    problem(lineOf(question), Say("въпрос ", "question ") + std::to_string(q) +
                                                  Say(" е повече от ", " is more than the ") + std::to_string(n) +
                                                  Say(" въпроса, обявени в [test]", " questions [test] declares"));
                    break;
                }
                readQuestion(q, question);
                // Counts the questions actually read. When the loop stops at a surplus question it
                // already equals n, so the check for missing ones stays silent.
                given = q;
            }
        }
        if (questionCount_ && given < n) {
            // With 10 declared and 7 written the text names "questions 8 to 10"; with 9 written it
            // is "question 10", and the verb after it follows the same choice.
            const std::string missing =
                given + 1 == n ? Say("въпрос ", "question ") + std::to_string(n)
                               : Say("въпроси ", "questions ") + std::to_string(given + 1) + Say(" до ", " to ") +
                                     std::to_string(n);
            problem(questionsLine_, missing + (given + 1 == n ? Say(" липсва", " is") : Say(" липсват", " are")) +
                                        Say(": [test] обявява ", " missing: [test] declares ") + std::to_string(n) +
                                        Say(" въпроса, написани са ", " questions, ") + std::to_string(given) +
                                        Say("", " are written"));
        }
    }

    void readQuestion(int q, const toml::table& question) {
        const long line = lineOf(question);
        const std::string where = Say("въпрос ", "question ") + std::to_string(q);
        const auto index = static_cast<std::size_t>(q);
        // Without a valid question count the tables were not sized for q.
        for (Rows* rows :
             {&model_.otgowori[0], &model_.otgowori[1], &model_.grafikaSpiW, &model_.grafikaSpiO}) {
            // With no valid count the tables hold just the header, and question 1 makes them 2
            // rows long, question 2 makes them 3. With a valid count they already have n + 1 rows
            // and nothing is added.
            if (rows->size() <= index) {
                rows->resize(index + 1,
                             rows == &model_.otgowori[0] || rows == &model_.otgowori[1] ? "" : "0");
            }
        }
        checkKnownKeys(question,
                       {"text", "answers", "key", "weight", "help", "answer_help", "info", "explanation",
                        "argument_text", "picture", "large_picture"},
                       where);

        const auto questionText = text(question, "text", line, where, true);
        const auto help = text(question, "help", line, where, false);
        // The help comes first and the question itself second; a missing one leaves an empty row
        // so that the positions hold.
        model_.textWyp[index] = {help.value_or(""), questionText.value_or("")};

        Rows& answers = model_.distrak[index];
        // Every row must exist before readAnswers runs, as it writes by row number. Row 0 is the
        // answer help, the answers start at row 1 and the argument text has its own fixed row.
        answers.assign(kAnswerRows, std::string());
        answers[0] = text(question, "answer_help", line, where, false).value_or("");
        readAnswers(question, where, answers);
        const auto argument = text(question, "argument_text", line, where, false);
        // A question's own text wins even when it is empty, so a question can switch the default
        // off by giving "".
        answers[kArgumentRow] = argument.value_or(defaultArgument_);

        readKey(question, where, model_.otgowori[0][index]);
        if (const toml::node* node = question.get("weight")) {
            // A weight that was given but refused leaves the row empty; the default does not step
            // in for it.
            model_.otgowori[1][index] = weight(*node, where).value_or("");
        } else if (defaultWeight_) {
            model_.otgowori[1][index] = *defaultWeight_;
        } else {
            problem(line, where + Say(" няма 'weight', а [defaults] не дава такова",
                                      " has no 'weight' and [defaults] gives none"));
        }

        const auto info = text(question, "info", line, where, false);
        Rows explanation = lines(question, "explanation", where);
        // Nothing is stored for a question with neither. An explanation without an info text gets
        // an empty first row, so that it still starts at the second.
        if (info || !explanation.empty()) {
            Rows& rows = model_.textOpis[index];
            rows.push_back(info.value_or(""));
            rows.insert(rows.end(), explanation.begin(), explanation.end());
        }

        // Both pictures go through the same steps and differ only in the table and slots they
        // fill. Each counts separately towards the size limit of the test.
        readPicture(question, "picture", where, index, model_.grafikaSpiW, model_.grafikaW);
        readPicture(question, "large_picture", where, index, model_.grafikaSpiO, model_.grafikaO);
    }

    void readAnswers(const toml::table& question, const std::string& where, Rows& answers) {
        const toml::node* node = question.get("answers");
        if (node == nullptr) {
            problem(lineOf(question), where + Say(" няма 'answers'", " has no 'answers'"));
            return;
        }
        const toml::array* list = node->as_array();
        if (list == nullptr) {
            problem(lineOf(*node), where + Say(": 'answers' трябва да е списък от текстове",
                                               ": 'answers' must be a list of texts"));
            return;
        }
        // A wrong number of answers does not stop the reading, so that mistakes inside the answers
        // are reported in the same run.
        if (answerCount_ && static_cast<int>(list->size()) != *answerCount_) {
            problem(lineOf(*node), where + Say(" има ", " has ") + std::to_string(list->size()) +
                                       Say(" отговора, [test] обявява ", " answers, [test] declares ") +
                                       std::to_string(*answerCount_));
        }
        // The number of rows open to answers: the declared count, or all of them when there is no
        // valid count.
        const int m = answerCount_.value_or(kMaxAnswers);
        for (std::size_t a = 0; a < list->size(); ++a) {
            const toml::node& answer = (*list)[a];
            // The type is checked for surplus answers too, but only the first m are stored. This
            // keeps a long list from writing over the rows that follow. Where the list is too
            // short, the rows left over stay empty.
            if (!answer.is_string()) {
                problem(lineOf(answer),
                        where + Say(": отговор ", ": answer ") + std::to_string(a + 1) +
                            Say(" трябва да е текст в кавички", " must be a text in quotes"));
            } else if (static_cast<int>(a) < m) {
                answers[a + 1] = answer.as_string()->get();
            }
        }
        // Fills the rows after the last declared answer. Row m + 1 takes placeholders_[0], row m +
        // 2 the next one, and where no placeholder was accepted the row holds its own number as
        // text.
        for (int row = m + 1; row <= kMaxAnswers; ++row) {
            const auto placeholder = static_cast<std::size_t>(row - m - 1);
            answers[static_cast<std::size_t>(row)] = placeholder < placeholders_.size() && answerCount_
                                                         ? placeholders_[placeholder]
                                                         : std::to_string(row);
        }
    }

    void readKey(const toml::table& question, const std::string& where, std::string& key) {
        const auto value = text(question, "key", lineOf(question), where, true);
        if (!value) {
            return;
        }
        const long line = lineOf(*question.get("key"));
        // Stored before it is checked, so a refused key is still found in the model beside its
        // problem.
        key = *value;
        if (characterCount(key) > static_cast<std::size_t>(kKeyLength)) {
            problem(line, where + Say(": ключът ", ": the key ") + inQuotes(key) + Say(" е по-дълъг от ", " is longer than ") +
                              std::to_string(kKeyLength) + Say(" знака", " characters"));
            return;
        }
        // How many characters must be 0 or 1 depends on the answer count; without one, only the
        // length can be checked.
        if (!answerCount_) {
            return;
        }
        const auto m = static_cast<std::size_t>(*answerCount_);
        // Bytes can stand for characters here: once the first m bytes are all '0' or '1', they are
        // one-byte characters. With 4 answers "0101" passes, "011" is too short and "01x1" fails
        // at its third character. Characters after the first m are not looked at.
        bool ok = key.size() >= m;
        for (std::size_t c = 0; ok && c < m; ++c) {
            ok = key[c] == '0' || key[c] == '1';
        }
        if (!ok) {
            problem(line, where + Say(": ключът ", ": the key ") + inQuotes(key) +
                              Say(" трябва да има 0 или 1 на всеки от знаците от 1 до ",
                                  " must have 0 or 1 in each of characters 1 to ") +
                              std::to_string(m) + Say(" (по един за отговор)", " (one per answer)"));
        }
    }

    // Works in two stages: it first settles what the question says and writes the kind, then
    // opens, measures and checks the file. The slot is filled only at the very end, so after a
    // problem with the file the kind may be set while the slot is still empty.
    void readPicture(const toml::table& question, std::string_view key, const std::string& where,
                     std::size_t q, Rows& kinds, std::array<std::optional<PictureRef>, kListCount>& slots) {
        const toml::node* node = question.get(key);
        if (node == nullptr) {
            return;
        }
        const std::string what = where + ": " + std::string(key);
        PictureSource source;
        if (const auto* shorthand = node->as_string()) {
            // A bare file name is short for a table with that file and kind 1; the name and the
            // field share one line.
            source = PictureSource{shorthand->get(), lineOf(*node), 1, {}};
        } else if (const toml::table* picture = node->as_table()) {
            checkKnownKeys(*picture, {"file", "kind", "alt"}, what);
            if (const auto file = text(*picture, "file", lineOf(*node), what, false)) {
                source.file = *file;
                source.fileLine = lineOf(*picture->get("file"));
                // Naming a file makes the kind 1 until a 'kind' field, read further down, says
                // otherwise.
                source.kind = 1;
            }
            if (const auto alt = text(*picture, "alt", lineOf(*node), what, false)) {
                source.alt = *alt;
                // One line: it is said as the picture's name.
                for (char& c : source.alt) {
                    // Each character is replaced on its own, so a CRLF becomes two blanks and the
                    // length of the text does not change.
                    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
                }
            }
            if (const toml::node* kind = picture->get("kind")) {
                const auto value = wholeNumber(*kind);
                if (!value || *value < 0) {
                    const auto* asText = kind->as_string();
                    problem(lineOf(*kind), what + Say(": видът ", ": the kind ") +
                                               (asText ? inQuotes(asText->get()) + " " : "") +
                                               Say("не е число (0 или повече)", "is not a number (0 or above)"));
                    // Leaves before the kind is written, so the question's row keeps its "0".
                    return;
                }
                source.kind = static_cast<int>(*value);
            }
            // Kind 0 may stand without a file. A file with kind 0 is not refused either: it is
            // read and carried like the others.
            if (source.kind > 0 && source.file.empty()) {
                problem(lineOf(*node),
                        what + Say(": вид ", ": kind ") + std::to_string(source.kind) +
                            Say(" иска файл на картината 'file'", " needs a picture 'file'"));
                return;
            }
        } else {
            problem(lineOf(*node), what + Say(" трябва да е име на файл или { file = \"...\", kind = ..., alt = \"...\" }",
                                              " must be a file name or { file = \"...\", kind = ..., alt = \"...\" }"));
            return;
        }
        if (q < kinds.size()) {
            kinds[q] = std::to_string(source.kind);
        }
        if (source.file.empty()) {
            return;
        }
        const std::string name = source.file;
        // The length test comes before the comparison, as the subtraction would wrap around for a
        // name shorter than four characters. It also refuses the bare name ".png". The ending must
        // be in small letters, and both kinds of slash are refused, so the name cannot lead into
        // another folder.
        if (name.find_first_of("/\\") != std::string::npos || name.size() <= 4 ||
            name.compare(name.size() - 4, 4, ".png") != 0) {
            problem(source.fileLine,
                    what + ": " + inQuotes(name) +
                        Say(" трябва да е файл .png направо в папката на теста",
                            " must be a .png file directly in the test folder"));
            return;
        }
        const fs::path path = folder_ / name;
        std::string why;
        const int dir = folder(why);
        struct stat st {};
        // The same split as for the source text: only a name that does not exist is called
        // missing, and for the rest OpenInFolder gives the reason.
        if (dir < 0 || (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) {
            problem(source.fileLine,
                    what + Say(": файлът на картината ", ": the picture file ") + inQuotes(name) +
                        Say(" липсва в папката на теста", " is missing from the test folder"));
            return;
        }
        const auto file = toolfiles::OpenInFolder(dir, name, why);
        if (!file) {
            problem(source.fileLine, what + Say(": файлът на картината ", ": the picture file ") + inQuotes(name) + " " + why);
            return;
        }
        // Sizes before bytes: a picture or a test too large is refused
        // before it is read.
        if (file->size > testlimits::kMaxPictureBytes) {
            problem(source.fileLine, what + Say(": файлът на картината ", ": the picture file ") + inQuotes(name) +
                                         Say(" има ", " has ") + std::to_string(file->size) +
                                         Say(" байта; картината е най-много ", " bytes; a picture is at most ") +
                                         testlimits::MiB(testlimits::kMaxPictureBytes));
            return;
        }
        // Added at each mention, so a picture named by two questions counts twice. It is added
        // before the contents are checked, so a picture that turns out to be damaged counts as
        // well.
        carried_ += file->size;
        if (carried_ > testlimits::kMaxTestBytes) {
            // The total never goes down, so once it is over the limit every later picture that
            // gets this far is refused too. The flag keeps that to a single problem instead of one
            // for each picture.
            if (!tooLarge_) {
                problem(source.fileLine,
                        what + Say(": с файла на картината ", ": with the picture file ") + inQuotes(name) +
                            Say(" тестът заема повече от ", " the test takes more than ") +
                            testlimits::MiB(testlimits::kMaxTestBytes) +
                            Say(" (test.toml и всяка картина толкова пъти, колкото въпроси я назовават), най-много "
                                "от което програма на тест побира; използвайте по-малко или по-малки картини",
                                " (test.toml and every picture, as often as questions name it), the most a test "
                                "program carries; use fewer or smaller pictures"));
            }
            tooLarge_ = true;
            return;
        }
        // Reads through the descriptor opened above and not by name again, so the bytes come from
        // the file that was measured even if the name has since been given to another.
        const auto bytes = toolfiles::ReadOpened(file->fd.get(), file->size, why);
        if (!bytes) {
            problem(source.fileLine, what + Say(": файлът на картината ", ": the picture file ") + inQuotes(name) + " " + why);
            return;
        }
        // Only the picture's own bytes, up to its IEND chunk, are carried.
        const auto png = walkPng(*bytes, why);
        if (!png) {
            problem(source.fileLine, what + Say(": файлът на картината ", ": the picture file ") + inQuotes(name) + " " + why);
            return;
        }
        // The last step, reached only by a picture that passed every check. The bytes end with the
        // IEND chunk, while the size recorded beside them is that of the whole file, so the two
        // can differ. The resource name is joined with a plain slash, apart from the file's path.
        slots[q] = PictureRef{prefix_ + "/" + name, png->size.width, png->size.height, path,
                              bytes->substr(0, png->length), file->size, source.fileLine, what, source.alt};
    }

    fs::path folder_;
    std::uintmax_t carried_ = 0;  // test.toml and the pictures read so far
    bool tooLarge_ = false;
    toolfiles::Descriptor folderFd_;
    std::string folderWhy_;
    std::string prefix_;
    // The name that every problem carries and that the TOML parser is given for the text.
    std::string file_;
    std::vector<Problem> problems_;
    Model model_;

    // Both counts are empty when the field is absent or was refused. The checks that need them are
    // then skipped, since the cause has already been reported.
    std::optional<int> questionCount_;
    std::optional<int> answerCount_;
    long questionsLine_ = 1;
    // Empty means that there is no default, which makes a question without a weight an error. The
    // argument text below needs no such state: without a default it is simply an empty text.
    std::optional<std::string> defaultWeight_;
    std::string defaultArgument_;
    Rows placeholders_;
};

}  // namespace

// Each call makes its own reader, so nothing is carried from one test to the next.
ReadResult readTestFolder(const fs::path& folder, const std::string& resourcePrefix) {
    return FolderReader(folder, resourcePrefix).read();
}

// The text comes from the caller and the folder's test.toml is not opened. The folder is still
// needed: the pictures are read from it, and problems are reported under the name of its
// test.toml.
ReadResult readTestSource(std::string_view source, const fs::path& folder,
                          const std::string& resourcePrefix) {
    return FolderReader(folder, resourcePrefix).read(source);
}

}  // namespace kv::bundlegen
