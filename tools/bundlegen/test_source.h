#pragma once
// A test as the teacher's tools name it: a test program (made by
// kvarelon-author, or with the test compiled in) or a test folder.

#include <QString>
#include <optional>

#include "content/bundle.h"

namespace kv::bundlegen {

// The test's bundle, or nothing with the reason as a sentence in English.
// A bare name that is no file in the current folder is looked for on the
// PATH, as a program installed by the test's package.
// A folder is read with every rule of the generator; its pictures' bytes are
// left out, the tools need none.
std::optional<content::BundleData> loadTest(const QString& programOrFolder, QString& why);

// The test's identifier, upper-cased, as the program names its files.
QString testIdentifier(const content::BundleData& data);
// The number of questions the test declares.
int testQuestionCount(const content::BundleData& data);

}  // namespace kv::bundlegen
