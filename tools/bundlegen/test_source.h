#pragma once
// A test as the teacher's tools name it: a test program (made by
// kvarelon-author, or with the test compiled in) or a test folder.

#include <QString>
#include <cstdint>
#include <optional>

#include "content/bundle.h"
#include "content/payload.h"

namespace kv::bundlegen {

// The test's bundle, or nothing with the reason as a sentence in English.
// A bare name that is no file in the current folder is looked for on the
// PATH, as a program installed by the test's package.
// A folder is read with every rule of the generator; its pictures' bytes are
// left out, the tools need none. A program sealed with a key of its own
// opens with the key of the configuration file <ID>.CFG in `keyFolder` (the
// drive's \TEST folder, where the exam's configuration lies).
std::optional<content::BundleData> loadTest(const QString& programOrFolder, QString& why,
                                            const QString& keyFolder = {});

// What the tools know of a test without opening it: a folder's identifier
// and question count, or a program's open block, and the key that opens it
// where they can have it (the folder's key file, a compiled-in demo).
struct TestFacts {
    QString identifier;
    int questionCount = 0;
    bool folder = false;
    std::optional<std::uint32_t> keyId;  // a sealed program's: the key that opens it
    bool compiledIn = false;             // the demo, with its key inside
};
std::optional<TestFacts> testFacts(const QString& programOrFolder, QString& why);

// The key file kvarelon-author keeps in the test folder. It is as secret as
// the questions: whoever has it and the program reads the test.
inline constexpr const char* kKeyFileName = "test.key";
// The key from a key file, or from the key file of a test folder.
std::optional<content::TestKey> readKeyFile(const QString& fileOrFolder, QString& why);
// Writes the folder's key file anew (only its owner may read it); false
// with the reason when it cannot be written.
bool writeKeyFile(const QString& folder, const content::TestKey& key, const QString& identifier, QString& why);

// The test's identifier, upper-cased, as the program names its files.
QString testIdentifier(const content::BundleData& data);
// The number of questions the test declares.
int testQuestionCount(const content::BundleData& data);

}  // namespace kv::bundlegen
