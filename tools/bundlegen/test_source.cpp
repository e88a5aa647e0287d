/*
 * Turns the name a teacher gives into a test's contents or its facts, and reads and writes the key
 * file of a test folder. Loading and fact-finding both settle the name to a path first and then
 * branch on what lies there: a folder goes through the generator's reader, an existing file
 * through the payload finder. Opening a sealed program takes two passes, because the first,
 * without a key, yields the identifier that names the configuration file holding the key for the
 * second. A failure comes back as nothing or false, with a finished sentence in why.
 */
#include "test_source.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "common/language.h"
#include "content/payload.h"
#include "reader.h"
#include "to_bundle.h"

namespace kv::bundlegen {

namespace {

// A sentence in the teacher's language, with %1... to fill.
QString Said(const char* bulgarian, const char* english) {
    return QString::fromStdString(kv::tools::Say(bulgarian, english));
}

// A bare name that is no file here is a program on the PATH, as the shell
// finds it: --test kvarelon-algebra-7.
std::optional<QString> FindTest(const QString& given, QString& why) {
    // An empty name, or a path with a slash that leads nowhere, also passes through unchanged; the
    // callers test for existence and report it. Only a bare name goes on to the PATH, so a file or
    // folder here wins over an installed program of the same name.
    if (given.isEmpty() || given.contains(QLatin1Char('/')) || QFileInfo::exists(given)) return given;
    const QString onPath = QStandardPaths::findExecutable(given);
    if (onPath.isEmpty()) {
        why = Said("%1 не съществува нито тук, нито като програма в PATH",
                   "%1 does not exist, neither here nor as a program on the PATH").arg(given);
        return std::nullopt;
    }
    return onPath;
}

}  // namespace

std::optional<content::BundleData> loadTest(const QString& given, QString& why, const QString& keyFolder) {
    const auto found = FindTest(given, why);
    if (!found) return std::nullopt;
    const QString& programOrFolder = *found;
    const QFileInfo info(programOrFolder);
    if (info.isDir()) {
        // The reader wants a resource prefix to name the pictures; it has no effect on the result
        // here, since the pictures are dropped below.
        auto read = readTestFolder(programOrFolder.toStdString(), ":/kvarelon/test");
        if (!read.problems.empty()) {
            const auto& first = read.problems.front();
            why = Said("%1 не е използваема папка на тест: %2%3: %4", "%1 is not a usable test folder: %2%3: %4")
                      .arg(programOrFolder, QString::fromStdString(first.file),
                           first.line > 0 ? QStringLiteral(":%1").arg(first.line) : QString(),
                           QString::fromStdString(first.reason));
            return std::nullopt;
        }
        // Emptied slots are skipped by the conversion, so no picture bytes are copied and no
        // picture problem can arise. That is why the local problem list is not looked at
        // afterwards.
        for (auto& slot : read.model.grafikaW) slot.reset();
        for (auto& slot : read.model.grafikaO) slot.reset();
        std::vector<Problem> problems;
        return toBundleData(read.model, problems);
    }
    if (!info.exists()) {
        why = Said("%1 не съществува", "%1 does not exist").arg(programOrFolder);
        return std::nullopt;
    }
    // The first try has no key. A program with its key inside opens at once; a sealed one answers
    // KeyMissing but still gives its identifier, which is needed to find the configuration file.
    auto payload = content::FindProgramPayload(programOrFolder, QString(), nullptr);
    if (payload.status == content::PayloadStatus::KeyMissing) {
        const QString config = QDir(keyFolder).filePath(payload.identifier + QStringLiteral(".CFG"));
        content::TestKey key;
        // With no key folder the path in config would be relative to the current folder, so the
        // file is not read at all and the key counts as missing.
        const auto state = keyFolder.isEmpty() ? content::KeyRecordState::Missing
                                               : content::KeyFromConfigurationFile(config, key);
        if (state != content::KeyRecordState::Ok) {
            why = Said("%1 е запечатана със собствен ключ, а в %2 %3; посочете вместо това папката на теста "
                       "с --test",
                       "%1 is sealed with a key of its own, and %2 holds %3; name the test's folder "
                       "with --test instead")
                      .arg(programOrFolder,
                           keyFolder.isEmpty() ? Said("никоя конфигурация", "no configuration") : config,
                           state == content::KeyRecordState::Damaged ? Said("ключът е повреден", "a damaged key")
                                                                     : Said("няма ключ", "no key"));
            return std::nullopt;
        }
        // The second try replaces the whole first result, so the check below judges both ways of
        // opening: a key that does not fit ends there with the payload's own detail.
        payload = content::FindProgramPayload(programOrFolder, QString(), &key);
    }
    if (payload.status != content::PayloadStatus::Ok) {
        why = Said("%1 не съдържа тест, който може да отвори: %2", "%1 holds no test it can open: %2")
                  .arg(programOrFolder, payload.detail);
        return std::nullopt;
    }
    return std::move(payload.data);
}

std::optional<TestFacts> testFacts(const QString& given, QString& why) {
    const auto found = FindTest(given, why);
    if (!found) return std::nullopt;
    const QString& programOrFolder = *found;
    TestFacts facts;
    if (QFileInfo(programOrFolder).isDir()) {
        // The path is already settled, so the second lookup inside returns it as it is. No key
        // folder is passed because the folder branch returns before a key is needed. The facts of
        // a folder therefore cost a full read with every check, and a faulty folder has none.
        const auto data = loadTest(programOrFolder, why);
        if (!data) return std::nullopt;
        facts.identifier = testIdentifier(*data);
        facts.questionCount = testQuestionCount(*data);
        facts.folder = true;
        return facts;
    }
    if (!QFileInfo::exists(programOrFolder)) {
        why = Said("%1 не съществува", "%1 does not exist").arg(programOrFolder);
        return std::nullopt;
    }
    const auto payload = content::FindProgramPayload(programOrFolder, QString(), nullptr);
    // OtherRunner is enough here, since only the identifier and the question count are taken;
    // loadTest, which needs the questions, refuses it.
    if (payload.status == content::PayloadStatus::Ok || payload.status == content::PayloadStatus::OtherRunner) {
        // Opened without a key: a test compiled in with its own.
        facts.compiledIn = true;
    } else if (payload.status != content::PayloadStatus::KeyMissing) {
        why = Said("%1 не съдържа тест, който може да отвори: %2", "%1 holds no test it can open: %2")
                  .arg(programOrFolder, payload.detail);
        return std::nullopt;
    } else {
        // The key id is set only for a program that stayed sealed, so a caller can tell it from a
        // folder or a compiled-in test by keyId alone.
        facts.keyId = payload.keyId;
    }
    facts.identifier = payload.identifier;
    facts.questionCount = payload.questionCount;
    return facts;
}

std::optional<content::TestKey> readKeyFile(const QString& fileOrFolder, QString& why) {
    const QString path = QFileInfo(fileOrFolder).isDir()
                             ? QDir(fileOrFolder).filePath(QString::fromLatin1(kKeyFileName))
                             : fileOrFolder;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = Said("%1 не може да бъде прочетен (%2); kvarelon-author build го записва, когато прави теста",
                   "%1 cannot be read (%2); kvarelon-author build writes it when it builds the test")
                  .arg(path, file.errorString());
        return std::nullopt;
    }
    // Comment lines, then the key as 64 hexadecimal digits.
    QByteArray hex;
    // At most 64 KiB are read, so a wrong file given by mistake is not loaded whole. The last line
    // that is neither empty nor a comment is taken as the key.
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        const QByteArray text = line.trimmed();
        if (!text.isEmpty() && !text.startsWith('#')) hex = text;
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    // fromHex skips characters that are no hexadecimal digits and accepts an odd count, so the
    // lengths are compared: a line of 63 digits gives 32 bytes, 64 is not 63, and the key is
    // refused.
    auto key = bytes.size() * 2 == hex.size() ? content::TestKey::FromBytes(bytes) : std::nullopt;
    if (!key)
        why = Said("%1 не съдържа ключ на тест (повреден ли е?); направете теста отново",
                   "%1 holds no test key (damaged?); build the test again")
                  .arg(path);
    return key;
}

