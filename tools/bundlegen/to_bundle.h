#pragma once
// The generator's model as the program's bundle, with the pictures' bytes
// the reader read and checked, and that bundle sealed into the carrier bytes
// every test program holds.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/bundle.h"
#include "content/payload.h"
#include "model.h"
#include "reader.h"

namespace kv::bundlegen {

// Nothing, with a problem per picture, when a picture of the model holds no
// bytes (a model not made by the reader).
std::optional<content::BundleData> toBundleData(const Model& model, std::vector<Problem>& problems);

// Reads a test folder with every rule of the generator, adds the reveal
// effects and seals the result with `key` for runners of `runnerVersion`.
// Empty, with the problems, when the folder is not a usable test.
// `effectsText` is the text of the reveal effects file, `effectsName` its name.
// `filesRead`, when given, receives the files of the folder that were read:
// test.toml and each picture. `alsoCheck`, when given, adds problems of its
// own to those of the reader (kvarelon-author decodes the pictures there).
QByteArray sealTestFolder(const std::filesystem::path& folder, std::string_view effectsText,
                          const std::string& effectsName, const std::string& pictureNamePrefix,
                          const QString& runnerVersion, const content::TestKey& key,
                          std::vector<Problem>& problems, std::vector<std::filesystem::path>* filesRead = nullptr,
                          const std::function<void(const Model&, std::vector<Problem>&)>& alsoCheck = {});

// The key of a test compiled into a program (the demo): a hash of the test
// itself, so that the build stays reproducible. It is written into the
// program beside the test, which is why only the demo is compiled in.
content::TestKey compiledTestKey(const content::BundleData& data);

}  // namespace kv::bundlegen
