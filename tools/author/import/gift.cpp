// GIFT, Moodle's plain-text question format:
//
//   // a comment
//   $CATEGORY: Булеви функции
//
//   ::Title::[html]Question text {
//     =right answer #its feedback
//     ~wrong answer #its feedback
//     ~%50%half-right answer
//     #### general feedback
//   }
//
// Questions are separated by blank lines. \~ \= \# \{ \} \: and \\ stand for
// the character itself, \n for a line break. Text after the closing brace
// makes a missing-word question: the brace stands for the gap.

#include <QByteArray>
#include <QString>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <tuple>

#include "bank.h"
#include "bank_text.h"
#include "common/language.h"
#include "platform/cp1251.h"

namespace kv::authorimport {

namespace {

using kv::tools::Say;

// Joined in by readQuestion when text follows the closing brace, so a missing-word question shows
// where its answer belongs.
constexpr std::string_view kGap = "_____";

// Where a text stands, for the listing: the reader names places in English
// and this says them in the teacher's language.
std::string placeInWords(const std::string& where) {
    // The English phrases double as keys: convert compares the same strings to decide where a
    // picture goes. Rewording one means changing it here, in convert and at the calls that pass
    // it. A phrase with no translation below comes back in English.
    if (!kv::tools::Bulgarian()) return where;
    if (where == "the question text") return "текстът на въпроса";
    if (where == "the general feedback") return "общата обратна връзка";
    if (where == "the text") return "текстът";
    if (where == "the feedback") return "обратната връзка";
    if (where.starts_with("the feedback of answer ")) return "обратната връзка на отговор " + where.substr(23);
    if (where.starts_with("answer ")) return "отговор " + where.substr(7);
    return where;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's characters, so it must not outlive the string it was cut
// from. A text of blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Whether s[pos] is written with a backslash before it (an odd number of them).
bool escaped(std::string_view s, std::size_t pos) {
    // An even number of backslashes is made of pairs that each stand for a backslash, so the
    // character after them is plain: in \\= the mark counts, in \= it does not. The test pos >
    // backslashes stops the walk at the start of the text.
    std::size_t backslashes = 0;
    while (pos > backslashes && s[pos - backslashes - 1] == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

// The first `what` at or after `from` that is not escaped.
std::size_t findPlain(std::string_view s, std::string_view what, std::size_t from = 0) {
    // An escaped hit is stepped over by one character, not by the length of `what`, so a match
    // that overlaps it is still found: in \##### the hit at 1 is escaped and the one at 2 is
    // returned.
    for (auto pos = s.find(what, from); pos != std::string_view::npos; pos = s.find(what, pos + 1)) {
        if (!escaped(s, pos)) {
            return pos;
        }
    }
    return std::string_view::npos;
}

// Must run after the marks have been searched for, because it removes the backslashes that
// findPlain and escaped go by. Once unescaped, a literal = looks the same as the start of an
// answer.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash before another character, or at the very end of the text, is copied as it
        // stands, so \x stays \x.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (std::string_view("~=#{}:\\").find(next) != std::string_view::npos) {
                out += next;
                ++i;
                continue;
            }
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast matters: toupper on a negative char is undefined, and bytes of UTF-8 Cyrillic are
    // negative where char is signed. The result is used for comparing keywords, not for text that
    // is shown.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// One run of lines between blank lines: a question, a description, or category lines with or
// without a question after them.
struct Chunk {
    // The line of the bank, counted from 1, on which the body starts; read() moves it on past
    // category lines.
    long line = 0;
    // The lines joined by line breaks, with their indentation kept; read() trims the ends.
    std::string body;
    std::vector<std::string> comments;
};

// The bank as text: UTF-8 (a byte order mark skipped), or else Windows-1251,
// the code page Bulgarian Windows saves plain text in.
std::string decode(std::string_view bytes, Bank& bank) {
    // The mark has to go before the text is split: left in, it would stand in front of the first
    // line and hide a // or $CATEGORY: there.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    if (IsUtf8(bytes)) {
        return std::string(bytes);
    }
    // The line is 0 because the note is about the whole bank and not one place in it. Reading goes
    // on after it.
    bank.notes.push_back(BankProblem{0, Say("файлът не е текст в UTF-8; прочетен е като Windows-1251",
                                            "the file is not UTF-8 text; it is read as Windows-1251")});
    return kv::platform::decodeCp1251(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))
        .toStdString();
}

// Splits the text into chunks at blank lines, wherever they stand: one between { and } ends the
// chunk too, and readQuestion then finds the brace not closed. Comment lines are kept out of the
// body and do not end a chunk.
std::vector<Chunk> chunks(std::string_view text) {
    std::vector<Chunk> result;
    Chunk current;
    std::vector<std::string> comments;
    long lineNumber = 0;
    std::size_t start = 0;
    // With <= a last line without a line break is read like the others, and so is an empty text,
    // which gives no chunks. After the last line start is size + 1, which ends the loop.
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        ++lineNumber;
        // Blankness is judged on the trimmed line, so a line of spaces, or the \r left from a
        // Windows line end, separates questions as well.
        const std::string_view content = trim(line);
        if (content.substr(0, 2) == "//") {
            comments.emplace_back(trim(content.substr(2)));
        } else if (content.empty()) {
            // Several blank lines in a row find the body empty and add no empty chunks.
            if (!current.body.empty()) {
                result.push_back(std::move(current));
                current = Chunk{};
            }
        } else {
            if (current.body.empty()) {
                current.line = lineNumber;
                current.comments = std::move(comments);
                // A moved-from vector is valid but its contents are unspecified, so it is emptied
                // explicitly before comments are gathered for the next chunk.
                comments.clear();
            } else {
                current.body += '\n';
            }
            current.body += line;
        }
        start = end + 1;
    }
    // A text that does not end in a blank line still has its last question waiting here.
    if (!current.body.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

// Starts with a space because it is appended to the name of a question kind, as in "an essay
// question (a test holds multiple-choice questions only)".
std::string onlyChoice() {
    return Say(" (тестът съдържа само въпроси с избираем отговор)", " (a test holds multiple-choice questions only)");
}

// Reads one bank: read() decodes and splits it, readQuestion parts title, text and answer block,
// and readAnswers tells the kinds of question apart. Texts pass through convert, which adds
// refusals and pictures to the question. What the test cannot hold is refused but still put in the
// bank, so its number and line can be reported.
class GiftReader {
public:
    explicit GiftReader(const PictureFiles& files) : files_(files) {}

    Bank read(std::string_view bytes) {
        bank_.format = "GIFT";
        const std::string text = decode(bytes, bank_);
        // The views taken below point into chunk.body, which lives as long as this loop over the
        // returned vector.
        for (Chunk& chunk : chunks(text)) {
            std::string_view body = trim(chunk.body);
            // Any number of $CATEGORY: lines, each a line of its own; the
            // last one holds for the questions after it.
            while (upper(body.substr(0, 10)) == "$CATEGORY:") {
                const auto end = std::min(body.find('\n'), body.size());
                // The category stays in the members, so it holds for later chunks until another
                // such line. The name starts at 10, the length of "$CATEGORY:"; the line break is
                // found at 10 or later, so end - 10 cannot wrap around.
                std::tie(category_, categoryParent_) = CategoryNames(trim(body.substr(10, end - 10)));
                body = trim(body.substr(end));
                chunk.line += 1;
            }
            // A chunk of category lines alone sets the category and uses up no question number.
            if (body.empty()) {
                continue;
            }
            readQuestion(chunk, body);
        }
        return std::move(bank_);
    }

private:
    void readQuestion(const Chunk& chunk, std::string_view body) {
        BankQuestion q;
        // Descriptions and refused questions are counted too, so the number is the place in the
        // bank among everything read.
        q.number = ++count_;
        q.line = chunk.line;
        q.category = category_;
        q.categoryParent = categoryParent_;
        q.comments = chunk.comments;
        std::size_t pos = 0;
        if (body.substr(0, 2) == "::") {
            // The search starts at 2, past the opening mark, which would otherwise be found as its
            // own close. An escaped \: inside the title does not end it.
            const auto close = findPlain(body, "::", 2);
            if (close == std::string_view::npos) {
                Refuse(q, Say("заглавието му, отворено с ::, не е затворено с ::",
                              "its title, opened by ::, is not closed by ::"));
                // Without a closing mark the title's end is unknown, so the rest of the chunk
                // stands in as the name and no answers are read.
                q.name = OneLine(unescape(body.substr(2)), 60);
                bank_.questions.push_back(std::move(q));
                return;
            }
            q.name = OneLine(unescape(body.substr(2, close - 2)), 200);
            pos = close + 2;
        }
        body = body.substr(pos);
        // Takes the marker off body itself, so the positions of the braces must be looked up after
        // this call. The format found becomes the default for answers and feedback that carry no
        // marker of their own.
        const TextFormat format = takeFormat(body, TextFormat::AutoHtml);
        const auto open = findPlain(body, "{");
        if (open == std::string_view::npos) {
            // A description: a text for the questions after it.
            q.text = convert(q, unescape(trim(body)), format, "the text");
            q.description = true;
            bank_.questions.push_back(std::move(q));
            return;
        }
        // Escaped braces are passed over, so \} may stand inside an answer.
        const auto close = findPlain(body, "}", open + 1);
        if (close == std::string_view::npos) {
            Refuse(q, Say("отговорите му, отворени с {, не са затворени с }",
                          "its answers, opened by {, are not closed by }"));
            q.text = convert(q, unescape(body.substr(0, open)), format, "the question text");
            bank_.questions.push_back(std::move(q));
            return;
        }
        // Only the outer parts are trimmed; open and close still index body, which must stay
        // unchanged until the answers are cut out below.
        const std::string_view before = trim(body.substr(0, open));
        const std::string_view after = trim(body.substr(close + 1));
        if (findPlain(after, "{") != std::string_view::npos) {
            // Reading goes on after the refusal, so the question still gets its text and the
            // answers of its first group.
            Refuse(q, Say("има повече от една група отговори в { }", "it has more than one set of answers in { }"));
        }
        std::string questionText = unescape(before);
        // The two sides are joined around the gap: "The capital is {=Sofia ~Varna} today." becomes
        // "The capital is _____ today." With nothing after the brace no gap is put in.
        if (!after.empty()) {
            questionText += questionText.empty() ? "" : " ";
            questionText += kGap;
            questionText += ' ';
            questionText += unescape(after);
        }
        q.text = convert(q, questionText, format, "the question text");
        readAnswers(q, body.substr(open + 1, close - open - 1), format);
        bank_.questions.push_back(std::move(q));
    }

    // A format marker at the start of a text, [html], [moodle], [plain] or
    // [markdown], sets its format and is taken off; without one the text has
    // `otherwise`.
    static TextFormat takeFormat(std::string_view& text, TextFormat otherwise) {
        // The text is changed through the reference, trimmed even when it has no marker. The
        // marker has to be in lower case at the very start; other words in brackets stay part of
        // the text.
        text = trim(text);
        for (const auto& [mark, kind] : {std::pair<std::string_view, TextFormat>{"[html]", TextFormat::Html},
                                         {"[moodle]", TextFormat::AutoHtml},
                                         {"[plain]", TextFormat::Plain},
                                         {"[markdown]", TextFormat::Plain}}) {
            if (text.substr(0, mark.size()) == mark) {
                text = trim(text.substr(mark.size()));
                return kind;
            }
        }
        return otherwise;
    }

    // Fills in answers and feedback, or refuses the question by kind. The order of the tests
    // matters: general feedback is cut off first, then empty, numerical and true/false blocks are
    // recognised by how they start, and what is left is split at its marks.
    void readAnswers(BankQuestion& q, std::string_view block, TextFormat format) {
        // Must come before the searches for a single #, which would take the first # of #### as
        // the start of an answer's feedback, or of a numerical question.
        const auto generalMark = findPlain(block, "####");
        if (generalMark != std::string_view::npos) {
            std::string_view general = block.substr(generalMark + 4);
            const TextFormat generalFormat = takeFormat(general, format);
            q.generalFeedback = convert(q, unescape(general), generalFormat, "the general feedback");
            block = block.substr(0, generalMark);
        }
        block = trim(block);
        // General feedback is gone by now, so a block that holds nothing else is an essay too.
        if (block.empty()) {
            Refuse(q, Say("въпрос със свободен текст (есе)", "an essay question") + onlyChoice());
            return;
        }
        if (block.front() == '#') {
            Refuse(q, Say("числов въпрос", "a numerical question") + onlyChoice());
            return;
        }
        // What stands before the first #, or the whole block without one: "true#No#Yes" gives
        // TRUE. A block such as "=T" keeps its mark here and is read as an ordinary answer.
        const std::string word = upper(trim(block.substr(0, findPlain(block, "#"))));
        if (word == "T" || word == "F" || word == "TRUE" || word == "FALSE") {
            readTrueFalse(q, block, word.front() == 'T', format);
            return;
        }
        // Each answer starts at an unescaped = or ~; "~=" (and "~ =") is one
        // right answer, as Moodle reads it.
        struct Start {
            std::size_t at = 0;    // the answer's first character, after its mark
            std::size_t from = 0;  // its mark
            char mark = '~';
        };
        // All starts are gathered first, because an answer ends where the next one's mark stands.
        std::vector<Start> starts;
        for (std::size_t i = 0; i < block.size(); ++i) {
            if ((block[i] == '=' || block[i] == '~') && !escaped(block, i)) {
                // "->" of a matching pair is not the start of an answer.
                if (block[i] == '=' && i + 1 < block.size() && block[i + 1] == '>') continue;
                // Blanks are skipped after ~ alone. For "~ =Sofia" j stops at the =, and the
                // answer is stored as marked =, with its text starting after that sign.
                std::size_t j = i + 1;
                while (block[i] == '~' && j < block.size() && isBlank(block[j])) ++j;
                if (block[i] == '~' && j < block.size() && block[j] == '=') {
                    starts.push_back(Start{j + 1, i, '='});
                    q.notes.push_back(Say("отговор ", "answer ") + std::to_string(starts.size()) +
                                      Say(" е написан ~=, което Moodle чете като верен отговор (=); тестът също",
                                          " is written ~=, which Moodle reads as a right answer (=); so does the "
                                          "test"));
                    // Moves on to the =, which the loop would otherwise count as the start of a
                    // second answer.
                    i = j;
                    continue;
                }
                starts.push_back(Start{i + 1, i, block[i]});
            }
        }
        // Text before the first mark belongs to no answer, so it is refused and not dropped
        // silently. The emptiness test comes first because front() needs an element.
        if (starts.empty() || !trim(block.substr(0, starts.front().from)).empty()) {
            Refuse(q, Say("отговорите му не започват с = или ~", "its answers do not start with = or ~"));
            return;
        }
        int right = 0;
        int wrong = 0;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const char mark = starts[k].mark;
            // Ends at the next answer's mark, not at its first character, so that mark does not
            // stay at the end of this text.
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1].from : block.size();
            std::string_view answer = trim(block.substr(starts[k].at, end - starts[k].at));
            const std::string which = "answer " + std::to_string(k + 1);
            // The mark gives the weight unless one is written: = is 100, ~ is 0, and ~%50% is 50.
            double fraction = mark == '=' ? 100 : 0;
            if (!answer.empty() && answer.front() == '%') {
                // A missing second % leaves number empty, which is refused below, so percent is a
                // real position by the time it is used to cut the answer.
                const auto percent = answer.find('%', 1);
                const std::string number(percent == std::string_view::npos ? std::string_view()
                                                                           : answer.substr(1, percent - 1));
                // Read as Moodle writes it whatever the locale ("33.3", never "33,3").
                double value = 0;
                // from_chars does not accept a leading plus, so it is stepped over: "+50" reads as
                // 50.
                const char* numberStart = number.c_str() + (number.starts_with('+') ? 1 : 0);
                const auto read = std::from_chars(numberStart, number.c_str() + number.size(), value);
                // The whole of number has to be used up. "33,3" reads as 33 and stops at the
                // comma, so the pointer is short of the end and the weight is refused.
                if (number.empty() || read.ec != std::errc() || read.ptr != number.c_str() + number.size() ||
                    value < -100 || value > 100) {
                    Refuse(q,
                           placeInWords(which) + Say(" има тегло \"%", " has the weight \"%") + number +
                               Say("%\", а не процент от -100 до 100", "%\", not a percentage from -100 to 100"));
                    return;
                }
                fraction = value;
                answer = trim(answer.substr(percent + 1));
            }
            // A pair such as "=Sofia -> Bulgaria" begins like a right answer; the arrow is what
            // tells it apart.
            if (findPlain(answer, "->") != std::string_view::npos) {
                Refuse(q, Say("въпрос за съответствие", "a matching question") + onlyChoice());
                return;
            }
            std::string feedback;
            // Feedback is cut off before the answer is unescaped, so \# stays in the answer: "~C\#
            // #No" gives the text "C#" and the feedback "No".
            const auto feedbackMark = findPlain(answer, "#");
            if (feedbackMark != std::string_view::npos) {
                std::string_view written = answer.substr(feedbackMark + 1);
                const TextFormat feedbackFormat = takeFormat(written, format);
                feedback = convert(q, unescape(written), feedbackFormat, "the feedback of " + which);
                answer = trim(answer.substr(0, feedbackMark));
            }
            // Looked for after weight and feedback are gone, since the marker stands right before
            // the answer's own words, as in "~%50%[html]half".
            const TextFormat answerFormat = takeFormat(answer, format);
            const std::string text = convert(q, unescape(answer), answerFormat, which);
            if (!pictures_.empty()) {
                Refuse(q, placeInWords(which) + Say(" съдържа картина; отговорите в теста са само текст",
                                                    " holds a picture; a test's answers are text only"));
                pictures_.clear();
            }
            (mark == '=' ? right : wrong) += 1;
            q.answers.push_back(BankAnswer{text, fraction, feedback});
        }
        // Counted by mark, not by weight: answers that all carry = are the form GIFT uses for an
        // answer typed in by the student. A block of weighted ~ answers is not caught here.
        if (wrong == 0) {
            Refuse(q, Say("въпрос с кратък отговор", "a short-answer question") + onlyChoice());
        }
        // As Moodle reads GIFT: with an answer marked = the student picks
        // one answer (a ~%50% beside it is partly right, and several = are
        // each right alone); with weights alone she ticks several, each
        // giving its share.
        q.oneRight = right >= 1;
    }

