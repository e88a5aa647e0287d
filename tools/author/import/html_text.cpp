/*
 * Turns an HTML fragment into plain text and collects on the way what plain text cannot hold.
 * HtmlToText escapes broken character references, has libxml2 parse the result into a tree and
 * sends a Walker through it depth first. The Walker feeds words, blanks and breaks to its
 * TextBuilder and writes pictures, links, media and flags straight into the HtmlText it was given.
 * The TextBuilder holds blanks and breaks back until more text arrives, and TidyPlainText trims
 * the outcome. The TeX check runs last because it reads the finished text.
 */
#include "html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace kv::authorimport {

namespace {

// Nesting below this depth is read as plain text of the element; the parser
// already caps its own depth, this keeps the walk's stack small either way.
constexpr int kMaxDepth = 200;

bool isName(const xmlNode* node, const char* name) {
    return node->name != nullptr && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool isOneOf(const xmlNode* node, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (isName(node, name)) {
            return true;
        }
    }
    return false;
}

// xmlGetProp hands over a copy that the caller has to release with xmlFree, hence the detour over
// a std::string. A missing attribute and an empty one both come out as an empty string, so callers
// cannot tell them apart.
std::string attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return {};
    }
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

std::string content(const xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    if (value == nullptr) {
        return {};
    }
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

// UTF-8 code points of a short text, or nothing when it is not UTF-8.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes follow: 0xC2 gives 1, 0xE2 gives 2, 0xF0 gives 3. A
        // continuation byte in this place gives -1 and ends the decoding with an empty result.
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            return {};
        }
        // The mask leaves the payload bits of the lead byte. For "²", bytes C2 B2: 0xC2 & 0x1F =
        // 2, then (2 << 6) | 0x32 = 0xB2.
        char32_t value = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            value = (value << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        out.push_back(value);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// x<sup>2</sup> reads "x²"; what has no superscript form reads "x^(n+1)".
std::string index(std::string_view text, bool super) {
    // Superscript 1, 2 and 3 lie in Latin-1, apart from the other digits, so superscripts need a
    // table where subscripts are a plain offset from U+2080.
    constexpr std::array<char32_t, 10> kSuperDigits = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                                       0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    std::string out;
    bool mapped = true;
    for (const char32_t c : codePoints(text)) {
        char32_t m = 0;
        if (c >= U'0' && c <= U'9') {
            m = super ? kSuperDigits[c - U'0'] : 0x2080 + (c - U'0');
        } else if (c == U'+') {
            m = super ? 0x207A : 0x208A;
        } else if (c == U'-' || c == 0x2212) {
            m = super ? 0x207B : 0x208B;
        } else if (c == U'=') {
            m = super ? 0x207C : 0x208C;
        } else if (c == U'(') {
            m = super ? 0x207D : 0x208D;
        } else if (c == U')') {
            m = super ? 0x207E : 0x208E;
        } else if (super && c == U'n') {
            m = 0x207F;
        } else if (super && c == U'i') {
            m = 0x2071;
        }
        // One character without an index form turns down the whole text, so "2k" reads "^(2k)" and
        // not half raised. The letters n and i map only as superscripts.
        if (m == 0) {
            mapped = false;
            break;
        }
        appendUtf8(out, m);
    }
    if (mapped && !out.empty()) {
        return out;
    }
    std::string marked(1, super ? '^' : '_');
    // The size counts bytes: one ASCII character goes without brackets, while a single Greek
    // letter takes two bytes and gets them.
    if (text.size() == 1) {
        marked += text;
    } else {
        marked += '(';
        marked += text;
        marked += ')';
    }
    return marked;
}

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Builds the plain text: words with single blanks between them, breaks
// between lines. A break is only written once a word follows it.
class TextBuilder {
public:
    void word(std::string_view s, bool preformatted) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            // A no-break space is the byte pair C2 A0 in UTF-8. The bound is tested before the
            // second byte is read, and i is moved past that byte below.
            const bool nbsp = c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0;
            if (preformatted && c == '\n') {
                lineBreak();
            } else if ((preformatted && c == ' ') || nbsp) {
                // A no-break space is a blank the author typed on purpose
                // (code indented with &nbsp;): it is kept, not collapsed.
                flushPending();
                out_ += ' ';
                i += nbsp ? 1 : 0;
            } else if (isBlank(c)) {
                // Only remembered here, so a run of blanks gives one blank, and blanks before a
                // break or at the end of the text give none.
                space_ = true;
            } else {
                flushPending();
                out_ += static_cast<char>(c);
            }
        }
    }

    void raw(std::string_view s) {
        flushPending();
        out_ += s;
    }

    void space() { space_ = true; }

    // A <br>: a line ends, and two in a row leave an empty line.
    void lineBreak() {
        // Two newlines make one empty line, and further breaks in a row add nothing. The pending
        // blank is dropped so that the new line does not begin with it.
        if (breaks_ < 2) {
            ++breaks_;
        }
        space_ = false;
    }

    // A block ends or starts: the text goes on on a new line.
    void blockBreak() {
        // Raises the count to one and leaves a higher one alone: </p> followed by <p> asks twice
        // and still gets one new line, while the empty line from two <br> survives.
        if (breaks_ == 0) {
            breaks_ = 1;
        }
        space_ = false;
    }

    void prefix(std::string_view s) {
        blockBreak();
        raw(s);
        space_ = false;
    }

    std::string finish() { return TidyPlainText(out_); }