bool writeKeyFile(const QString& folder, const content::TestKey& key, const QString& identifier, QString& why) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(kKeyFileName));
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier key file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = Said("%1 не може да бъде записан: %2", "%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    // The permissions are narrowed before the key is written, not after.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(content::kTestKeySize));
    // Each line of the heading must begin with #, or readKeyFile could take it for a key. The key
    // id is padded to eight hexadecimal digits: 0x1a2b is written as 00001a2b.
    file.write(QStringLiteral("# The key of the test %1 (key id %2), written by kvarelon-author on %3.\n"
                              "# As secret as the questions: with it and the program anyone reads the test.\n"
                              "# kvarelon-config build CONFIG.toml --test THIS-FOLDER writes it into the exam's\n"
                              "# configuration file, which opens the program built last from this folder.\n")
                   .arg(identifier)
                   .arg(key.id(), 8, 16, QLatin1Char('0'))
                   .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
                   .toUtf8());
    file.write(bytes.toHex() + '\n');
    // The writes above are not checked one by one: QSaveFile remembers a write error, and commit
    // then returns false.
    if (!file.commit()) {
        why = Said("%1 не може да бъде записан: %2", "%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString testIdentifier(const content::BundleData& data) {
    // The first list of listAwtori holds the test's own data by position: row 3 is the identifier
    // and row 4 the question count. A shorter list gives an empty identifier.
    const auto& meta = data.listAwtori[0];
    return meta.size() > 3 ? meta[3].trimmed().toUpper() : QString();
}

int testQuestionCount(const content::BundleData& data) {
    const auto& meta = data.listAwtori[0];
    // A row that is no number gives 0, the same as a missing row.
    return meta.size() > 4 ? meta[4].trimmed().toInt() : 0;
}

}  // namespace kv::bundlegen
