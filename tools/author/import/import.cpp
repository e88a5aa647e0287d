#include "import.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "bank_text.h"
#include "model.h"
#include "png_size.h"

namespace kv::authorimport {

namespace {

namespace bg = kv::bundlegen;

// Full marks, allowing for the bank's rounding (99.99999 for 100).
constexpr double kFullMarks = 99.99;

// What the generator takes as an identifier: it names the test's files.
bool validIdentifier(std::string_view id) {
    return !id.empty() && id.size() <= 34 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::string label(const BankQuestion& q) {
    const std::string name = q.name.empty() ? OneLine(q.text, 50) : q.name;
    return "question " + std::to_string(q.number) + (name.empty() ? std::string() : " \"" + name + "\"");
}

bool selected(const BankQuestion& q, const ImportOptions& options) {
    if (options.select.empty()) {
        return true;
    }
    return std::any_of(options.select.begin(), options.select.end(), [&q](const auto& range) {
        return q.number >= range.first && q.number <= range.second;
    });
}

std::vector<bool> rightAnswers(const BankQuestion& q) {
    std::vector<bool> right;
    for (const BankAnswer& a : q.answers) {
        right.push_back(q.oneRight ? a.fraction >= kFullMarks : a.fraction > 0);
    }
    return right;
}

std::string inQuotes(std::string_view text, std::size_t limit = 60) {
    return "\"" + OneLine(text, limit) + "\"";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        rows.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

// A question on its way into the test.
struct Carried {
    const BankQuestion* source = nullptr;
    std::vector<std::string> answers;
    std::string key;
    std::optional<std::string> picture;       // PNG bytes
    std::optional<std::string> largePicture;  // PNG bytes
};

class Builder {
public:
    Builder(const Bank& bank, const ImportOptions& options) : bank_(bank), options_(options) {}

    ImportResult build() {
        for (const BankProblem& e : bank_.errors) {
            notice(e.line, "error", e.text);
        }
        for (const BankProblem& n : bank_.notes) {
            notice(n.line, "warning", n.text);
        }
        if (!bank_.errors.empty()) {
            return std::move(result_);
        }
        if (bank_.questions.empty()) {
            notice(0, "error", "the bank holds no questions");
            return std::move(result_);
        }
        if (!options_.identifier.empty() && !validIdentifier(options_.identifier)) {
            notice(0, "error",
                   "the identifier \"" + options_.identifier +
                       "\" must be one word of at most 34 Latin letters, digits, '_' or '-'");
            return std::move(result_);
        }

        std::vector<const BankQuestion*> candidates;
        for (const BankQuestion& q : bank_.questions) {
            if (!selected(q, options_)) {
                ++result_.leftOut;
                fate_.emplace(q.number, "left out by --questions");
            } else if (!q.refusal.empty()) {
                notCarried(q, q.refusal);
            } else if (q.answers.size() < static_cast<std::size_t>(bg::kMinAnswers)) {
                notCarried(q, "it has " + std::to_string(q.answers.size()) + " answer" +
                                  (q.answers.size() == 1 ? "" : "s") + "; a test question has at least 2");
            } else if (q.answers.size() > static_cast<std::size_t>(bg::kMaxAnswers)) {
                notCarried(q, "it has " + std::to_string(q.answers.size()) +
                                  " answers; a test question has at most 6");
            } else {
                candidates.push_back(&q);
            }
        }
        result_.answers = options_.answers.value_or(commonAnswerCount(candidates));

        std::vector<Carried> carried;
        for (const BankQuestion* q : candidates) {
            if (auto c = carry(*q)) {
                if (static_cast<int>(carried.size()) == bg::kMaxQuestions) {
                    notCarried(*q,
                               "it does not fit: a test holds at most 40 questions (choose them with "
                               "--questions)");
                    continue;
                }
                carried.push_back(std::move(*c));
                fate_.emplace(q->number, "question " + std::to_string(carried.size()) + " of the test");
            }
        }
        result_.carried = static_cast<int>(carried.size());
        list();
        if (result_.carried < bg::kMinQuestions) {
            notice(0, "error",
                   std::to_string(result_.carried) + " question" + (result_.carried == 1 ? "" : "s") +
                       " can be carried; a test needs at least 5, so nothing is written");
            return std::move(result_);
        }
        write(carried);
        result_.ok = true;
        // In the bank's order, as the author reads it.
        std::stable_sort(result_.notices.begin(), result_.notices.end(),
                         [](const ImportNotice& a, const ImportNotice& b) { return a.line < b.line; });
        return std::move(result_);
    }

private:
    void notice(long line, std::string severity, std::string text) {
        result_.notices.push_back(ImportNotice{line, std::move(severity), std::move(text)});
    }

    void notCarried(const BankQuestion& q, const std::string& why) {
        notice(q.line, "warning", label(q) + " is not carried: " + why);
        fate_.emplace(q.number, "not carried: " + why);
    }

    void list() {
        for (const BankQuestion& q : bank_.questions) {
            const auto fate = fate_.find(q.number);
            std::string line = label(q) + ", line " + std::to_string(q.line) + ", " +
                               std::to_string(q.answers.size()) + " answers: ";
            line += fate != fate_.end() ? fate->second : std::string("not carried");
            result_.listing.push_back(std::move(line));
        }
    }

    // The answer count most candidates have; on a tie the larger, so that
    // --fill can complete the others.
    static int commonAnswerCount(const std::vector<const BankQuestion*>& candidates) {
        std::map<int, int> counts;
        for (const BankQuestion* q : candidates) {
            ++counts[static_cast<int>(q->answers.size())];
        }
        int best = 0;
        int bestCount = 0;
        for (const auto& [answers, count] : counts) {
            if (count >= bestCount) {
                best = answers;
                bestCount = count;
            }
        }
        return best;
    }

    std::optional<std::string> png(const BankPicture& picture, std::string& why, std::string& note) {
        if (options_.fit) {
            std::string reason;
            auto fitted = options_.fit(picture.bytes, note, reason);
            if (!fitted) why = "the picture \"" + picture.name + "\" " + reason;
            if (!note.empty()) note = "the picture \"" + picture.name + "\" " + note;
            return fitted;
        }
        std::string notPng;
        if (const auto file = bg::walkPng(picture.bytes, notPng)) {
            return picture.bytes.substr(0, file->length);  // the picture's own bytes, up to IEND
        }
        if (bg::readPngSize(std::string_view(picture.bytes), why)) {
            why = "the picture \"" + picture.name + "\" " + notPng;  // a PNG, damaged or cut short
            return std::nullopt;
        }
        if (options_.convert) {
            if (auto converted = options_.convert(picture.bytes, why)) {
                return converted;
            }
            why = "the picture \"" + picture.name + "\" " + why;
            return std::nullopt;
        }
        why = "the picture \"" + picture.name + "\" is not a PNG picture (save it as PNG)";
        return std::nullopt;
    }

    std::optional<Carried> carry(const BankQuestion& q) {
        const int m = result_.answers;
        const int given = static_cast<int>(q.answers.size());
        Carried c;
        c.source = &q;
        if (given > m) {
            notCarried(q, "it has " + std::to_string(given) + " answers, the test's questions have " +
                              std::to_string(m) + " (choose the count with --answers)");
            return std::nullopt;
        }
        if (given < m && !options_.fill) {
            notCarried(q, "it has " + std::to_string(given) + " answers, the test's questions have " +
                              std::to_string(m) +
                              " (fill the missing places with --fill, or choose the count with "
                              "--answers)");
            return std::nullopt;
        }
        if (q.text.empty() && !q.picture) {
            notCarried(q, "its text is empty");
            return std::nullopt;
        }
        const std::vector<bool> right = rightAnswers(q);
        if (std::find(right.begin(), right.end(), true) == right.end()) {
            notCarried(q, q.oneRight ? "no answer gives full marks" : "no answer gives credit");
            return std::nullopt;
        }
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            if (q.answers[a].text.empty()) {
                notCarried(q, "answer " + std::to_string(a + 1) + " has no text");
                return std::nullopt;
            }
        }
        if (q.picture) {
            std::string why;
            std::string note;
            c.picture = png(*q.picture, why, note);
            if (!c.picture) {
                notCarried(q, why);
                return std::nullopt;
            }
            if (!note.empty()) notice(q.line, "warning", label(q) + ": " + note);
        }
        if (q.largePicture) {
            std::string why;
            std::string note;
            c.largePicture = png(*q.largePicture, why, note);
            if (!c.largePicture) {
                notice(q.line, "warning",
                       label(q) + ": the general feedback's picture is not carried: " + why);
            } else if (!note.empty()) {
                notice(q.line, "warning", label(q) + ": the general feedback's " + note);
            }
        }
        for (const std::string& note : q.notes) {
            notice(q.line, "warning", label(q) + ": " + note);
        }
        c.key.assign(bg::kKeyLength, '0');
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            c.answers.push_back(q.answers[a].text);
            c.key[a] = right[a] ? '1' : '0';
            const double f = q.answers[a].fraction;
            if (q.oneRight && f > 0 && f < kFullMarks) {
                notice(q.line, "warning",
                       label(q) + ": answer " + std::to_string(a + 1) + " " + inQuotes(q.answers[a].text) +
                           " gives " + DecimalText(f) + "% in the bank; the test counts it as wrong");
            }
        }
        if (q.oneRight && std::count(right.begin(), right.end(), true) > 1) {
            notice(q.line, "warning",
                   label(q) +
                       ": several answers give full marks in the bank, where any one of them is right; "
                       "the test asks for all of them together");
        }
        for (int a = given; a < m; ++a) {
            const int n = a - given + 1;
            c.answers.push_back(n == 1 ? *options_.fill : *options_.fill + " (" + std::to_string(n) + ")");
        }
        if (given < m) {
            notice(q.line, "warning",
                   label(q) + ": " + std::to_string(m - given) + " missing answer place" +
                       (m - given == 1 ? " is" : "s are") + " filled with " + inQuotes(*options_.fill) +
                       " (a wrong answer)");
        }
        return c;
    }

    std::string topic() const {
        if (!options_.topic.empty()) return options_.topic;
        for (const BankQuestion& q : bank_.questions) {
            if (!q.category.empty()) return q.category;
        }
        return options_.bankName;
    }

    void write(const std::vector<Carried>& carried) {
        std::string& t = result_.toml;
        const int n = result_.carried;
        const int m = result_.answers;
        std::string identifier = options_.identifier;
        if (identifier.empty()) {
            identifier = IdentifierFrom(options_.folderName);
        }
        if (identifier.empty()) {
            identifier = "TEST";
        }
        const std::string testTopic = topic();
        t += "# Imported by kvarelon-author from " + OneLine(options_.bankName, 100) + " (" + bank_.format +
             ").\n";
        t += "# Look it over and give the author; then: kvarelon-author check <this folder>\n\n";
        t += "[test]\n";
        t += "subject = " + TomlString(options_.subject.empty() ? testTopic : options_.subject) + "\n";
        t += "topic = " + TomlString(testTopic) + "\n";
        t += "author = " + TomlString(options_.author) + "\n";
        t += "identifier = " + TomlString(identifier) + "\n";
        t += "questions = " + std::to_string(n) + "\n";
        t += "answers = " + std::to_string(m) + "\n\n";
        t += "[defaults]\nweight = \"1\"\n\n";

        bool several = false;
        for (const Carried& c : carried) {
            several = several || std::count(c.key.begin(), c.key.begin() + m, '1') > 1;
        }
        std::vector<std::string> paragraphs = {
            "Този тест съдържа " + std::to_string(n) + " въпроса с по " + std::to_string(m) +
                " възможни отговора.",
            "Напишете собственото и фамилното си име в полето за име.",
            "Изберете номера си в класа от списъка с номера.",
            "Изберете класа си от списъка с класове.",
            "Проверете внимателно въведените данни и натиснете бутона \"Въведи\", за да започне тестът.",
            "Прочетете внимателно всеки въпрос и всички отговори, преди да изберете."};
        if (several) {
            paragraphs.push_back(
                "Когато въпросът има повече от един верен отговор, отбележете всички верни отговори.");
        }
        paragraphs.push_back(
            "Пропуснат въпрос се зачита за грешен отговор, затова отговорете на всеки въпрос.");
        // The keys a student with a screen reader needs; the author may take it out.
        paragraphs.push_back(
            "С екранен четец: Tab води до следващото поле, стрелките минават между отговорите, интервалът "
            "избира отговор, Enter натиска бутон, F2 казва оставащото време, F10 отваря менюто. Всеки нов "
            "въпрос получава фокуса и се прочита с номера си.");
        t += "[instructions]\nparagraphs = [\n";
        for (const std::string& p : paragraphs) {
            t += "  " + TomlString(p) + ",\n";
        }
        t += "]\n";

        for (std::size_t i = 0; i < carried.size(); ++i) {
            writeQuestion(static_cast<int>(i) + 1, carried[i]);
        }
    }

    void writeQuestion(int number, const Carried& c) {
        const BankQuestion& q = *c.source;
        std::string& t = result_.toml;
        t += "\n# Въпрос " + std::to_string(number) + ": " + OneLine(label(q), 150) + ", line " +
             std::to_string(q.line) + " of the bank\n";
        for (const std::string& comment : q.comments) {
            t += "# " + OneLine(comment, 200) + "\n";
        }
        t += "[[question]]\n";
        t += "text = " + TomlString(q.text) + "\n";
        t += "answers = [";
        for (std::size_t a = 0; a < c.answers.size(); ++a) {
            t += (a == 0 ? "" : ", ") + TomlString(c.answers[a]);
        }
        t += "]\n";
        t += "key = \"" + c.key + "\"\n";
        if (q.weight != "1") {
            t += "weight = \"" + q.weight + "\"\n";
        }
        if (!q.hints.empty()) {
            t += "help = " + TomlString(q.hints.front()) + "\n";
        }
        if (q.hints.size() > 1) {
            std::string more;
            for (std::size_t h = 1; h < q.hints.size(); ++h) {
                more += (h == 1 ? "" : "\n") + q.hints[h];
            }
            t += "answer_help = " + TomlString(more) + "\n";
        }

        std::vector<std::string> explanation;
        std::string rightTexts;
        int rightCount = 0;
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            if (c.key[a] == '1') {
                rightTexts += (rightCount++ == 0 ? "" : "; ") + OneLine(q.answers[a].text, 200);
            }
        }
        explanation.push_back((rightCount == 1 ? "Верен отговор: " : "Верни отговори: ") + rightTexts);
        for (const std::string& row : lines(q.generalFeedback)) {
            explanation.push_back(row);
        }
        for (const BankAnswer& a : q.answers) {
            if (!a.feedback.empty()) {
                explanation.push_back(OneLine(a.text, 80) + " – " + OneLine(a.feedback, 1000));
            }
        }
        t += "explanation = [\n";
        for (const std::string& row : explanation) {
            t += "  " + TomlString(row) + ",\n";
        }
        t += "]\n";

        char name[32];
        if (c.picture) {
            std::snprintf(name, sizeof name, "question-%02d.png", number);
            t += "picture = \"" + std::string(name) + "\"\n";
            result_.pictures.push_back(OutputFile{name, *c.picture});
        }
        if (c.largePicture) {
            std::snprintf(name, sizeof name, "explanation-%02d.png", number);
            t += "large_picture = { file = \"" + std::string(name) + "\", kind = 1 }\n";
            result_.pictures.push_back(OutputFile{name, *c.largePicture});
        }
    }