    // {T}, {FALSE#when wrong#when right}: the answers "Вярно" and "Невярно".
    void readTrueFalse(BankQuestion& q, std::string_view block, bool isTrue, TextFormat format) {
        std::vector<std::string> feedback;
        // Each piece runs from one # to the next or to the end. In "TRUE#no#yes" the marks are at
        // 4 and 7, which gives "no" and "yes".
        for (auto mark = findPlain(block, "#"); mark != std::string_view::npos;) {
            const auto next = findPlain(block, "#", mark + 1);
            std::string_view written =
                block.substr(mark + 1, (next == std::string_view::npos ? block.size() : next) - mark - 1);
            const TextFormat feedbackFormat = takeFormat(written, format);
            feedback.push_back(convert(q, unescape(written), feedbackFormat, "the feedback"));
            mark = next;
        }
        // Makes both indexes below valid when fewer than two feedbacks are written, the absent
        // ones being empty; a third or later one is dropped.
        feedback.resize(2);
        // The first feedback is for a wrong answer, the second for the right one.
        q.answers.push_back(BankAnswer{"Вярно", isTrue ? 100.0 : 0.0, isTrue ? feedback[1] : feedback[0]});
        // For "TRUE#no#yes" the first answer gets 100 and "yes", this one 0 and "no"; for FALSE
        // the weights and feedbacks change places.
        q.answers.push_back(BankAnswer{"Невярно", isTrue ? 0.0 : 100.0, isTrue ? feedback[0] : feedback[1]});
        // Has to be set here, because readAnswers returns straight after this call and does not
        // reach its own rule.
        q.oneRight = true;
        q.shuffle = false;  // Moodle shows "true" first, always
        q.notes.push_back(Say("въпрос вярно/невярно, пренесен като въпрос с отговорите \"Вярно\" и \"Невярно\"",
                              "a true/false question, carried as a question with the answers \"Вярно\" and "
                              "\"Невярно\""));
    }

