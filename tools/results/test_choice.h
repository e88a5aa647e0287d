#pragma once
// Which test the teacher's tool works on: the one named with --test (a test
// program or a test folder), or the one whose run files lie on the drive,
// found through its installed program kvarelon-<id>. The test compiled into
// the tool is only the default when the drive holds no other test's files.

#include <QString>
#include <QStringList>
#include <optional>

#include "content/bundle.h"

namespace kv::resultstool {

struct TestChoice {
    std::optional<content::BundleData> test;  // nothing: use the tool's own test
    QStringList refusal;                      // set when no test can be chosen
};

// `testFolder` is the drive's \TEST\ folder on this machine; `programFolders`
// are searched for kvarelon-<id in lower case>.
TestChoice ChooseTest(const QString& testArgument, const QString& testFolder, const QString& ownIdentifier,
                      const QStringList& programFolders, bool bulgarian);

// The identifiers whose run files (journal, lock, resume permission) lie in
// the folder, upper-cased and sorted.
QStringList TestsWithRunFiles(const QString& testFolder);

}  // namespace kv::resultstool