private:
    // Has to run before a character is added to out_. Breaks win over a pending blank. While
    // nothing is written yet both are dropped, so the text does not start with an empty line;
    // after a blank already written, a pending one is dropped rather than doubled.
    void flushPending() {
        if (out_.empty() || (out_.back() == ' ' && breaks_ == 0)) {
            breaks_ = 0;
            space_ = false;
            return;
        }
        if (breaks_ > 0) {
            out_.append(static_cast<std::size_t>(breaks_), '\n');
        } else if (space_) {
            out_ += ' ';
        }
        breaks_ = 0;
        space_ = false;
    }

    std::string out_;
    int breaks_ = 0;
    bool space_ = false;
};

struct ListLevel {
    bool ordered = false;
    int next = 1;
};

class Walker {
public:
    explicit Walker(HtmlText& result) : result_(result) {}

    // Siblings are taken in a loop and children through visit(), so the stack grows with the
    // nesting and not with the length of the document. A null node, as an element without children
    // has, does nothing.
    void walk(const xmlNode* node, int depth, bool preformatted) {
        for (const xmlNode* child = node; child != nullptr; child = child->next) {
            visit(child, depth, preformatted);
        }
    }

    std::string finish() { return text_.finish(); }

private:
    void visit(const xmlNode* node, int depth, bool preformatted) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr) {
                text_.word(reinterpret_cast<const char*>(node->content), preformatted);
            }
            return;
        }
        if (node->type != XML_ELEMENT_NODE) {
            return;
        }
        // Tested before the depth limit, so that a script at that depth is dropped too instead of
        // being read as text.
        if (isOneOf(node, {"script", "style", "head", "title", "template", "noscript"})) {
            return;
        }
        if (depth > kMaxDepth) {
            // The parser stops a little deeper, and what lies below is lost.
            result_.tooDeep = true;
            text_.word(content(node), false);
            return;
        }
        if (isName(node, "img")) {
            // Both lists grow together, with an empty string for a missing attribute, so that one
            // index means the same picture in both.
            result_.images.push_back(attribute(node, "src"));
            result_.imageAlts.push_back(attribute(node, "alt"));
            return;
        }
        // There is no return here: nested <source> elements and fallback words inside are still
        // walked below.
        if (isOneOf(node, {"audio", "video", "source", "embed", "object", "iframe"})) {
            const std::string src = attribute(node, isName(node, "object") ? "data" : "src");
            if (!src.empty()) {
                result_.media.push_back(src);
            }
        }
        if (isName(node, "a")) {
            const std::string href = attribute(node, "href");
            if (!href.empty()) {
                result_.links.push_back(href);
            }
        }
        if (isName(node, "br")) {
            text_.lineBreak();
            return;
        }
        if (isName(node, "math")) {
            result_.formula = true;
            text_.word(content(node), false);
            return;
        }
        if (isOneOf(node, {"table", "tr", "td", "th"})) {
            result_.table = true;
        }
        if (isOneOf(node, {"sup", "sub"})) {
            // A builder of its own collapses the blanks in the index and drops those at its ends.
            // Markup inside is flattened, so <sup><b>2</b></sup> also reads as 2.
            const std::string all = content(node);
            TextBuilder plain;
            plain.word(all, false);
            const std::string inner = plain.finish();
            // "25y<sup>2 </sup>- 50yx": the blank inside the index still
            // parts the words around it.
            if (!all.empty() && isBlank(static_cast<unsigned char>(all.front()))) {
                text_.space();
            }
            if (!inner.empty()) {
                text_.raw(index(inner, isName(node, "sup")));
            }
            if (!all.empty() && isBlank(static_cast<unsigned char>(all.back()))) {
                text_.space();
            }
            return;
        }
        const bool block = isOneOf(
            node, {"p",          "div",        "h1",      "h2",      "h3",      "h4",     "h5",     "h6",
                   "blockquote", "pre",        "ul",      "ol",      "li",      "dl",     "dt",     "dd",
                   "table",      "tr",         "caption", "section", "article", "header", "footer", "address",
                   "figure",     "figcaption", "hr",      "center",  "body",    "html"});
        const bool list = isOneOf(node, {"ul", "ol"});
        if (block) {
            text_.blockBreak();
        }
        if (list) {
            lists_.push_back(ListLevel{isName(node, "ol"), 1});
        }
        if (isName(node, "li")) {
            // Two blanks for each list around the innermost one: with two lists open, 2 * (2 - 1)
            // = 2. The empty case is tested first because 0 - 1 would wrap round; an <li> outside
            // a list gets a plain "- ".
            std::string mark(lists_.empty() ? 0 : 2 * (lists_.size() - 1), ' ');
            if (!lists_.empty() && lists_.back().ordered) {
                mark += std::to_string(lists_.back().next++) + ". ";
            } else {
                mark += "- ";
            }
            text_.prefix(mark);
        }
        if (isOneOf(node, {"td", "th"})) {
            // Cells are no blocks, so without these blanks <td>a</td><td>b</td> would read "ab".
            text_.space();
        }
        walk(node->children, depth + 1, preformatted || isName(node, "pre"));
        if (list) {
            lists_.pop_back();
        }
        if (block) {
            text_.blockBreak();
        }
        if (isOneOf(node, {"td", "th"})) {
            text_.space();
        }
    }

    HtmlText& result_;
    TextBuilder text_;
    std::vector<ListLevel> lists_;
};