    const Bank& bank_;
    const ImportOptions& options_;
    ImportResult result_;
    std::map<int, std::string> fate_;  // by bank question number
};

}  // namespace

ImportResult BuildTest(const Bank& bank, const ImportOptions& options) {
    return Builder(bank, options).build();
}

std::optional<std::vector<std::pair<int, int>>> ParseQuestionRanges(const std::string& text) {
    std::vector<std::pair<int, int>> ranges;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, end - start);
        const auto dash = part.find('-');
        int first = 0;
        int last = 0;
        const auto number = [](std::string_view s, int& out) {
            const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
            return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 1;
        };
        if (dash == std::string::npos) {
            if (!number(part, first)) return std::nullopt;
            last = first;
        } else if (!number(std::string_view(part).substr(0, dash), first) ||
                   !number(std::string_view(part).substr(dash + 1), last) || last < first) {
            return std::nullopt;
        }
        ranges.emplace_back(first, last);
        start = end + 1;
    }
    return ranges;
}

std::string IdentifierFrom(const std::string& name) {
    static const std::map<char16_t, const char*> kLatin = {
        {u'а', "a"},  {u'б', "b"},   {u'в', "v"}, {u'г', "g"}, {u'д', "d"},  {u'е', "e"},
        {u'ж', "zh"}, {u'з', "z"},   {u'и', "i"}, {u'й', "y"}, {u'к', "k"},  {u'л', "l"},
        {u'м', "m"},  {u'н', "n"},   {u'о', "o"}, {u'п', "p"}, {u'р', "r"},  {u'с', "s"},
        {u'т', "t"},  {u'у', "u"},   {u'ф', "f"}, {u'х', "h"}, {u'ц', "ts"}, {u'ч', "ch"},
        {u'ш', "sh"}, {u'щ', "sht"}, {u'ъ', "a"}, {u'ь', "y"}, {u'ю', "yu"}, {u'я', "ya"}};
    std::string id;
    for (const QChar ch : QString::fromStdString(name).toLower()) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-') {
            id += static_cast<char>(c);
        } else if (const auto it = kLatin.find(c); it != kLatin.end()) {
            id += it->second;
        } else if (!id.empty() && id.back() != '_') {
            id += '_';
        }
    }
    while (!id.empty() && id.back() == '_') id.pop_back();
    if (id.size() > 34) id.resize(34);
    for (char& c : id) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return id;
}

std::string TomlString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Other control characters have no place in a test's text.
                if (c >= 0x20 && c != 0x7F) out += ch;
                break;
        }
    }
    return out + "\"";
}

}  // namespace kv::authorimport
