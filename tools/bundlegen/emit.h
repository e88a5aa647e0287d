#pragma once
// Writes a test's sealed carrier bytes as a C++ source that opens them once,
// on first use, into the program's BundleData.

#include <QByteArray>

#include <string>

#include "model.h"

namespace kv::bundlegen {

// `symbol` names the functions `const kv::content::BundleData& symbol()` and
// `const kv::content::Payload& symbolPayload()`; `origin` is mentioned in
// the file's opening comment.
// The key that opens the carrier is written beside it: only for a test
// compiled in, the demo.
std::string emitBundleSource(const QByteArray& carrier, const QByteArray& key, const std::string& symbol,
                             const std::string& origin);

// Escapes UTF-8 text for a narrow string literal: printable ASCII stays,
// every other byte becomes a three-digit octal escape.
std::string cppLiteral(const std::string& text);

}  // namespace kv::bundlegen
