/*
 * Turns a parsed question bank into the text of a test.toml, a starting configuration, picture
 * files and a report on the bank's questions. BuildTest runs a one-use Builder: build() sorts out
 * the questions, makes Carried records of those that fit, then places descriptions, orders
 * answers, notes penalties, lists the fates and writes. That order matters, because later steps
 * read what earlier ones left in fate_, introduction_ and keptOrder_. Messages to the author
 * gather as notices in the result. ParseQuestionRanges, IdentifierFrom and TomlString stand apart
 * and keep no state between calls.
 */
#include "import.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include "bank_text.h"
#include "common/language.h"
#include "model.h"
#include "png_size.h"
#include "starting_config.h"

namespace kv::authorimport {

namespace {

namespace bg = kv::bundlegen;
using kv::tools::Say;

// Full marks, allowing for the bank's rounding (99.99999 for 100).
constexpr double kFullMarks = 99.99;

// A text is never cut on its way into the test: OneLine with no limit.
constexpr std::size_t kWhole = std::string::npos;

// What the generator takes as an identifier: it names the test's files.
bool validIdentifier(std::string_view id) {
    // The ranges are written out rather than asked of the locale, so the bytes of a Cyrillic
    // letter do not pass.
    return !id.empty() && id.size() <= 34 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::string label(const BankQuestion& q) {
    const std::string name = q.name.empty() ? OneLine(q.text, 50) : q.name;
    return Say("въпрос ", "question ") + std::to_string(q.number) + (name.empty() ? std::string() : " \"" + name + "\"");
}

bool selected(const BankQuestion& q, const ImportOptions& options) {
    if (options.select.empty()) {
        return true;
    }
    // Both ends belong to a range: {7, 9} takes questions 7, 8 and 9.
    return std::any_of(options.select.begin(), options.select.end(), [&q](const auto& range) {
        return q.number >= range.first && q.number <= range.second;
    });
}

std::vector<bool> rightAnswers(const BankQuestion& q) {
    std::vector<bool> right;
    for (const BankAnswer& a : q.answers) {
        // With one right answer, 99.99999 counts as right and 50 does not. Where several may be
        // ticked, a positive share is enough to make an answer right. scoreDifference() tells the
        // teacher where this changes the marks.
        right.push_back(q.oneRight ? a.fraction >= kFullMarks : a.fraction > 0);
    }
    return right;
}

std::string inQuotes(std::string_view text, std::size_t limit = 60) {
    return "\"" + OneLine(text, limit) + "\"";
}

// A newline at the end opens no further row: "a\nb\n" gives two rows and an empty text none. An
// empty line in the middle is kept as an empty row.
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

// `, alt = "..."`: the picture's words as the bank gave them; nothing without.
std::string altField(const std::optional<BankPicture>& picture) {
    if (!picture || picture->alt.empty()) return {};
    return ", alt = " + TomlString(picture->alt);
}

// A question on its way into the test.
struct Carried {
    // Points into the bank, as description does, so the bank has to outlive this record; the
    // answers and the key are the record's own copies.
    const BankQuestion* source = nullptr;
    std::vector<std::string> answers;
    std::string key;
    std::optional<std::string> picture;       // PNG bytes
    std::optional<std::string> largePicture;  // PNG bytes
    const BankQuestion* description = nullptr;  // the text that goes before this question's
    bool reordered = false;                      // its answers are in an order of their own
};

// Good for one run, since build() moves result_ out. The bank and the options are held by
// reference and have to stay valid until build() returns.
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
        // The bank's own messages are passed on before this stop, so the caller sees them even
        // though nothing is built and ok is not set.
        if (!bank_.errors.empty()) {
            return std::move(result_);
        }
        if (bank_.questions.empty()) {
            notice(0, "error", Say("банката не съдържа въпроси", "the bank holds no questions"));
            return std::move(result_);
        }
        if (!options_.identifier.empty() && !validIdentifier(options_.identifier)) {
            notice(0, "error",
                   Say("идентификаторът \"", "the identifier \"") + options_.identifier +
                       Say("\" трябва да е една дума от най-много 34 латински букви, цифри, '_' или '-'",
                           "\" must be one word of at most 34 Latin letters, digits, '_' or '-'"));
            return std::move(result_);
        }

        // This first round only sorts out. carry() needs the answer count of the test, and without
        // --answers that is known only when the candidates are complete.
        std::vector<const BankQuestion*> candidates;
        for (const BankQuestion& q : bank_.questions) {
            if (!selected(q, options_)) {
                ++result_.leftOut;
                fate_.emplace(q.number, Say("оставен настрана с --questions", "left out by --questions"));
            } else if (q.description) {
                continue;  // its fate is known once the questions after it are
            } else if (!q.refusal.empty()) {
                notCarried(q, q.refusal);
            } else if (q.answers.size() < static_cast<std::size_t>(bg::kMinAnswers)) {
                notCarried(q, Say("има ", "it has ") + std::to_string(q.answers.size()) +
                                  (q.answers.size() == 1 ? Say(" отговор", " answer") : Say(" отговора", " answers")) +
                                  Say("; въпрос на теста има поне 2", "; a test question has at least 2"));
            } else if (q.answers.size() > static_cast<std::size_t>(bg::kMaxAnswers)) {
                notCarried(q, Say("има ", "it has ") + std::to_string(q.answers.size()) +
                                  Say(" отговора; въпрос на теста има най-много 6", " answers; a test question has at most 6"));
            } else {
                candidates.push_back(&q);
            }
        }
        // An explicit count wins over the common one. Without candidates the common count is 0;
        // nothing is divided by it then, because no question is carried and orderAnswers() returns
        // early.
        result_.answers = options_.answers.value_or(commonAnswerCount(candidates));

        std::vector<Carried> carried;
        for (const BankQuestion* q : candidates) {
            if (auto c = carry(*q)) {
                // carry() runs before the limit is tested, so a question with a reason of its own
                // against it keeps that reason and takes up no place. Only questions that passed
                // carry() get the message about the limit.
                if (static_cast<int>(carried.size()) == bg::kMaxQuestions) {
                    notCarried(*q,
                               Say("не се побира: тестът има най-много 40 въпроса (изберете ги с --questions)",
                                   "it does not fit: a test holds at most 40 questions (choose them with "
                                   "--questions)"));
                    continue;
                }
                carried.push_back(std::move(*c));
                // The size after the push is the question's number in the test, counted from 1.
                fate_.emplace(q->number, Say("въпрос ", "question ") + std::to_string(carried.size()) +
                                             Say(" от теста", " of the test"));
            }
        }
        result_.carried = static_cast<int>(carried.size());
        // From here on carried must not grow or move: orderAnswers() keeps pointers into it, and
        // the test numbers come from the positions. list() has to come after placing and ordering,
        // since it reads the fates and the list of reordered questions they leave.
        placeDescriptions(carried);
        orderAnswers(carried);
        notePenalties(carried);
        result_.scoreChanges = scoreChanges_;
        result_.total = static_cast<int>(bank_.questions.size());
        // Whatever is neither carried nor left out by --questions, which includes descriptions
        // whose text went into the test. Of 20 entries with 15 carried and 2 left out, 3 are
        // listed.
        result_.listed = result_.total - result_.carried - result_.leftOut;
        list();
        if (result_.carried < bg::kMinQuestions) {
            notice(0, "error",
                   std::to_string(result_.carried) +
                       (result_.carried == 1 ? Say(" въпрос може да бъде пренесен", " question can be carried")
                                             : Say(" въпроса могат да бъдат пренесени", " questions can be carried")) +
                       Say("; тестът иска поне 5, затова нищо не е записано",
                           "; a test needs at least 5, so nothing is written"));
            return std::move(result_);
        }
        // Reached only with enough questions. The earlier returns leave toml, configuration and
        // pictures unfilled, which is why ok is set after this call and not before.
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

    // Keeps the three reports in step: a notice, the fate for the listing and the number. fate_ is
    // filled with emplace, so a fate already recorded for that number stays.
    void notCarried(const BankQuestion& q, const std::string& why) {
        notice(q.line, "warning", label(q) + Say(" не е пренесен: ", " is not carried: ") + why);
        fate_.emplace(q.number, Say("не е пренесен: ", "not carried: ") + why);
        result_.listedNumbers.push_back(q.number);
    }

    // A description goes before the questions after it (up to the next
    // description or category), or into the test's introduction.
    void placeDescriptions(std::vector<Carried>& carried) {
        std::map<int, std::size_t> testIndex;  // bank number -> place in the test
        for (std::size_t i = 0; i < carried.size(); ++i) {
            testIndex.emplace(carried[i].source->number, i);
        }
        const BankQuestion* current = nullptr;
        std::map<const BankQuestion*, std::vector<int>> placed;
        for (const BankQuestion& q : bank_.questions) {
            // Tested before the description check below, so that a description opening a new
            // category takes over right after the old one is dropped.
            if (current != nullptr && q.category != current->category) {
                current = nullptr;
            }
            if (q.description && selected(q, options_)) {
                current = &q;
                // The bare access creates an empty entry, so that a description with no carried
                // question after it is still reported by the loop below.
                placed[current];
                continue;
            }
            const auto it = testIndex.find(q.number);
            if (it != testIndex.end() && current != nullptr &&
                options_.descriptions == ImportOptions::Descriptions::Before) {
                carried[it->second].description = current;
                placed[current].push_back(static_cast<int>(it->second) + 1);
            }
        }
        // The map goes by address, which is the bank's order as long as the questions lie in one
        // array. The order of introduction_, and with it of the introduction's lines, follows from
        // this.
        for (const auto& [d, numbers] : placed) {
            const std::string what = label(*d) + Say(" е описание, не въпрос: ", " is a description, not a question: ");
            if (!d->refusal.empty() || (d->text.empty())) {
                notCarried(*d, d->refusal.empty() ? Say("описание без текст", "a description without text") : d->refusal);
                continue;
            }
            std::string fate;
            if (options_.descriptions == ImportOptions::Descriptions::Introduction) {
                introduction_.push_back(d);
                fate = Say("текстът му е сложен във въведението на теста („Въведение“)",
                           "its text is put into the test's introduction (\"Въведение\")");
            } else if (numbers.empty()) {
                // In introduction mode the numbers are empty as well, because questions are linked
                // to a description only in Before mode. That mode therefore has to be tested
                // first.
                notCarried(*d, Say("описание, а след него не е пренесен въпрос, пред който да застане "
                                   "(или го сложете във въведението с --descriptions introduction)",
                                   "a description, and no question after it is carried to put it before "
                                   "(or put it into the introduction with --descriptions introduction)"));
                continue;
            } else {
                // The first and the last number are enough: carried questions keep the bank's
                // order, so those under one description stand next to one another in the test.
                fate = Say("текстът му е сложен пред текста на ", "its text is put before the text of ") +
                       (numbers.size() == 1 ? Say("въпрос ", "question ") + std::to_string(numbers.front())
                                            : Say("въпроси ", "questions ") + std::to_string(numbers.front()) +
                                                  Say(" до ", " to ") + std::to_string(numbers.back())) +
                       Say(" от теста (--descriptions introduction го слага във въведението)",
                           " of the test (--descriptions introduction puts it into the introduction instead)");
            }
            if (d->picture || d->largePicture) {
                fate += Say("; картината му не е пренесена", "; its picture is not carried");
            }
            // Its text is used, but it makes no question of its own, so it is reported by hand
            // here and its number joins the listed ones.
            notice(d->line, "warning", what + fate);
            result_.listedNumbers.push_back(d->number);
            fate_.emplace(d->number, Say("описание: ", "a description: ") + fate);
        }
    }

    // Moodle shows a question's answers in an order of its own for each
    // student unless the bank says not to; the test shows them as test.toml
    // holds them unless the configuration shuffles them. So that the right
    // answer is not always where the author wrote it, the answers of every
    // question the bank lets be shuffled are put in an order of their own,
    // the same on every import of the bank, with the right answers spread
    // evenly over the places.
    void orderAnswers(std::vector<Carried>& carried) {
        std::vector<Carried*> shuffled;
        for (Carried& c : carried) {
            if (c.source->shuffle) {
                shuffled.push_back(&c);
            } else {
                // The distance from the start of the vector plus 1 is the test number. The list is
                // filled before the early return below, because write() needs it for the
                // configuration in both order modes.
                keptOrder_.push_back(&c - carried.data() + 1);
            }
        }
        if (options_.answerOrder == ImportOptions::AnswerOrder::Bank || shuffled.empty()) {
            if (!shuffled.empty()) {
                notice(0, "warning",
                       Say("отговорите остават в реда от банката (--answer-order bank), а Moodle ги разбърква за "
                           "всеки ученик; ",
                           "the answers keep the bank's order (--answer-order bank), where Moodle shuffles them "
                           "for each student; ") +
                           (keptOrder_.empty()
                                ? Say("началната конфигурация config.toml ги разбърква (shuffle_answers = 1)",
                                      "the starting configuration config.toml shuffles them (shuffle_answers = 1)")
                                : Say("разбъркайте ги в конфигурацията (shuffle_answers = 1), иначе верните "
                                      "отговори остават там, където са в банката",
                                      "shuffle them in the configuration (shuffle_answers = 1), or the right "
                                      "answers stay where the bank has them")));
            }
            return;
        }
        std::uint64_t seed = 1469598103934665603ULL;
        // Mixes a text into the seed byte by byte. The closing 0xFF, a byte that does not occur in
        // UTF-8, marks where a text ends, so that "ab", "c" and "a", "bc" are mixed differently.
        const auto mix = [&seed](std::string_view text) {
            for (const char ch : text) {
                seed = (seed ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
            }
            seed = (seed ^ 0xFFu) * 1099511628211ULL;
        };
        // Only the question texts go in, in test order. A reworded question or another selection
        // gives new orders throughout the test, while a reworded answer leaves them as they were.
        for (const Carried* c : shuffled) mix(c->source->text);
        std::uint64_t state = seed;
        // A small xorshift generator instead of std::shuffle, whose outcome the standard leaves to
        // each library. With this one the order depends on the seed alone and is the same on every
        // platform.
        const auto next = [&state](std::size_t bound) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return static_cast<std::size_t>(state % bound);
        };
        // The place of each question's (first) right answer: every place in
        // turn, in an order of the test's own.
        const auto m = static_cast<std::size_t>(result_.answers);
        std::vector<std::size_t> targets;
        // Deals the places out in turn: 10 questions with 4 answers give places 0 and 1 three
        // times each, 2 and 3 twice each. The swaps in the next line change only the order of the
        // targets, not how often each place occurs.
        for (std::size_t k = 0; k < shuffled.size(); ++k) targets.push_back(k % m);
        for (std::size_t k = targets.size(); k > 1; --k) std::swap(targets[k - 1], targets[next(k)]);
        for (std::size_t k = 0; k < shuffled.size(); ++k) {
            Carried& c = *shuffled[k];
            const std::size_t given = c.source->answers.size();  // filled places stay last
            // order[a] is the index, before reordering, of the answer that goes to place a. It
            // starts as the identity and is shuffled by swaps from the end.
            std::vector<std::size_t> order(given);
            for (std::size_t a = 0; a < given; ++a) order[a] = a;
            for (std::size_t a = given; a > 1; --a) std::swap(order[a - 1], order[next(a)]);
            // Finds where the shuffle has put a right answer. carry() made sure there is one, so
            // the search ends inside the range. With several right answers only the first one met
            // is steered to the target; the others fall where the order takes them.
            std::size_t right = 0;
            while (right < given && c.key[order[right]] != '1') ++right;
            // A question with filled places has fewer answers to move than the test has places, so
            // the target is folded back: place 3 with 3 given answers becomes 0.
            const std::size_t target = targets[k] % given;
            // Rotating left brings order[right] to the target and keeps the cyclic order. For
            // given 4, right 1, target 3 the shift is (1 + 4 - 3) % 4 = 2, and place 3 gets the
            // old entry (3 + 2) % 4 = 1. Adding given keeps the unsigned difference from wrapping.
            std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>((right + given - target) % given),
                        order.end());
            // Full copies are taken and only the first given places overwritten, so the filled
            // answers and the zeros behind them stay put. Text and key digit have to move by the
            // same index, or a wrong answer would be marked right.
            std::vector<std::string> answers = c.answers;
            std::string key = c.key;
            for (std::size_t a = 0; a < given; ++a) {
                answers[a] = c.answers[order[a]];
                key[a] = c.key[order[a]];
            }
            c.answers = std::move(answers);
            c.key = std::move(key);
            c.reordered = true;
            // Kept by address for list(), which adds a remark to the question's fate.
            reorderedList_.push_back(&c);
        }
        std::string line = Say("отговорите на ", "the answers of ") + std::to_string(shuffled.size()) +
                           Say(" от ", " of the ") + std::to_string(carried.size()) +
                           Say(" въпроса са подредени в собствен ред, същия при всеки внос, така че верният "
                               "отговор да не е винаги на едно място (Moodle ги разбърква за всеки ученик; "
                               "--answer-order bank запазва реда от банката)",
                               " questions are put in an order of their own, the same on every import, so that "
                               "the right answer is not always in one place (Moodle shuffles them for each "
                               "student; --answer-order bank keeps the bank's order)");
        if (!keptOrder_.empty()) {
            line += "; " + questionList(keptOrder_) +
                    (keptOrder_.size() == 1
                         ? Say(" запазва реда от банката, както тя иска (разбъркването е изключено за него)",
                               " keeps the bank's order, as the bank asks (shuffling is off for it)")
                         : Say(" запазват реда от банката, както тя иска (разбъркването е изключено за тях)",
                               " keep the bank's order, as the bank asks (shuffling is off for them)"));
        }
        notice(0, "warning", line);
    }

