#pragma once
// What both bank readers do with a text: turn it into plain text by its
// format, find the reasons it cannot be carried, and name its pictures.

#include <string>
#include <string_view>
#include <vector>

#include "bank.h"
#include "html_text.h"

namespace kv::authorimport {

enum class TextFormat { Html, AutoHtml, Plain };

struct BankText {
    std::string text;
    std::vector<std::string> images;  // picture names (the last part of each src, decoded)
    std::vector<std::string> imageAlts;  // each picture's words (its alt), one line; empty for none
    std::string refusal;              // "a table", "a formula", or empty
    std::vector<std::string> links;   // where its links lead (their words stay in the text)
    std::vector<std::string> media;   // its sounds, videos and embedded objects
};

// Html: HTML. AutoHtml: line breaks are breaks, and HTML when it looks like
// HTML. Plain: as written, blanks at line ends removed.
BankText ConvertText(std::string_view raw, TextFormat format);

// A picture's file name from an <img> src: "@@PLUGINFILE@@/a%20b.png" -> "a b.png".
std::string PictureName(std::string_view src);

// One line of at most `limit` characters for listings and comments.
std::string OneLine(std::string_view text, std::size_t limit);

// "1", "2.5", "0.3333333": a credit or grade as a plain decimal number.
std::string DecimalText(double value);

// A category path, "$course$/top/Математика/Алгебра 7": its own name and the
// category it lies in ("Математика"), Moodle's own parts ($course$, top,
// "Default for ...") left out.
std::pair<std::string, std::string> CategoryNames(std::string_view path);

// Sets the refusal unless the question already has one.
void Refuse(BankQuestion& question, std::string reason);

bool IsUtf8(std::string_view bytes);

}  // namespace kv::authorimport
