/*
 * Examines a test folder and lists its errors, followed by warnings about questions that can be
 * built but would serve students badly. Checker::run first has the test read into a model and its
 * pictures decoded, which gives the errors. It then parses the source a second time for the line
 * numbers and raw keys that the warnings need; if that fails, the errors alone are returned. Each
 * question is checked against both the parsed table and the model and adds to rightPlaces_, which
 * checkRightPlaces judges once all questions are through. unshown_ must be filled before the first
 * question.
 */
#include "check.h"

#include <toml++/toml.h>

#include <QString>
#include <algorithm>
#include <map>

#include "common/input_file.h"
#include "common/language.h"
#include "common/safe_files.h"
#include "common/test_limits.h"
#include "model.h"
#include "pictures.h"
#include "reader.h"

namespace kv::authorimport {

namespace fs = std::filesystem;
namespace bg = kv::bundlegen;
using kv::tools::Say;

namespace {

long lineOf(const toml::node& node) { return static_cast<long>(node.source().begin.line); }

// A text as a reader compares it: case folded, blanks collapsed, trimmed.
QString normalized(const std::string& text) {
    return QString::fromStdString(text).simplified().toCaseFolded();
}

bool isWordCharacter(QChar c) { return c.isLetterOrNumber(); }

// `part` in `text`, not inside a longer word.
bool containsWord(const QString& text, const QString& part) {
    // An empty text would be found everywhere.
    if (part.isEmpty()) {
        return false;
    }
    // Goes on one character after each hit, so a hit inside a longer word does not hide a later
    // one.
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) {
        const qsizetype end = at + part.size();
        // An edge is good when the text ends there or when one of the two characters that meet is
        // no letter or digit. For "cat" in "concat cat", the hit at 3 follows an "n" and fails,
        // the one at 7 follows a blank and counts.
        const bool startOk = at == 0 || !isWordCharacter(text[at - 1]) || !isWordCharacter(part.front());
        const bool endOk = end == text.size() || !isWordCharacter(text[end]) || !isWordCharacter(part.back());
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

// Good for a single run: run() moves the findings out, and rightPlaces_ and unshown_ are not
// cleared.
class Checker {
public:
    explicit Checker(const fs::path& folder)
        : folder_(folder), file_((folder / bg::kSourceFileName).string()) {}

    std::vector<Finding> run() {
        // Must live until the end of run(): unshown_ keeps pointers to the pictures in this model.
        const bg::ReadResult read = bg::readTestFolder(folder_, ":/check");
        std::vector<bg::Problem> problems = read.problems;
        // Every picture decoded as the window decodes it.
        CheckPicturesShow(read.model, file_, problems, &unshown_);
        // Everything reported up to here is an error (the `true`); the later findings come through
        // warn() and are warnings.
        for (const bg::Problem& p : problems) {
            findings_.push_back(Finding{p.file, p.line, true, p.reason});
        }
        std::string why;
        // `why` is not passed on: from here every early return gives just the findings collected
        // so far.
        const auto dir = toolfiles::OpenFolder(folder_, why);
        if (!dir) return std::move(findings_);
        const auto input = toolinput::ReadInputFileIn(dir->get(), bg::kSourceFileName, testlimits::kMaxSourceBytes,
                                                      testlimits::kMaxSourceBytes, why);
        // The nesting is measured on the raw bytes before toml::parse sees them, so a file nested
        // too deeply is never parsed here.
        if (!input || toolinput::CheckTomlNesting(input->bytes, toolinput::kMaxTomlNesting)) {
            return std::move(findings_);
        }
        toml::table root;
        try {
            root = toml::parse(input->bytes, file_);
        } catch (const toml::parse_error&) {
            return std::move(findings_);  // the generator has said why
        }
        // Looking up a missing table or a value of another type gives a null pointer here, not an
        // exception.
        const auto* answers = root["test"]["answers"].as_integer();
        answerCount_ = answers != nullptr ? static_cast<int>(answers->get()) : 0;
        // 0 stands for "no usable number of answers"; checkQuestion then stops before everything
        // that depends on the key.
        if (answerCount_ < bg::kMinAnswers || answerCount_ > bg::kMaxAnswers) {
            answerCount_ = 0;
        }
        if (const toml::array* questions = root["question"].as_array()) {
            int q = 0;
            for (const toml::node& element : *questions) {
                // Counted before the type is tested, so an element that is no table still takes
                // its number and later questions keep the numbers the model uses.
                ++q;
                if (const toml::table* question = element.as_table();
                    question != nullptr && q <= bg::kMaxQuestions) {
                    // The limit in the condition above also bounds `q` as an index into the
                    // model's picture lists, which are read at `q` itself, not `q - 1`.
                    checkQuestion(q, *question, read.model);
                }
            }
        }
        checkRightPlaces();
        // A member is not moved by a plain return; without std::move the list would be copied.
        return std::move(findings_);
    }

private:
    void warn(long line, std::string text) {
        findings_.push_back(Finding{file_, line, false, std::move(text)});
    }

    void checkQuestion(int q, const toml::table& question, const bg::Model& model) {
        const std::string where = Say("въпрос ", "question ") + std::to_string(q);
        std::vector<std::string> answers;
        if (const toml::array* list = question["answers"].as_array()) {
            for (const toml::node& a : *list) {
                // An answer that is not a string becomes an empty one instead of being left out,
                // so that answer `a` still belongs to character `a` of the key.
                answers.push_back(a.value_or(std::string()));
            }
        }
        // Without an answers entry, the warnings point at the question.
        const long answersLine =
            question.get("answers") ? lineOf(*question.get("answers")) : lineOf(question);
        checkRepeatedAnswers(where, answers, answersLine);

        const toml::node* keyNode = question.get("key");
        const std::string key = keyNode != nullptr ? keyNode->value_or(std::string()) : std::string();
        const auto m = static_cast<std::size_t>(answerCount_);
        // Only the first `m` characters have to be 0 or 1: with four answers, "01x0" stops here,
        // while "0100x" goes on because its odd character is at position 4. A key without odd
        // characters gives npos, which is never below `m`. The null test must stay first.
        if (keyNode == nullptr || !keyNode->is_string() || m == 0 || key.size() < m ||
            key.size() > static_cast<std::size_t>(bg::kKeyLength) || key.find_first_not_of("01", 0) < m) {
            return;  // the generator reports these
        }
        const long keyLine = lineOf(*keyNode);
        // Reached only by keys that cover all the answers but stop short of the full length. The
        // zeros are added at the end, so the suggestion keeps what the author wrote: at a length
        // of seven, "0100" becomes "0100000".
        if (key.size() < static_cast<std::size_t>(bg::kKeyLength)) {
            std::string padded = key;
            padded.resize(bg::kKeyLength, '0');
            warn(keyLine,
                 where + Say(": ключът \"", ": the key \"") + key + Say("\" има ", "\" has ") +
                     std::to_string(key.size()) +
                     Say(" знака; липсващият седми се брои за \"не 0\", затова въпросът иска писмена обосновка "
                         "във всеки режим. Напишете \"",
                         " characters; the missing seventh counts as \"not 0\", so this question asks for a "
                         "written argument in every mode. Write \"") +
                     padded +
                     Say("\" (или го завършете с 1, ако искате обосновка нарочно)",
                         "\" (or end it with 1 to ask for an argument on purpose)"));
        }
        // Looks at the evaluated part only: with four answers, "0000100" marks nothing as right
        // although it holds a 1.
        if (key.substr(0, m).find('1') == std::string::npos) {
            warn(keyLine,
                 where + Say(": ключът \"", ": the key \"") + key +
                     Say("\" не отбелязва нито един отговор като верен, затова никой ученик не може да отговори вярно",
                         "\" marks no answer as right, so no student can answer this question correctly"));
        }
        // Covers the places between the question's answers and the largest number of answers
        // allowed. Characters after that stand for no answer and are left alone.
        for (std::size_t c = m; c < std::min<std::size_t>(key.size(), bg::kMaxAnswers); ++c) {
            if (key[c] == '1') {
                warn(keyLine, where + Say(": знак ", ": character ") + std::to_string(c + 1) +
                                  Say(" от ключа \"", " of the key \"") + key +
                                  Say("\" е 1, но въпросът има ", "\" is 1, but the question has ") + std::to_string(m) +
                                  Say(" отговора; той не се оценява", " answers; it is not evaluated"));
            }
        }
        // A question without a right answer adds nothing, so the total in checkRightPlaces may be
        // smaller than the number of questions.
        if (const auto place = key.substr(0, m).find('1'); place != std::string::npos) {
            rightPlaces_.push_back(place);
        }
        checkGivenAway(where, question, answers, key);
        checkPicture(where, question, "picture", model.grafikaW[static_cast<std::size_t>(q)]);
        checkPicture(where, question, "large_picture", model.grafikaO[static_cast<std::size_t>(q)]);
    }

    void checkRepeatedAnswers(const std::string& where, const std::vector<std::string>& answers, long line) {
        for (std::size_t a = 0; a < answers.size(); ++a) {
            // Compared without regard to case and extra blanks, so "Red " and "red" are the same,
            // and an answer of blanks alone counts as empty.
            const QString mine = normalized(answers[a]);
            if (mine.isEmpty()) {
                warn(line, where + Say(": отговор ", ": answer ") + std::to_string(a + 1) + Say(" е празен", " is empty"));
                continue;
            }
            // Compares with earlier answers only and stops at the first match, so no pair is
            // reported twice: three equal answers give "1 and 2" and "1 and 3", but not "2 and 3".
            for (std::size_t b = 0; b < a; ++b) {
                if (normalized(answers[b]) == mine) {
                    warn(line, where + Say(": отговори ", ": answers ") + std::to_string(b + 1) + Say(" и ", " and ") +
                                   std::to_string(a + 1) + Say(" са еднакви, \"", " are the same, \"") + answers[a] + "\"");
                    break;
                }
            }
        }
    }

    // A help text the student can open before answering that holds the right
    // answer's words. The explanation is not looked at: it is shown only
    // once the answer is locked. Words the question itself holds, or a wrong
    // answer holds too, give nothing away.
    void checkGivenAway(const std::string& where, const toml::table& question,
                        const std::vector<std::string>& answers, const std::string& key) {
        // A missing text becomes empty and then excuses no answer.
        const QString questionText = normalized(question["text"].value_or(std::string()));
        for (const char* field : {"help", "answer_help", "info"}) {
            const toml::node* node = question.get(field);
            if (node == nullptr || !node->is_string()) {
                continue;
            }
            const QString help = normalized(node->value_or(std::string()));
            for (std::size_t a = 0; a < answers.size() && a < key.size(); ++a) {
                const QString right = normalized(answers[a]);
                // Answers of a single character are passed over, since a lone "5" or "x" can
                // easily stand in a help text without giving anything away. This also drops the
                // empty ones.
                if (key[a] != '1' || right.size() < 2 || containsWord(questionText, right) ||
                    !containsWord(help, right)) {
                    continue;
                }
                bool inWrongAnswer = false;
                for (std::size_t b = 0; b < answers.size(); ++b) {
                    // If "red" is right and "dark red" is wrong, a help text with "red" does not
                    // settle the question. Answers beyond the end of the key count as neither
                    // right nor wrong.
                    inWrongAnswer = inWrongAnswer || (b < key.size() && key[b] != '1' &&
                                                      containsWord(normalized(answers[b]), right));
                }
                if (!inWrongAnswer) {
                    warn(lineOf(*node), where + ": '" + field + Say("' цитира верния отговор \"", "' quotes the right answer \"") +
                                            answers[a] +
                                            Say("\", а ученикът може да го отвори, преди да отговори",
                                                "\", and the student can open it before answering"));
                }
            }
        }
    }

    void checkPicture(const std::string& where, const toml::table& question, const char* field,
                      const std::optional<bg::PictureRef>& picture) {
        const toml::node* node = question.get(field);
        // unshown_ is searched by address, so `picture` must be the very object in the model that
        // CheckPicturesShow was given; with a copy, no picture would be recognised and those with
        // errors would get warnings as well.
        if (node == nullptr || !picture ||
            std::find(unshown_.begin(), unshown_.end(), &*picture) != unshown_.end()) {
            return;
        }
        // Without a slash, npos + 1 wraps around to 0 and the whole name is kept.
        const std::string name = picture->resource.substr(picture->resource.find_last_of('/') + 1);
        // Blanks and tabs alone are no description.
        if (picture->alt.find_first_not_of(" \t") == std::string::npos) {
            warn(lineOf(*node),
                 where + Say(": картината \"", ": the picture \"") + name +
                     Say("\" няма текстово описание: ученик с екранен четец чува само, че има картина. Напишете "
                         "какво показва: ",
                         "\" has no text alternative: a student with a screen reader hears only that there is a "
                         "picture. Write what it shows: ") +
                     field + " = { file = \"" + name + "\", alt = \"...\" }");
        }
        // `bytes` holds the picture that is carried and `fileSize` the whole file: 1030 against
        // 1000 reports 30 bytes. The comparison also keeps the unsigned subtraction below from
        // wrapping.
        if (picture->fileSize > picture->bytes.size()) {
            warn(lineOf(*node), where + Say(": картината \"", ": the picture \"") + name + Say("\" има ", "\" has ") +
                                    std::to_string(picture->fileSize - picture->bytes.size()) +
                                    Say(" байта след края на картината PNG; те не се пренасят",
                                        " bytes after the end of the PNG picture; they are not carried"));
        }
        // One side over the limit is enough, as a part of the picture is then out of view.
        if (picture->width > kWindowWidth || picture->height > kWindowHeight) {
            warn(lineOf(*node), where + Say(": картината \"", ": the picture \"") + name + Say("\" е ", "\" is ") +
                                    std::to_string(picture->width) + " x " + std::to_string(picture->height) +
                                    Say(" пиксела, по-голяма от прозореца (", " pixels, larger than the window (") +
                                    std::to_string(kWindowWidth) + " x " + std::to_string(kWindowHeight) +
                                    Say(" при размера по замисъл); никога не се вижда цялата, дори увеличена",
                                        " at the design size); it is never seen whole, even enlarged"));
        }
    }

    // All or nearly all right answers in one place (every key "0000100"): a
    // student who always picks that place scores without reading, unless the
    // configuration shuffles the answers.
    void checkRightPlaces() {
        const std::size_t n = rightPlaces_.size();
        // With few questions, right answers in the same place say little.
        if (n < static_cast<std::size_t>(bg::kMinQuestions)) return;
        std::map<std::size_t, std::size_t> count;
        for (const std::size_t place : rightPlaces_) ++count[place];
        // The map is ordered by place and max_element returns the first of equal counts, so a tie
        // goes to the lowest place.
        const auto most = std::max_element(count.begin(), count.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        // Up to a tenth may lie elsewhere, rounded down: of 30 questions, 27 in one place are
        // reported and 26 are not (26 + 3 < 30). Below ten questions, all must agree.
        if (most->second + n / 10 < n) return;
        const std::string place = std::to_string(most->first + 1);
        warn(0, Say("верният отговор е отговор ", "the right answer is answer ") + place + Say(" в ", " in ") +
                    std::to_string(most->second) + Say(" от ", " of the ") + std::to_string(n) +
                    Say(" въпроса: ученик, който винаги избира отговор ",
                        " questions: a student who always picks answer ") +
                    place +
                    Say(", получава точки, без да ги чете, освен ако конфигурацията разбърква отговорите "
                        "(shuffle_answers = 1). Сложете верните отговори на други места (kvarelon-author import го "
                        "прави, освен с --answer-order bank) или ги разбъркайте в конфигурацията",
                        " scores without reading them, unless the configuration shuffles the answers "
                        "(shuffle_answers = 1). Put the right answers in other places (kvarelon-author import does, "
                        "unless told --answer-order bank), or shuffle them in the configuration"));
    }

    std::vector<std::size_t> rightPlaces_;  // the first right answer's place, question by question
    fs::path folder_;
    std::string file_;
    std::vector<const bg::PictureRef*> unshown_;  // an error already: no warnings about them
    std::vector<Finding> findings_;
    int answerCount_ = 0;
};

}  // namespace

// A new Checker for each call, so nothing carries over from one folder to the next.
std::vector<Finding> CheckTestFolder(const fs::path& folder) { return Checker(folder).run(); }

std::string FormatFinding(const Finding& finding) {
    std::string s = finding.file;
    if (finding.line > 0) {
        s += ':';
        s += std::to_string(finding.line);
    }
    s += finding.error ? Say(": грешка: ", ": error: ") : Say(": предупреждение: ", ": warning: ");
    s += finding.text;
    return s;
}

}  // namespace kv::authorimport