    // Moodle takes a share of the marks off for each further try when the
    // quiz lets a student try again; the test gives one try.
    void notePenalties(const std::vector<Carried>& carried) {
        std::vector<long> numbers;
        for (std::size_t i = 0; i < carried.size(); ++i) {
            if (carried[i].source->penalty > 0) numbers.push_back(static_cast<long>(i) + 1);
        }
        if (numbers.empty()) return;
        std::vector<double> values;
        for (const Carried& c : carried) {
            // Rounded to one decimal of a percent: 0.3333333 becomes 333 / 10 = 33.3. The values
            // are compared after this, so shares that differ only further behind the point read as
            // one share and not as a range.
            if (c.source->penalty > 0) values.push_back(std::round(c.source->penalty * 1000) / 10);
        }
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        const std::string share = *low == *high ? DecimalText(*low) + "%"
                                                : DecimalText(*low) + Say("% до ", "% to ") + DecimalText(*high) + "%";
        notice(0, "warning",
               Say("в Moodle ", "in Moodle ") +
                   (numbers.size() == carried.size() ? Say("всеки въпрос", "every question") : questionList(numbers)) +
                   (numbers.size() == 1 ? Say(" от теста отнема ", " of the test takes ")
                                        : Say(" от теста отнемат ", " of the test take ")) +
                   share +
                   Say(" от точките на въпроса за всеки следващ опит, когато тестът в Moodle позволява нов опит; "
                       "тук има един опит и нищо не се отнема (струва само подсказка, когато конфигурацията я "
                       "предлага: hint_penalty)",
                       " of the question's marks off for each further try, when the quiz lets a student try "
                       "again; the test gives one try and takes nothing off (only a hint, when the configuration "
                       "offers one, costs hint_penalty)"));
    }

