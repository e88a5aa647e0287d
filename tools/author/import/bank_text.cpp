/*
 * Turns the raw texts, picture sources, numbers and category paths of a question bank into plain
 * strings. ConvertText either tidies plain text or sends HTML through HtmlToText, then cleans the
 * picture names and their words with PictureName and OneLine. What cannot be carried is told
 * beside the text as a refusal, and Refuse puts a reason on a question. The functions keep no
 * state between calls and work on UTF-8 bytes, which IsUtf8 can confirm for an input.
 */
#include "bank_text.h"

#include "common/language.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kv::authorimport {

namespace {

// A "<" counts only when a letter, "/" or "!" follows, so "2 < 3" stays plain text while "x<y" is
// taken for HTML. For entities, an "&" and a ";" anywhere in the text are enough.
bool looksLikeHtml(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const char c = s[i + 1];
        if (s[i] == '<' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!')) {
            return true;
        }
    }
    return s.find('&') != std::string_view::npos && s.find(';') != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

BankText ConvertText(std::string_view raw, TextFormat format) {
    BankText result;
    if (format == TextFormat::Plain || (format == TextFormat::AutoHtml && !looksLikeHtml(raw))) {
        // The formula is looked for in the tidied text, the same one that is returned. On this
        // path pictures, links and media stay empty.
        result.text = TidyPlainText(raw);
        if (HasTexFormula(result.text)) {
            result.refusal = kv::tools::Say("формула", "a formula");
        }
        return result;
    }
    std::string html(raw);
    if (format == TextFormat::AutoHtml) {
        html.clear();
        for (const char c : raw) {
            // HTML would read a line break as a mere blank, so it becomes a tag before the
            // conversion. Text declared as HTML skips this step and keeps HTML's own rule.
            html += c == '\n' ? std::string("<br>") : std::string(1, c);
        }
    }
    HtmlText converted = HtmlToText(html);
    result.text = std::move(converted.text);
    for (const std::string& src : converted.images) {
        result.images.push_back(PictureName(src));
    }
    for (const std::string& alt : converted.imageAlts) {
        // The limit npos means that the words are not shortened.
        result.imageAlts.push_back(OneLine(alt, std::string::npos));
    }
    result.links = std::move(converted.links);
    result.media = std::move(converted.media);
    // One reason is given, the first that applies in this order; the converted text is returned
    // with it all the same.
    if (converted.table) {
        result.refusal = kv::tools::Say("таблица", "a table");
    } else if (converted.formula) {
        result.refusal = kv::tools::Say("формула", "a formula");
    } else if (converted.tooDeep) {
        result.refusal = kv::tools::Say("HTML, вложен по-дълбоко от 200 нива", "HTML nested deeper than 200 levels");
    }
    return result;
}

std::string PictureName(std::string_view src) {
    // Cut before the last slash is looked for, so a slash inside a query does not count, and
    // before the decoding, so "%3F" remains a question mark in the name. Without a query, npos
    // keeps the whole source.
    const auto query = src.find_first_of("?#");
    src = src.substr(0, query);
    const auto slash = src.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        src.remove_prefix(slash + 1);
    }
    std::string name;
    for (std::size_t i = 0; i < src.size(); ++i) {
        // "%20" gives 2 * 16 + 0 = 32, a blank, and the two digits are skipped. A "%" without two
        // hex digits after it, as in "100%.png", stays as written.
        if (src[i] == '%' && i + 2 < src.size() && hexValue(src[i + 1]) >= 0 && hexValue(src[i + 2]) >= 0) {
            name += static_cast<char>(hexValue(src[i + 1]) * 16 + hexValue(src[i + 2]));
            i += 2;
        } else {
            name += src[i];
        }
    }
    return name;
}

std::string OneLine(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t characters = 0;
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A run of blanks and control characters is only remembered here and written as one blank
        // when a further character follows, so none is left at the start or the end.
        if (c < 0x20 || c == 0x7F || c == ' ') {
            space = !out.empty();
            continue;
        }
        // UTF-8 continuation bytes (10xxxxxx) are copied without counting, so a Cyrillic letter of
        // two bytes counts once.
        if ((c & 0xC0u) != 0x80u) {
            if (characters == limit) {
                out += "...";
                return out;
            }
            if (space) {
                out += ' ';
                ++characters;
                space = false;
            }
            ++characters;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string DecimalText(double value) {
    // to_chars would write infinity and NaN as words, not as a number.
    if (!std::isfinite(value)) {
        return "0";
    }
    // Whatever the locale: a Bulgarian one would write "2,5", which no
    // weight or listing may hold.
    char buffer[400];
    // Seven decimals turn a third into "0.3333333". The largest double has 309 digits before the
    // point, so the buffer holds any finite value.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 7);
    std::string s(buffer, written.ec == std::errc() ? written.ptr : buffer);
    // Zeros go only while a point is left: "2.5000000" becomes "2.5", and "100.0000000" loses its
    // point and stops at "100".
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool dot = s.back() == '.';
        s.pop_back();
        if (dot) {
            break;
        }
    }
    // A tiny negative value such as -0.00000001 rounds to "-0.0000000" and arrives here as "-0".
    return s == "-0" ? "0" : s;
}

std::pair<std::string, std::string> CategoryNames(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The comparison includes the end of the path, so the part after a final slash is visited too;
    // `start` then moves past the end and the loop stops.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        std::string_view part = path.substr(start, end - start);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r')) part.remove_suffix(1);
        // Dropped before the last two parts are picked, so "top/Алгебра 7" has no parent rather
        // than "top". The test for an empty part must come first, as front() needs a character.
        const bool moodles = part.empty() || part.front() == '$' || part == "top" ||
                             part.starts_with("Default for ") || part.starts_with("По подразбиране за ");
        if (!moodles) parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty()) return {};
    return {parts.back(), parts.size() > 1 ? parts[parts.size() - 2] : std::string()};
}

void Refuse(BankQuestion& question, std::string reason) {
    if (question.refusal.empty()) {
        question.refusal = std::move(reason);
    }
}

bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // `i + extra` is the character's last byte; a sequence cut off by the end of the text is
        // refused before it is read.
        if (i + extra >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            value = (value << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && value < 0x80) || (extra == 2 && value < 0x800) ||
            (extra == 3 && value < 0x10000) || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            // C0 80, for example, gives 0, which is below the 0x80 where two bytes begin.
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace kv::authorimport
