#pragma once
// Writes the bundle model as a C++ source that builds the program's
// BundleData once, on first use.

#include <string>

#include "model.h"

namespace kv::bundlegen {

// `symbol` names the function `const kv::content::BundleData& symbol()`;
// `origin` is mentioned in the file's opening comment.
std::string emitBundleSource(const Model& model, const std::string& symbol, const std::string& origin);

// Escapes UTF-8 text for a narrow string literal: printable ASCII stays,
// every other byte becomes a three-digit octal escape.
std::string cppLiteral(const std::string& text);

}  // namespace kv::bundlegen