    // "question 3", "questions 3, 7 and 9" (of the test).
    static std::string questionList(const std::vector<long>& numbers) {
        std::string s = numbers.size() == 1 ? Say("въпрос ", "question ") : Say("въпроси ", "questions ");
        // The test for the first element comes before the one for the last, so a single number
        // gets no "and" in front.
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            s += (i == 0 ? std::string() : i + 1 == numbers.size() ? Say(" и ", " and ") : std::string(", ")) +
                 std::to_string(numbers[i]);
        }
        return s;
    }

    // Adds the remark about reordered answers to the fates first, then writes one line for each
    // question of the bank, carried or not. A number without a fate falls back to a plain "not
    // carried".
    void list() {
        for (const Carried* c : reorderedList_) {
            auto fate = fate_.find(c->source->number);
            if (fate != fate_.end())
                fate->second += Say(", отговорите му в собствен ред", ", its answers in an order of their own");
        }
        for (const BankQuestion& q : bank_.questions) {
            const auto fate = fate_.find(q.number);
            std::string line = label(q) + Say(", ред ", ", line ") + std::to_string(q.line) + ", " +
                               std::to_string(q.answers.size()) + Say(" отговора: ", " answers: ");
            line += fate != fate_.end() ? fate->second : Say("не е пренесен", "not carried");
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
            // The map runs from small counts to large, so ">=" lets the larger one win a tie: two
            // questions with 3 answers and two with 4 give 4. No candidates give 0.
            if (count >= bestCount) {
                best = answers;
                bestCount = count;
            }
        }
        return best;
    }

