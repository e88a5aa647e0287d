#pragma once
// Question banks keep their texts as HTML; the test shows plain text. The
// conversion keeps what a reader sees: paragraphs and line breaks become
// lines, list items get a dash or their number, entities become their
// characters, and indices become Unicode superscripts and subscripts where
// there are such. What plain text cannot show (tables, formulas) is
// reported, so that the question is left out with its reason.

#include <string>
#include <string_view>
#include <vector>

namespace kv::authorimport {

struct HtmlText {
    std::string text;                 // UTF-8, lines separated by '\n', no empty first or last line
    std::vector<std::string> images;  // the src of every <img>, in order
    std::vector<std::string> imageAlts;  // the alt of every <img>, in the same order; empty when it has none
    std::vector<std::string> links;   // the href of every <a>, in order (its words stay in the text)
    std::vector<std::string> media;   // the src of every sound, video or embedded object
    bool table = false;               // a <table>
    bool formula = false;             // MathML or TeX ($$...$$, \(...\), \[...\])
    bool tooDeep = false;             // elements nested deeper than the converter reads (200)
};

HtmlText HtmlToText(std::string_view html);

// Plain text as a bank holds it: blanks at the ends of lines and empty
// lines at the start and end removed, runs of empty lines cut to one.
std::string TidyPlainText(std::string_view text);

// TeX between $$...$$, \(...\) or \[...\] somewhere in the text.
bool HasTexFormula(std::string_view text);

}  // namespace kv::authorimport
