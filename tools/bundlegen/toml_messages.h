#pragma once
// The TOML parser's messages are written for programmers ("could not
// determine value type"). An author gets a sentence that says what is wrong
// on the line and how to write it.

#include <string>
#include <string_view>

namespace kv::bundlegen {

// `description` is the parser's message, `source` the whole text, `line`
// and `column` (1-based) where the parser stopped.
std::string ExplainTomlError(std::string_view description, std::string_view source, long line, long column);

}  // namespace kv::bundlegen