    // Returns the bytes to write, or nothing with the reason in why. When options_.fit is set it
    // decides alone and the steps below are not reached; it may leave a note on success too, which
    // the caller shows. The picture's name is put before both messages.
    std::optional<std::string> png(const BankPicture& picture, std::string& why, std::string& note) {
        if (options_.fit) {
            std::string reason;
            auto fitted = options_.fit(picture.bytes, note, reason);
            if (!fitted) why = Say("картината \"", "the picture \"") + picture.name + "\" " + reason;
            if (!note.empty()) note = Say("картината \"", "the picture \"") + picture.name + "\" " + note;
            return fitted;
        }
        std::string notPng;
        if (const auto file = bg::walkPng(picture.bytes, notPng)) {
            return picture.bytes.substr(0, file->length);  // the picture's own bytes, up to IEND
        }
        // The size can be read but the chunks could not be walked, so this is a PNG that is not
        // whole. It is reported as such and not handed to convert.
        if (bg::readPngSize(std::string_view(picture.bytes), why)) {
            why = Say("картината \"", "the picture \"") + picture.name + "\" " + notPng;  // a PNG, damaged or cut short
            return std::nullopt;
        }
        // Only for bytes that are no PNG. Without a converter the author is asked to save the
        // picture as PNG instead.
        if (options_.convert) {
            if (auto converted = options_.convert(picture.bytes, why)) {
                return converted;
            }
            why = Say("картината \"", "the picture \"") + picture.name + "\" " + why;
            return std::nullopt;
        }
        why = Say("картината \"", "the picture \"") + picture.name +
              Say("\" не е картина PNG (запишете я като PNG)", "\" is not a PNG picture (save it as PNG)");
        return std::nullopt;
    }

