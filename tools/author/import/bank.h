#pragma once
// A teacher's question bank as the import reads it, before it becomes a
// test: every question of the bank in its order, the ones that cannot be
// carried included with the reason, so that nothing is dropped unseen.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::authorimport {

struct BankPicture {
    std::string name;   // as the bank names it
    std::string bytes;  // the picture file's bytes
    std::string alt;    // what it shows, in the bank's words (an <img>'s alt); empty for none
};

struct BankAnswer {
    std::string text;      // plain text
    double fraction = 0;   // the bank's credit in percent: 100 right, 0 wrong, between partly right
    std::string feedback;  // plain text
};

struct BankQuestion {
    int number = 0;  // 1-based among the bank's questions (categories not counted)
    long line = 0;
    std::string name;
    std::string refusal;  // why the question cannot be carried; empty when it can
    std::string text;     // plain text
    std::vector<BankAnswer> answers;
    bool oneRight = true;  // the bank gives full marks to one answer (Moodle's <single>)
    bool allOrNothing = false;  // the bank scores only the exact set of right answers (multichoiceset)
    bool shuffle = true;   // the bank lets the answers be shuffled (Moodle's <shuffleanswers>, on by default)
    bool description = false;  // a text without answers (Moodle's description): it goes before questions
    double penalty = 0;        // Moodle's penalty for each try, 0..1 (a quiz with several tries only)
    std::string generalFeedback;
    std::vector<std::string> hints;
    std::string weight = "1";
    std::optional<BankPicture> picture;       // shown with the question
    std::optional<BankPicture> largePicture;  // shown with the explanation
    std::vector<std::string> notes;           // carried, with a change the author should know of
    std::vector<std::string> comments;        // the bank's comments above the question
    std::string category;        // the category's own name: "Алгебра 7"
    std::string categoryParent;  // the category it lies in, when it is more than Moodle's "top": "Математика"
};

struct BankProblem {
    long line = 0;
    std::string text;
};

struct Bank {
    std::string format;  // "Moodle XML" or "GIFT"
    std::vector<BankQuestion> questions;
    std::vector<BankProblem> errors;  // the bank cannot be read (whole or in part): nothing is written
    std::vector<BankProblem> notes;   // read, with something the author should know of
};

// Moodle XML (<quiz> with <question> elements).
Bank ReadMoodleXml(std::string_view bytes);

// A picture a GIFT question names by file (<img src="circuit.png">): its
// bytes, or nothing with the reason.
using PictureFiles = std::function<std::optional<std::string>(const std::string& name, std::string& why)>;

// GIFT. `files` finds pictures named in the texts; without it they are
// reported as not found.
Bank ReadGift(std::string_view bytes, const PictureFiles& files = {});

}  // namespace kv::authorimport