// A character reference that is no character (&#99999999;, &#xZZ;, &#0;)
// would vanish in the parser without a trace: its '&' is written &amp; so
// that the reference stays in the text as it was written.
std::string keepBrokenReferences(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '&' || i + 1 >= html.size() || html[i + 1] != '#') {
            out += html[i];
            continue;
        }
        const bool hex = i + 2 < html.size() && (html[i + 2] == 'x' || html[i + 2] == 'X');
        std::size_t j = i + (hex ? 3 : 2);
        std::uint64_t value = 0;
        std::size_t digits = 0;
        // Only j runs ahead over the digits. i stays at the '&', and the rest of the reference is
        // copied by the following rounds.
        for (; j < html.size(); ++j, ++digits) {
            const char c = html[j];
            const int d = c >= '0' && c <= '9'            ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
            if (d < 0) break;
            // The value sticks at 0x110000, one past the last code point, so a long run of digits
            // cannot overflow and 99999999 is still turned down.
            value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d), 0x110000);
        }
        const bool character = digits > 0 && value != 0 && value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
        out += character ? "&" : "&amp;";
    }
    return out;
}

}  // namespace

std::string TidyPlainText(std::string_view text) {
    std::string out;
    int emptyLines = 0;
    std::size_t start = 0;
    // With "<=" an empty text also gets its one round. Empty lines are counted and written only
    // once a filled line follows: "\n a \n\n\nb" gives " a\n\nb", with the blank at the start of
    // the line kept.
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && isBlank(static_cast<unsigned char>(line.back()))) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            ++emptyLines;
        } else {
            if (!out.empty()) {
                out += emptyLines > 0 ? "\n\n" : "\n";
            }
            out += line;
            emptyLines = 0;
        }
        start = end + 1;
    }
    return out;
}

bool HasTexFormula(std::string_view text) {
    // Trying the first opening mark is enough, since a closing mark after a later one also lies
    // after the first. The search goes on behind the opening mark, so a lone "$$" does not close
    // itself.
    const auto pair = [text](std::string_view open, std::string_view close) {
        const auto a = text.find(open);
        return a != std::string_view::npos && text.find(close, a + open.size()) != std::string_view::npos;
    };
    return pair("$$", "$$") || pair("\\(", "\\)") || pair("\\[", "\\]");
}

HtmlText HtmlToText(std::string_view html) {
    HtmlText result;
    if (html.empty()) {
        return result;
    }
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    const std::string kept = keepBrokenReferences(html);
    // The parser takes its size as an int, so a longer input is read only up to INT_MAX bytes.
    const int size =
        kept.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(kept.size());
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(kept.data(), size, nullptr, "UTF-8",
                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
        &xmlFreeDoc);
    if (doc == nullptr) {
        // Without a tree the input itself, tags included, is tidied and returned as the text.
        result.text = TidyPlainText(html);
        result.formula = HasTexFormula(result.text);
        return result;
    }
    Walker walker(result);
    walker.walk(doc->children, 0, false);
    result.text = walker.finish();
    result.formula = result.formula || HasTexFormula(result.text);
    return result;
}

}  // namespace kv::authorimport