    // Makes the record, or calls notCarried() with the first reason found and returns nothing.
    // Once the main picture is through, no further check turns the question down; what follows
    // only adds warnings. The filled places are added last, behind the bank's own answers.
    std::optional<Carried> carry(const BankQuestion& q) {
        const int m = result_.answers;
        const int given = static_cast<int>(q.answers.size());
        Carried c;
        c.source = &q;
        // The test has one answer count for all its questions. Surplus answers are not cut off;
        // the question is turned down and the message points to --answers.
        if (given > m) {
            notCarried(q, Say("има ", "it has ") + std::to_string(given) +
                              Say(" отговора, а въпросите на теста имат ", " answers, the test's questions have ") +
                              std::to_string(m) + Say(" (изберете броя с --answers)", " (choose the count with --answers)"));
            return std::nullopt;
        }
        if (given < m && !options_.fill) {
            notCarried(q, Say("има ", "it has ") + std::to_string(given) +
                              Say(" отговора, а въпросите на теста имат ", " answers, the test's questions have ") +
                              std::to_string(m) +
                              Say(" (попълнете липсващите места с --fill или изберете броя с --answers)",
                                  " (fill the missing places with --fill, or choose the count with --answers)"));
            return std::nullopt;
        }
        // A picture can stand in for the text, so only a question with neither is turned down.
        if (q.text.empty() && !q.picture) {
            notCarried(q, Say("текстът му е празен", "its text is empty"));
            return std::nullopt;
        }
        const std::vector<bool> right = rightAnswers(q);
        // Has to hold for the later steps: orderAnswers() looks for a '1' in the key, and
        // scoreDifference() takes the first right answer without asking whether there is one.
        if (std::find(right.begin(), right.end(), true) == right.end()) {
            notCarried(q, q.oneRight ? Say("нито един отговор не дава пълни точки", "no answer gives full marks")
                                     : Say("нито един отговор не дава точки", "no answer gives credit"));
            return std::nullopt;
        }
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            if (q.answers[a].text.empty()) {
                notCarried(q, Say("отговор ", "answer ") + std::to_string(a + 1) + Say(" няма текст", " has no text"));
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
            // The main picture belongs to the question, so its failure costs the question its
            // place. This one belongs to the feedback: on failure it stays empty, a warning says
            // why, and writeQuestion() writes no large_picture entry.
            c.largePicture = png(*q.largePicture, why, note);
            if (!c.largePicture) {
                notice(q.line, "warning",
                       label(q) + Say(": картината на общата обратна връзка не е пренесена: ",
                                      ": the general feedback's picture is not carried: ") + why);
            } else if (!note.empty()) {
                notice(q.line, "warning", label(q) + Say(": общата обратна връзка: ", ": the general feedback's ") + note);
            }
        }
        for (const std::string& note : q.notes) {
            notice(q.line, "warning", label(q) + ": " + note);
        }
        // The key has a fixed length whatever the answer count and starts as zeros, so filled and
        // unused places count as not right. For two answers with the second right it begins "01"
        // and goes on with zeros.
        c.key.assign(bg::kKeyLength, '0');
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            c.answers.push_back(q.answers[a].text);
            c.key[a] = right[a] ? '1' : '0';
        }
        const std::string scores = scoreDifference(q, right);
        if (!scores.empty()) {
            notice(q.line, "warning",
                   label(q) + Say(": оценява се различно от Moodle: ", ": its score differs from Moodle's: ") + scores);
            ++scoreChanges_;
        }
        // The fill text is certain to be set here, since a short question without it was turned
        // down above. With 2 given answers, 4 places and the fill "X", the places added are "X"
        // and "X (2)"; the number keeps them from being the same text twice.
        for (int a = given; a < m; ++a) {
            const int n = a - given + 1;
            c.answers.push_back(n == 1 ? *options_.fill : *options_.fill + " (" + std::to_string(n) + ")");
        }
        if (given < m) {
            notice(q.line, "warning",
                   label(q) + ": " + std::to_string(m - given) +
                       (m - given == 1 ? Say(" липсващо място за отговор е попълнено с ", " missing answer place is filled with ")
                                       : Say(" липсващи места за отговор са попълнени с ", " missing answer places are filled with ")) +
                       inQuotes(*options_.fill) + Say(" (грешен отговор)", " (a wrong answer)"));
        }
        return c;
    }

    // How the bank scores the question where the test scores it otherwise,
    // as a sentence for the teacher; empty when the two agree. The test
    // scores a question whole (its weight) for exactly the answers marked 1
    // in its key, and nothing otherwise; a wrong answer never takes marks
    // away.
    static std::string scoreDifference(const BankQuestion& q, const std::vector<bool>& right) {
        const auto quoted = [](const BankAnswer& a) { return "\"" + OneLine(a.text, 60) + "\""; };
        // The sign is dropped because the sentences say "takes away" or write the minus
        // themselves. One decimal is kept, so 33.33333 reads 33.3%.
        const auto percent = [](double f) { return DecimalText(std::round(std::abs(f) * 10) / 10) + "%"; };
        std::vector<std::string> rightOnes;
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            if (right[a]) rightOnes.push_back(quoted(q.answers[a]));
        }
        const auto joined = [](const std::vector<std::string>& words, const std::string& last) {
            std::string s;
            for (std::size_t i = 0; i < words.size(); ++i) {
                s += (i == 0 ? std::string() : i + 1 == words.size() ? " " + last + " " : std::string(", ")) + words[i];
            }
            return s;
        };
        std::vector<std::string> said;
        // With one choice, a partial or a negative share has no counterpart in the key, where an
        // answer is either 1 or 0. One sentence is made for each such answer; a share of 0 needs
        // none.
        if (q.oneRight) {
            for (const BankAnswer& a : q.answers) {
                if (a.fraction > 0 && a.fraction < kFullMarks) {
                    said.push_back(Say("в Moodle ", "in Moodle ") + quoted(a) + Say(" дава ", " gives ") +
                                   percent(a.fraction) +
                                   Say(" от точките на въпроса, тук не дава нищо",
                                       " of the question's marks, here it gives nothing"));
                } else if (a.fraction < 0) {
                    said.push_back(Say("в Moodle изборът на ", "in Moodle choosing ") + quoted(a) +
                                   Say(" отнема ", " takes away ") + percent(a.fraction) +
                                   Say(" от точките на въпроса, тук само не дава нищо",
                                       " of the question's marks, here it only gives nothing"));
                }
            }
            // Several answers with full marks all get a 1 in the key. A choice that scored alone
            // in Moodle then scores only together with the others, and the teacher has to be told.
            if (rightOnes.size() > 1) {
                said.push_back(Say("в Moodle ", "in Moodle ") + joined(rightOnes, Say("или", "or")) +
                               Say(" сам дава пълни точки; тук въпросът има ", " alone gives full marks; here the question has ") +
                               std::to_string(rightOnes.size()) +
                               Say(" верни отговора, показани с полета за отметка, и точки дават само всички заедно",
                                   " right answers, shown with check boxes, and only all of them together score"));
            } else if (!said.empty()) {
                // front() is there because carry() calls this only after it has found a right
                // answer. The sentence is added only when an earlier one has named a difference.
                said.push_back(Say("точки дава само ", "only ") + rightOnes.front() + Say("", " scores"));
            }
        } else if (!q.allOrNothing) {
            // Moodle: the shares of the answers ticked, added up, between 0 and 100%.
            double best = 0;
            std::vector<std::string> shares;
            std::vector<std::string> losses;
            for (const BankAnswer& a : q.answers) {
                if (a.fraction > 0) {
                    // Adds up what ticking just the right answers gives. 40 + 40 = 80 stays below
                    // the limit and gets the last sentence below, while three times 33.33333 makes
                    // 99.99999 and counts as full.
                    best += a.fraction;
                    shares.push_back(quoted(a) + " " + percent(a.fraction));
                } else if (a.fraction < 0) {
                    losses.push_back(quoted(a) + " −" + percent(a.fraction));
                }
            }
            // A single right answer without negative shares needs no sentence about shares; only a
            // total below full marks can still make a difference then.
            const bool partial = rightOnes.size() > 1 || !losses.empty();
            if (partial) {
                std::string s = Say("в Moodle всеки отметнат верен отговор дава своя дял (",
                                    "in Moodle each right answer ticked gives its share (") +
                                joined(shares, Say("и", "and")) + ")";
                if (!losses.empty())
                    s += Say(" и всеки грешен отнема своя (", " and each wrong one takes its share away (") +
                         joined(losses, Say("и", "and")) + ")";
                if (rightOnes.size() > 1) {
                    // right and q.answers share their indexes, so the position of the first true
                    // gives the fraction of the very answer that rightOnes.front() quotes.
                    s += Say(", така че само ", ", so ") + rightOnes.front() + Say(" дава ", " alone scores ") +
                         percent(q.answers[static_cast<std::size_t>(
                                                                             std::find(right.begin(), right.end(), true) -
                                                                             right.begin())].fraction);
                }
                said.push_back(s + Say("; тук точки за въпроса дават само ", "; here only ") +
                               joined(rightOnes, Say("и", "and")) +
                               (rightOnes.size() > 1 ? Say(" заедно", " together") : std::string()) +
                               Say(", без грешен отговор, а всичко друго не дава нищо",
                                   ", with no wrong answer, score the question, and anything else scores nothing"));
            }
            if (best < kFullMarks) {
                said.push_back(Say("в Moodle дори всички верни отговори дават само ",
                                   "in Moodle even all right answers give only ") +
                               percent(best) +
                               Say(" от точките на въпроса, тук дават пълни точки",
                                   " of the question's marks, here they give full marks"));
            }
        }
        // An all-or-nothing question has added nothing to said, so the result is empty and carry()
        // makes no notice of it.
        std::string s;
        for (const std::string& part : said) s += (s.empty() ? "" : "; ") + part;
        return s;
    }

    // The bank's name as a teacher reads it: "algebra_7a.gift" -> "algebra 7a".
    std::string bankTitle() const {
        std::string name = options_.bankName;
        // A dot in the first place does not count as the start of an ending: ".gift" would
        // otherwise leave an empty name.
        if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
        for (char& c : name) c = c == '_' ? ' ' : c;
        return OneLine(name, kWhole);
    }

    // The category of the bank's first question that has one.
    const BankQuestion* categorized() const {
        // Looks through the whole bank, also at questions that were left out or not carried, so
        // the topic does not change with the selection.
        for (const BankQuestion& q : bank_.questions) {
            if (!q.category.empty()) return &q;
        }
        return nullptr;
    }

    // The topic: the bank's category, else its name.
    std::string topic() const {
        if (!options_.topic.empty()) return options_.topic;
        const BankQuestion* q = categorized();
        return q != nullptr ? q->category : bankTitle();
    }

    // The subject: the category the topic's lies in, else the bank's name.
    std::string subject(const std::string& testTopic) const {
        if (!options_.subject.empty()) return options_.subject;
        const BankQuestion* q = categorized();
        // Falls back step by step: the parent category, the bank's name, and the topic when that
        // name is empty too. The topic is passed in so that the last step uses the one already
        // chosen.
        if (q != nullptr && !q->categoryParent.empty()) return q->categoryParent;
        const std::string title = bankTitle();
        return title.empty() ? testTopic : title;
    }

    void write(const std::vector<Carried>& carried) {
        // The text is appended in file order. In TOML a key belongs to the last header above it,
        // so a new key has to be added under its own table, before the next header is written.
        std::string& t = result_.toml;
        const int n = result_.carried;
        const int m = result_.answers;
        std::string identifier = options_.identifier;
        // IdentifierFrom() gives an empty string for a folder name without a letter or digit it
        // knows, hence the second check and the fixed word as a last resort.
        if (identifier.empty()) {
            identifier = IdentifierFrom(options_.folderName);
        }
        if (identifier.empty()) {
            identifier = "TEST";
        }
        result_.identifier = identifier;
        const std::string testTopic = topic();
        const std::string testSubject = subject(testTopic);
        StartingConfigFacts facts;
        facts.identifier = identifier;
        // Topic and subject are equal when both fall back to the bank's name; the title then has
        // it once and not on both sides of the dash.
        facts.title = testSubject == testTopic ? testTopic : testSubject + " – " + testTopic;
        facts.folder = options_.folderPath;
        facts.questions = n;
        // The configuration shuffles for the whole test or not at all, so a single question that
        // has to keep its order turns it off; shuffleWhy gives the questions that caused it.
        facts.shuffleAnswers = keptOrder_.empty();
        if (!keptOrder_.empty()) {
            facts.shuffleWhy = questionList(keptOrder_) + " of the test keep" + (keptOrder_.size() == 1 ? "s" : "") +
                               " the bank's order of answers, as the bank asks";
        }
        result_.configuration = StartingConfiguration(facts);
        // A TOML comment ends at the line break, so free text such as the bank's name goes through
        // OneLine before it follows a '#'.
        t += "# Imported by kvarelon-author from " + OneLine(options_.bankName, 100) + " (" + bank_.format +
             ").\n";
        t += "# Look it over and give the author; then: kvarelon-author check <this folder>\n\n";
        t += "[test]\n";
        t += "subject = " + TomlString(testSubject) + "\n";
        t += "topic = " + TomlString(testTopic) + "\n";
        t += "author = " + TomlString(options_.author) + "\n";
        t += "identifier = " + TomlString(identifier) + "\n";
        t += "questions = " + std::to_string(n) + "\n";
        t += "answers = " + std::to_string(m) + "\n\n";
        t += "[defaults]\nweight = \"1\"\n\n";

        bool several = false;
        for (const Carried& c : carried) {
            // Only the first m digits belong to answers of this test; more than one '1' among them
            // means that several boxes have to be ticked, which adds a paragraph to the
            // instructions.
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
        // The table is left out when no description was put there. Each line of a description
        // becomes a string of its own in the list.
        if (!introduction_.empty()) {
            t += "\n[introduction]\nlines = [\n";
            for (const BankQuestion* d : introduction_) {
                for (const std::string& row : lines(d->text)) {
                    t += "  " + TomlString(row) + ",\n";
                }
            }
            t += "]\n";
        }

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
            t += "# " + OneLine(comment, kWhole) + "\n";
        }
        t += "[[question]]\n";
        // The empty line between description and question is written as \n\n inside the string, so
        // the value stays on one line of the file.
        t += "text = " + TomlString(c.description != nullptr ? c.description->text + "\n\n" + q.text : q.text) +
             "\n";
        t += "answers = [";
        for (std::size_t a = 0; a < c.answers.size(); ++a) {
            t += (a == 0 ? "" : ", ") + TomlString(c.answers[a]);
        }
        t += "]\n";
        // Goes in without TomlString because it consists only of the digits 0 and 1.
        t += "key = \"" + c.key + "\"\n";
        // "1" is what the [defaults] table in write() already gives; the two have to be changed
        // together.
        if (q.weight != "1") {
            t += "weight = \"" + q.weight + "\"\n";
        }
        if (!q.hints.empty()) {
            t += "help = " + TomlString(q.hints.front()) + "\n";
        }
        // The first hint has gone into help; the others share one string. Hints a, b and c give
        // help = "a" and answer_help = "b\nc".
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
                rightTexts += (rightCount++ == 0 ? "" : "; ") + OneLine(q.answers[a].text, kWhole);
            }
        }
        explanation.push_back((rightCount == 1 ? "Верен отговор: " : "Верни отговори: ") + rightTexts);
        for (const std::string& row : lines(q.generalFeedback)) {
            explanation.push_back(row);
        }
        // Each answer's feedback whole: its first line after the answer,
        // the others below it.
        for (const BankAnswer& a : q.answers) {
            // An answer without feedback has no rows here and adds nothing to the explanation.
            const std::vector<std::string> rows = lines(a.feedback);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                explanation.push_back(r == 0 ? OneLine(a.text, kWhole) + " – " + rows[r] : rows[r]);
            }
        }
        t += "explanation = [\n";
        for (const std::string& row : explanation) {
            t += "  " + TomlString(row) + ",\n";
        }
        t += "]\n";

        char name[32];
        if (c.picture) {
            // The number is padded to two digits, so question 7 gets question-07.png. The same
            // name goes into the TOML text and into the OutputFile, which is what ties the entry
            // to the file.
            std::snprintf(name, sizeof name, "question-%02d.png", number);
            t += "picture = { file = \"" + std::string(name) + "\"" + altField(q.picture) + " }\n";
            result_.pictures.push_back(OutputFile{name, *c.picture});
        }
        if (c.largePicture) {
            std::snprintf(name, sizeof name, "explanation-%02d.png", number);
            t += "large_picture = { file = \"" + std::string(name) + "\", kind = 1" +
                 altField(q.largePicture) + " }\n";
            result_.pictures.push_back(OutputFile{name, *c.largePicture});
        }
    }

    const Bank& bank_;
    const ImportOptions& options_;
    ImportResult result_;
    std::map<int, std::string> fate_;  // by bank question number
    std::vector<const BankQuestion*> introduction_;  // descriptions that make the introduction
    int scoreChanges_ = 0;  // questions whose score differs from Moodle's
    // Test numbers, from 1, of the questions whose answers the bank does not let be shuffled. When
    // there is one, the starting configuration does not shuffle.
    std::vector<long> keptOrder_;
    std::vector<const Carried*> reorderedList_;  // test questions whose answers keep the bank's order, as it asks
};

}  // namespace