    // A text by its format, with what cannot be carried turned into the
    // question's refusal; pictures it names are looked up next to the bank.
    std::string convert(BankQuestion& q, const std::string& raw, TextFormat format,
                        const std::string& where) {
        // Expects raw already unescaped. The converted text is returned even when the question is
        // refused.
        BankText text = ConvertText(raw, format);
        if (!text.refusal.empty()) {
            Refuse(q, placeInWords(where) + Say(" съдържа ", " holds ") + text.refusal +
                          Say(", която обикновен текст не може да покаже", ", which plain text cannot show"));
        }
        if (!text.images.empty()) {
            pictures_ = text.images;
            if (where == "the question text" || where == "the general feedback") {
                // The alternative text may be missing, so its list is checked before front() is
                // called.
                attachPicture(q, text.images.front(), text.imageAlts.empty() ? std::string() : text.imageAlts.front(),
                              where == "the question text");
                pictures_.clear();
            }
        }
        return text.text;
    }

    void attachPicture(BankQuestion& q, const std::string& name, const std::string& alt, bool withQuestion) {
        // The reason given when files_ is not asked at all: no lookup was supplied, or the name is
        // empty or holds a slash, and so is not a plain file name. The lookup gets `why` as well
        // and can put its own reason there.
        std::string why = Say("не е намерена до банката", "is not found next to the bank");
        std::optional<std::string> bytes;
        if (files_ && name.find_first_of("/\\") == std::string::npos && !name.empty()) {
            bytes = files_(name, why);
        }
        if (!bytes) {
            // The question cannot be asked without its picture, so it is refused. A picture of the
            // general feedback is left out with a note, and the question stays usable.
            if (withQuestion) {
                Refuse(q, Say("картината му \"", "its picture \"") + name + "\" " + why);
            } else {
                q.notes.push_back(Say("картината на общата обратна връзка \"", "the general feedback's picture \"") + name +
                                  Say("\" не е пренесена: ", "\" is not carried: it ") +
                                  why);
            }
            return;
        }
        (withQuestion ? q.picture : q.largePicture) = BankPicture{name, std::move(*bytes), alt};
    }

    // Held by reference, so the caller's object must outlive the reader.
    const PictureFiles& files_;
    // Filled by read() and moved out at its end, so a reader serves for one bank.
    Bank bank_;
    std::string category_;
    std::string categoryParent_;
    std::vector<std::string> pictures_;
    int count_ = 0;
};

}  // namespace

// Makes a new reader for each call, so category, numbering and pictures do not carry over from one
// bank to the next.
Bank ReadGift(std::string_view bytes, const PictureFiles& files) { return GiftReader(files).read(bytes); }

}  // namespace kv::authorimport