ImportResult BuildTest(const Bank& bank, const ImportOptions& options) {
    return Builder(bank, options).build();
}

std::optional<std::vector<std::pair<int, int>>> ParseQuestionRanges(const std::string& text) {
    std::vector<std::pair<int, int>> ranges;
    std::size_t start = 0;
    // "<=" gives the part after a last comma its round as well, so "3," fails on an empty part, as
    // an empty text does. "3,7-9" gives {3, 3} and {7, 9}.
    while (start <= text.size()) {
        const auto end = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, end - start);
        const auto dash = part.find('-');
        int first = 0;
        int last = 0;
        // from_chars takes no blanks and no plus sign and reports overflow. Comparing r.ptr with
        // the end turns down trailing characters, so the second half of "1-2-3", which is "2-3",
        // fails. Zero is refused because questions count from 1.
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
    // Holds small letters only, since the name is lowered before the lookup. Some letters give two
    // or three Latin ones, so the result can be longer than the name.
    static const std::map<char16_t, const char*> kLatin = {
        {u'а', "a"},  {u'б', "b"},   {u'в', "v"}, {u'г', "g"}, {u'д', "d"},  {u'е', "e"},
        {u'ж', "zh"}, {u'з', "z"},   {u'и', "i"}, {u'й', "y"}, {u'к', "k"},  {u'л', "l"},
        {u'м', "m"},  {u'н', "n"},   {u'о', "o"}, {u'п', "p"}, {u'р', "r"},  {u'с', "s"},
        {u'т', "t"},  {u'у', "u"},   {u'ф', "f"}, {u'х', "h"}, {u'ц', "ts"}, {u'ч', "ch"},
        {u'ш', "sh"}, {u'щ', "sht"}, {u'ъ', "a"}, {u'ь', "y"}, {u'ю', "yu"}, {u'я', "ya"}};
    std::string id;
    // "Алгебра 7а" goes through "algebra-7a" to "ALGEBRA-7A". Characters in neither set,
    // underscores among them, become one dash per run, and none at the start.
    for (const QChar ch : QString::fromStdString(name).toLower()) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            id += static_cast<char>(c);
        } else if (const auto it = kLatin.find(c); it != kLatin.end()) {
            id += it->second;
        } else if (!id.empty() && id.back() != '-') {
            id += '-';  // one word break, the same in the program's name and the package's
        }
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    // At most 34 characters, cut where a word ends.
    if (id.size() > 34) {
        // The search includes index 34, so a word that ends exactly at 34 characters stays whole.
        // If the last dash lies before index 10, too little would be left, and the name is cut
        // hard at 34.
        const auto end = id.find_last_of('-', 34);
        id.resize(end != std::string::npos && end >= 10 ? end : 34);
        while (!id.empty() && (id.back() == '-' || id.back() == '_')) id.pop_back();
    }
    // Only ASCII letters, digits and dashes are left by now, so plain arithmetic is enough, and a
    // result that is not empty meets validIdentifier().
    for (char& c : id) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return id;
}

// Gives a basic TOML string with its quotes, so callers add none.
std::string TomlString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed. They would
        // then fail the test against 0x20 below, and the Cyrillic text would be lost. Carriage
        // returns do fail that test and are dropped.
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
