/*
 * Turns a test folder into a program by appending the sealed test to a ready-made runner, then
 * writes that program out, runs it on a temporary drive or packs it for Debian. The three
 * subcommands share one chain: sealFolder reads, seals and reopens the test, findRunner and
 * readRunner supply a runner of the matching version, and writeProgram joins the two. The random
 * key made on sealing is kept out of the program: build and package store it in the test folder
 * once their output exists, while a preview puts it into its temporary configuration. As a rule a
 * helper reports its own failure and returns an empty or false result, and the command then ends
 * with status 1.
 */
#include "runner_commands.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/language.h"
#include "common/safe_files.h"
#include "common/test_names.h"
#include "debian_texts.h"
#include "preview_guard.h"
#include "config/configuration_text.h"
#include "config/setting_names.h"
#include "content/bundle.h"
#include "content/payload.h"
#include "pictures.h"
#include "reveal_effects.h"
#include "test_source.h"
#include "to_bundle.h"

namespace kv::author {

namespace {

// One value serves to seal the test, to open it again, to compare the runner and to number the
// package. These have to agree, or the finished program could not open its own test.
const QString kVersion = QStringLiteral(KVARELON_VERSION);
// Pictures are named inside the program; the name never reaches a file.
constexpr const char* kPictureNames = ":/kvarelon/test";

// Messages go to std::cerr, which leaves std::cout to results such as the path of the finished
// package.
void say(const QString& text) { std::cerr << "kvarelon-author: " << text.toStdString() << '\n'; }

// The sentence in the teacher's language.
QString text(const char* bulgarian, const char* english) {
    // The sentence comes back as a QString so that callers can fill its %1 places with arg(); both
    // languages therefore need the same places.
    return QString::fromStdString(tools::Say(bulgarian, english));
}

// A test folder read with every rule and sealed with a new random key of
// its own; its bundle and its key beside it, and the files it was read from,
// which no output may replace.
struct SealedTest {
    // The sealed bytes that are put behind the runner. They match data only until data is changed;
    // after that the test has to be sealed again, as buildProgram does.
    QByteArray carrier;
    // The content as it came out of the sealed bytes, not as the folder was parsed, so names and
    // texts taken from it are those the program will see.
    content::BundleData data;
    content::TestKey key;
    // Identities of the source files, each with a phrase that says what the file is, for refusing
    // an output that would overwrite one of them.
    std::vector<toolfiles::InputFile> inputs;
};

// Makes a new key on each call, so two calls for the same folder give carriers that need different
// keys. It writes nothing to disk itself.
std::optional<SealedTest> sealFolder(const std::string& folder) {
    const auto key = content::TestKey::Generate();
    if (!key) {
        say(text("не може да се създаде случаен ключ (криптографската библиотека не тръгва); нищо не е записано",
                 "no random key can be made (the crypto library does not start); nothing was written"));
        return std::nullopt;
    }
    // Filled from two sides, by the rules of sealTestFolder and by the picture check handed to it,
    // so the author gets both kinds of problem in one run.
    std::vector<bundlegen::Problem> problems;
    std::vector<std::filesystem::path> read;
    // Every picture decoded as the window will decode it.
    const std::string source = (std::filesystem::path(folder) / bundlegen::kSourceFileName).string();
    QByteArray carrier = bundlegen::sealTestFolder(
        folder, kRevealEffects, kRevealEffectsName, kPictureNames, kVersion, *key, problems, &read,
        [&source](const bundlegen::Model& model, std::vector<bundlegen::Problem>& found) {
            authorimport::CheckPicturesShow(model, source, found);
        });
    // Either sign is enough to refuse the folder. An empty carrier without a listed problem still
    // ends in the closing sentence, so the author is told in any case.
    if (!problems.empty() || carrier.isEmpty()) {
        for (const auto& problem : problems) {
            std::cerr << problem.file;
            // A problem of a whole file has no line above 0, and the number is then left out.
            if (problem.line > 0) std::cerr << ':' << problem.line;
            std::cerr << ": " << problem.reason << '\n';
        }
        say(text("%1 не е годен тест; нищо не е записано", "%1 is not a usable test; nothing was written")
                .arg(QString::fromStdString(folder)));
        return std::nullopt;
    }
    // Opened again as the program will open it, so that what is written is
    // known to read back.
    auto opened = content::OpenPayload(carrier, kVersion, &*key);
    // Refusing here keeps a test that cannot be opened from reaching an output; the detail comes
    // from the same reader that judged it.
    if (opened.status != content::PayloadStatus::Ok) {
        say(text("запечатаният тест не се прочита обратно: %1", "the sealed test does not read back: %1").arg(opened.detail));
        return std::nullopt;
    }
    // The carrier and the opened data are moved, which is why this comes after OpenPayload has
    // finished with the carrier. The key is copied, and the list of inputs is filled below.
    SealedTest sealed{std::move(carrier), std::move(*opened.data), *key, {}};
    for (const auto& file : read) {
        // A file whose identity cannot be had is left out of the list, and it does not make the
        // sealing fail.
        if (const auto id = toolfiles::IdentityOf(file)) {
            sealed.inputs.push_back({*id, file.filename() == bundlegen::kSourceFileName
                                              ? tools::Say("самият test.toml на теста", "the test's own source test.toml")
                                              : tools::Say("картината на теста ", "the test's picture ") +
                                                    file.filename().string()});
        }
    }
    return sealed;
}

// The key goes into the teacher's folder, never into a program: it reaches
// the workstations with the exam's configuration (kvarelon-config).
bool keepKey(const std::string& folder, const SealedTest& test) {
    // Row 3 of the first list is the test's identifier, trimmed and in capitals as preview and
    // package use it. The size is tested first, so a shorter list gives an empty identifier and
    // not a read past its end.
    QString why;
    if (bundlegen::writeKeyFile(QString::fromStdString(folder), test.key,
                                test.data.listAwtori[0].size() > 3 ? test.data.listAwtori[0][3].trimmed().toUpper()
                                                                   : QString(),
                                why))
        return true;
    say(why);
    return false;
}

// The runner this tool appends tests to: --runner, the installed one beside
// the tool, or the one of the build tree the tool was built in.
std::optional<QString> findRunner(const std::string& given) {
    // A runner given by name is the sole candidate. If it is missing, that is an error and the
    // installed one does not quietly take its place.
    QStringList candidates;
    if (!given.empty()) {
        candidates << QString::fromStdString(given);
    } else {
        // The order is a preference: the installed runner is taken when it exists, and the build
        // tree's is looked at after it.
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral(KVARELON_INSTALLED_RUNNER))
                   << QStringLiteral(KVARELON_BUILD_RUNNER);
    }
    for (const QString& candidate : candidates) {
        // isFile turns down a folder that happens to have the name. The absolute path keeps its
        // meaning whatever the working folder is.
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    // constFirst is reached when --runner was given, and the list then has exactly one entry.
    say(given.empty() ? text("програмата-изпълнител (kvarelon-runner) не е инсталирана; инсталирайте пакета "
                             "kvarelon или я посочете с --runner",
                             "the runner (kvarelon-runner) is not installed; install the kvarelon "
                             "package or name it with --runner")
                      : text("програмата-изпълнител %1 не съществува", "the runner %1 does not exist")
                            .arg(candidates.constFirst()));
    return std::nullopt;
}

// The runner's bytes, refused when it carries a test already: a test
// program is no runner.
std::optional<QByteArray> readRunner(const QString& runner) {
    // Asked without a version or a key, because the question is merely whether a test is there.
    // Missing is the one answer that lets the runner through; every other status ends in the
    // refusal.
    const auto existing = content::ReadProgramPayload(runner, QString(), nullptr);
    if (existing.status != content::PayloadStatus::Missing) {
        say(text("%1 вече съдържа тест; посочете програмата-изпълнител kvarelon-runner",
                 "%1 holds a test already; give the runner kvarelon-runner")
                .arg(runner));
        return std::nullopt;
    }
    QFile file(runner);
    if (!file.open(QIODevice::ReadOnly)) {
        say(text("%1 не може да се прочете: %2", "%1 cannot be read: %2").arg(runner, file.errorString()));
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // The runner names its version (src/app/main.cpp); a program is only
    // made for a runner of this tool's own version, which opens it.
    const QByteArray marker = QByteArray("KVARELON-RUNNER") + QByteArray("-VERSION=");
    // No single literal of this source holds the whole marker, since it is joined from two halves
    // at run time. The first place where it occurs in the runner is the one that counts.
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0) {
        say(text("%1 не е програма-изпълнител на Кварелон (не назовава своята версия); посочете "
                 "програмата-изпълнител kvarelon-runner на Кварелон %2",
                 "%1 is not a Kvarelon runner (it names no runner version); give the runner "
                 "kvarelon-runner of Kvarelon %2")
                .arg(runner, kVersion));
        return std::nullopt;
    }
    QByteArray version;
    // Reads on from the marker until a character that cannot be part of a version, such as the
    // zero byte that ends a C string. The limit of 32 characters bounds the text that may end up
    // in the message below.
    for (qsizetype i = at + marker.size(); i < bytes.size() && version.size() < 32; ++i) {
        const char c = bytes[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
              c == '+' || c == '~'))
            break;
        version += c;
    }
    // The whole text has to be equal; a newer or an older runner is refused alike, because the
    // test is sealed for exactly this version.
    if (QString::fromLatin1(version) != kVersion) {
        say(text("%1 е програмата-изпълнител на Кварелон %2, а този kvarelon-author прави програми за Кварелон "
                 "%3, които отваря само нейната собствена програма-изпълнител: посочете тази на %3 "
                 "(инсталираната)",
                 "%1 is the runner of Kvarelon %2, and this kvarelon-author makes programs for Kvarelon "
                 "%3, which only its own runner opens: give the runner of %3 (the installed one)")
                .arg(runner, QString::fromLatin1(version), kVersion));
        return std::nullopt;
    }
    return bytes;
}

// An output refused or failed: the file named, the reason, and that
// nothing was written.
void sayNotWritten(const QString& out, const std::string& why) {
    say(text("%1 %2; нищо не е записано", "%1 %2; nothing was written").arg(out, QString::fromStdString(why)));
}

// Writes the runner with the test appended through a new file beside `out`,
// renamed over it only when whole: never into a device, a pipe, a folder, a
// link, a read-only file or one of the files the program is made from.
bool writeProgram(const QString& out, const QByteArray& runner, const QByteArray& carrier,
                  const std::vector<toolfiles::InputFile>& inputs) {
    // Lives until the function returns, so it spans the creation of the file, both writes and the
    // commit.
    const toolfiles::HeldSignals held;
    std::string why;
    auto file = toolfiles::OutputFile::Create(out.toStdString(), inputs, why);
    // The steps are chained so that the first failure stops the rest and leaves its reason in why.
    // The runner has to come first, as the file must begin with a program the system can start,
    // and the test follows it without a gap. Commit is last, and 0755 makes the result executable.
    if (!file || !file->write(std::string_view(runner.constData(), static_cast<std::size_t>(runner.size())), why) ||
        !file->write(std::string_view(carrier.constData(), static_cast<std::size_t>(carrier.size())), why) ||
        !file->commit(0755, why)) {
        sayNotWritten(out, why);
        return false;
    }
    return true;
}

// The program and, for `build`, the folder's key file; a preview (which
// adjusts the test) keeps its key to itself. The key that opens the program
// written, or nothing.
std::optional<content::TestKey> buildProgram(const std::string& folder, const QString& out,
                                             const std::string& runnerGiven,
                                             const std::function<void(content::BundleData&)>& adjust = {}) {
    // The folder is sealed before the runner is looked for, so the author hears of mistakes in the
    // test first. The key is returned so that a preview can pass it on.
    auto test = sealFolder(folder);
    if (!test) return std::nullopt;
    if (adjust) {
        // The adjusted data must be sealed again, because the carrier still holds the test as it
        // was. The same key is used, so the one returned below opens the new carrier too.
        adjust(test->data);
        test->carrier = content::SealBundle(test->data, kVersion, test->key);
    }
    const auto runner = findRunner(runnerGiven);
    if (!runner) return std::nullopt;
    const auto bytes = readRunner(*runner);
    if (!bytes) return std::nullopt;
    // The runner joins the files that must not be replaced: an -o that names the runner itself
    // would otherwise destroy it while making the program.
    auto inputs = test->inputs;
    if (const auto id = toolfiles::IdentityOf(runner->toStdString())) {
        inputs.push_back({*id, tools::Say("програмата-изпълнител, към която се добавя тестът",
                                          "the runner the test is appended to")});
    }
    if (!writeProgram(out, *bytes, test->carrier, inputs)) return std::nullopt;
    // An adjust function doubles as the sign of a preview, so a change that passes one for another
    // purpose would also stop the key from being written to the folder.
    if (!adjust && !keepKey(folder, *test)) {
        // A program nobody has the key of is no program.
        QFile::remove(out);
        return std::nullopt;
    }
    return test->key;
}

// The configuration bytes with the key in record kKeyRecord: the records
// the program reads stay as they are, one after them is added.
QByteArray withKey(QByteArray configuration, const content::TestKey& key) {
    // Records are counted from 1 and take 48 bytes each, so record n begins at (n - 1) * 48. If
    // the key were record 5, it would begin at byte 192.
    const qsizetype keyAt = qsizetype{content::kKeyRecord - 1} * 48;
    // A short configuration is filled up with zero bytes, so that the key lands at its fixed
    // place: by the same example, 100 bytes would get 92 more.
    if (configuration.size() < keyAt) configuration.append(keyAt - configuration.size(), '\0');
    // A longer one is cut at the same place. An earlier key record, or anything behind it, goes
    // away, and the result ends with the new key.
    configuration.truncate(keyAt);
    return configuration + content::KeyRecord(key);
}

// Row 0 is the subject, 1 the topic, 2 the author and 3 the identifier, as package reads them. A
// row the test does not have gives an empty string, so callers need no test of their own.
QString meta(const content::BundleData& data, std::size_t row) {
    const auto& rows = data.listAwtori[0];
    return row < rows.size() ? rows[row].trimmed() : QString();
}

// preview: a configuration that lets the author see everything the test
// holds: going back, evaluation, explanations with marks, help, hints,
// pictures revealed, the clock, copying and the colour menu; no
// identification needed, a results file to look at.
configtool::Configuration previewConfiguration(const QString& identifier, bool shuffleAnswers) {
    configtool::Configuration c;
    c.identifier = identifier;
    c.version = kVersion;
    // SettingByName returns an optional that is used here unchecked. Each name in this function
    // therefore has to be one it knows, and a setting renamed there must be renamed here as well.
    c.settings[static_cast<std::size_t>(*configtool::SettingByName("shuffle_answers"))] = shuffleAnswers ? 1 : 0;
    for (const char* name : {"go_back", "evaluation", "mark_answers", "teaching_mode", "skipping", "clock",
                             "help_menu", "help_button", "copying_allowed", "colour_menu", "reveal_effect",
                             "hint_button", "single_choice", "answer_bars", "results_file"}) {
        c.settings[static_cast<std::size_t>(*configtool::SettingByName(name))] = 1;
    }
    c.grades = {{0, QStringLiteral("Слаб (2.00)")},
                {50, QStringLiteral("Среден (3.00)")},
                {63, QStringLiteral("Добър (4.00)")},
                {75, QStringLiteral("Много добър (5.00)")},
                {88, QStringLiteral("Отличен (6.00)")}};
    return c;
}

// The answers come as a student's: in the order the folder's own
// configuration (config.toml, which import writes) gives them, shuffled
// when there is none.
bool previewShufflesAnswers(const std::string& folder) {
    // Besides answering, this prints the explanation of what the preview shows, so it is called
    // once, and not at all when --config names a configuration.
    QFile file(QDir(QString::fromStdString(folder)).filePath(QStringLiteral("config.toml")));
    // Holds for a folder without a config.toml; a configuration that parses replaces it below.
    bool shuffle = true;
    if (file.open(QIODevice::ReadOnly)) {
        const auto parsed = configtool::ParseConfiguration(file.read(1024 * 1024).toStdString(), "config.toml");
        if (parsed.ok())
            shuffle = parsed.configuration.settings[static_cast<std::size_t>(
                          *configtool::SettingByName("shuffle_answers"))] != 0;
    }
    using tools::Say;
    std::cerr << Say("Прегледът показва всичко, което съдържа тестът; отговорите идват ",
                     "The preview shows everything the test holds; the answers come ")
              << (shuffle ? Say("разбъркани", "shuffled") : Say("в реда на test.toml", "in the order of test.toml"))
              << Say(", както ", ", as ")
              << (file.exists() ? Say("казва config.toml", "config.toml says")
                                : Say("за ученик, чиято конфигурация ги разбърква",
                                      "for a student whose configuration shuffles them"))
              << Say(" (--config ФАЙЛ показва прегледа с ваша собствена конфигурация).\n",
                     " (--config FILE previews with a configuration of your own).\n");
    return shuffle;
}

// Gives the bytes of a binary configuration by one of three ways: built here when no file is
// named, taken unchanged from a binary file, or parsed and built from a .toml. The key is in none
// of them yet; preview adds it with withKey.
std::optional<QByteArray> previewConfigFile(const std::string& given, const QString& identifier,
                                            const std::string& folder) {
    if (given.empty()) {
        std::string why;
        // The setting for the order of answers comes from the folder's own configuration, so the
        // author meets the same order as her students.
        auto bytes = configtool::BuildFile(previewConfiguration(identifier, previewShufflesAnswers(folder)), &why);
        if (!bytes)
            say(text("конфигурацията за прегледа не може да се създаде: %1",
                     "the preview configuration cannot be made: %1")
                    .arg(QString::fromStdString(why)));
        return bytes;
    }
    QFile file(QString::fromStdString(given));
    if (!file.open(QIODevice::ReadOnly)) {
        say(text("%1 не може да се прочете: %2", "%1 cannot be read: %2").arg(file.fileName(), file.errorString()));
        return std::nullopt;
    }
    // Reads at most 1 MiB, so a wrong file named by mistake does not fill the memory.
    const QByteArray bytes = file.read(1024 * 1024);
    // The readable form of kvarelon-config, or a binary file as it is.
    if (!given.ends_with(".toml")) return bytes;
    const auto parsed = configtool::ParseConfiguration(bytes.toStdString(), given);
    // The loop prints every error before the next line refuses the file, so the author can correct
    // them in one go.
    for (const auto& problem : parsed.errors)
        std::cerr << given << ':' << problem.line << ": " << problem.text << '\n';
    if (!parsed.ok()) return std::nullopt;
    // The configuration is stored in the drive's TEST folder under the test's identifier, so one
    // made for another test would be passed off as this one's. The identifier handed in is in
    // capitals already, hence only the parsed one is converted.
    if (parsed.configuration.identifier.toUpper() != identifier) {
        say(text("%1 е конфигурация на %2, а не на теста %3", "%1 is a configuration of %2, not of the test %3")
                .arg(file.fileName(), parsed.configuration.identifier, identifier));
        return std::nullopt;
    }
    std::string why;
    auto built = configtool::BuildFile(parsed.configuration, &why);
    if (!built) say(QString::fromStdString(why));
    return built;
}

// Builds a marked copy of the program on a temporary drive, gives it a configuration with its key,
// and stays until the window has ended. Status 0 means that the window ran, whatever exit code it
// gave itself.
int preview(const std::string& folder, const std::string& config, const std::string& runnerGiven,
            bool dryRun) {
    // This sealing serves for the identifier alone. buildProgram seals the folder again under
    // another key, so test->key does not open the program that is run.
    auto test = sealFolder(folder);
    if (!test) return 1;
    const QString identifier = meta(test->data, 3).toUpper();
    // Settled before the drive exists, so a mistake in the configuration leaves nothing to clear
    // away.
    const auto configBytes = previewConfigFile(config, identifier, folder);
    if (!configBytes) return 1;

    // The temporary drive holds the program, its configuration and whatever
    // the run writes; it goes away with the preview, however that ends.
    QTemporaryDir drive(QDir::tempPath() + QStringLiteral("/kvarelon-preview-XXXXXX"));
    if (!drive.isValid()) {
        say(text("няма временен диск за прегледа: %1", "no temporary drive for the preview: %1").arg(drive.errorString()));
        return 1;
    }
    std::optional<PreviewGuard> guard;
    // With --prepare-only there is no guard, because its watcher would remove the very drive that
    // is to be kept. Declared after the drive, the guard is destroyed before it: on an early
    // return its pipe closes without done, and the watcher removes the drive, as QTemporaryDir
    // does too.
    if (!dryRun) guard.emplace(drive.path());
    // The signal handler merely notes the number and asks a running window to end, so the tool has
    // to look for itself at chosen points. This either returns false or does not return at all.
    const auto stopped = [&] {
        if (!guard || guard->stopSignal() == 0) return false;
        // Removed by hand, since endBySignal leaves without running destructors. The watcher is
        // told done after that, because it takes the word to mean that the drive is gone already.
        drive.remove();
        guard->done();
        guard->endBySignal();
    };
    const QString program = drive.filePath(QStringLiteral("kvarelon-preview"));
    // The key comes from this call, the one that sealed what is written to the drive. Passing an
    // adjust function also keeps the preview's key out of the teacher's folder.
    const auto key = buildProgram(folder, program, runnerGiven, [](content::BundleData& data) {
        // The caption says it is a preview, before and during the run.
        auto& rows = data.listAwtori[0];
        // The first two rows are the subject and the topic. The size is tested because a test may
        // have fewer rows.
        for (std::size_t row : {std::size_t{0}, std::size_t{1}}) {
            if (row < rows.size()) rows[row] = QStringLiteral("ПРЕГЛЕД – ") + rows[row];
        }
    });
    // Looked at before the key: a stop during the build should end the tool by its signal and not
    // as a failed build.
    stopped();
    if (!key) return 1;
    // The program is given the drive as its root and finds its configuration in TEST under the
    // identifier, the layout a workstation has.
    QDir(drive.path()).mkpath(QStringLiteral("TEST"));
    QFile cfg(drive.filePath(QStringLiteral("TEST/") + identifier + QStringLiteral(".CFG")));
    const QByteArray keyed = withKey(*configBytes, *key);
    // QFile buffers, so a full disk may show up no earlier than flush(). Without it the window
    // could start with a configuration cut short.
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write(keyed) != keyed.size() || !cfg.flush()) {
        say(text("%1 не може да се запише: %2", "%1 cannot be written: %2").arg(cfg.fileName(), cfg.errorString()));
        return 1;
    }
    cfg.close();
    // Flushed now because the window writes to the same output; text left in the buffer would
    // appear after the window's own lines.
    std::cout << tools::Say("преглед на ", "preview of ") << identifier.toStdString()
              << tools::Say(" на временния диск ", " on the temporary drive ")
              << drive.path().toStdString() << '\n'
              << std::flush;
    if (dryRun) {
        // Switches off the removal in the destructor, so the folder stays for the author, who has
        // just been told where it is.
        drive.setAutoRemove(false);
        return 0;
    }
    stopped();
    QProcess run;
    run.setProgram(program);
    run.setArguments({QStringLiteral("--drive-root"), drive.path()});
    run.setWorkingDirectory(drive.path());
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // The window ends with the tool, however the tool ends.
    const pid_t tool = ::getpid();
    // Runs in the child between fork and exec, where calls that may take a lock or allocate memory
    // can hang. DieWithParent keeps to plain system calls, and an addition there has to do the
    // same.
    run.setChildProcessModifier([tool] { PreviewGuard::DieWithParent(tool); });
    run.start();
    // Waits without a time limit for the start to succeed or fail. A signal that came after the
    // last look at it is passed to the window by runnerStarted; if the start failed, the guard
    // hears of no process and done() tells the watcher so.
    if (run.waitForStarted(-1)) guard->runnerStarted(static_cast<pid_t>(run.processId()));
    // Until the window ends; asked to end by a signal, it gets ten seconds.
    QElapsedTimer sinceStop;
    // The wait is cut into pieces of 200 ms, so a stop signal is noticed soon even while the
    // window stays open. The state is tested first because waitForFinished also returns false for
    // a process that has ended already.
    while (run.state() != QProcess::NotRunning && !run.waitForFinished(200)) {
        if (guard->stopSignal() == 0) continue;
        // The handler has already sent SIGTERM. The clock starts the first time the loop sees the
        // signal, and once more than 10000 ms have passed the window is killed, which keeps a
        // stuck one from holding the tool.
        if (!sinceStop.isValid()) sinceStop.start();
        if (sinceStop.elapsed() > 10000) run.kill();
    }
    const bool ran = run.state() == QProcess::NotRunning;
    // After a stop signal the run ends here, by that signal; the lines below belong to a window
    // that was closed in the ordinary way.
    stopped();
    drive.remove();
    guard->done();
    // A window that ran and ended badly is not reported here; what counts is whether it started.
    if (!ran || run.error() == QProcess::FailedToStart) {
        say(text("прегледът не се стартира: %1", "the preview did not run: %1").arg(run.errorString()));
        return 1;
    }
    return 0;
}

// package: one Debian package per test, so that tests install side by side.

struct Captured {
    // True when the program ended by itself within the time and with status 0.
    bool ok = false;
    // The standard output without blanks at its ends, filled in after a failure as well, so ok has
    // to be looked at first.
    QString out;
};

// Runs a helper program; a failure is said in one sentence with the
// program's own words, unless `quiet`.
Captured runCapture(const QString& program, const QStringList& arguments, const QString& workingDirectory = {},
                    bool quiet = false) {
    QProcess process;
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // False after two minutes, but also when the program could not be started. A process still
    // running is killed when the QProcess goes out of scope.
    const bool finished = process.waitForFinished(120000);
    Captured r;
    r.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    r.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (!r.ok && !quiet) {
        const QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // The order of the cases matters: a program that did not start has not finished either,
        // and would otherwise be said to have taken two minutes.
        const QString how = process.error() == QProcess::FailedToStart ? process.errorString()
                            : !finished ? text("не завърши за две минути", "it did not end in two minutes")
                            : process.exitStatus() != QProcess::NormalExit
                                ? text("завърши аварийно", "it crashed")
                                : text("код на изход %1", "exit status %1").arg(process.exitCode());
        say(text("%1 не успя (%2)%3", "%1 failed (%2)%3").arg(program, how, said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    }
    return r;
}

// Creates missing parent folders and overwrites in place. It is meant for files of the assembly
// folder; what the author receives goes through toolfiles instead, which writes a new file and
// renames it.
bool writeText(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        say(text("%1 не може да се запише: %2", "%1 cannot be written: %2").arg(path, file.errorString()));
        return false;
    }
    file.close();
    // Set outright, so the rights inside a package do not depend on the umask of whoever makes it.
    return file.setPermissions(permissions);
}

// The runner as Debian installs programs: stripped. The installed runner
// is; a build tree's is stripped here.
std::optional<QByteArray> strippedRunner(const QByteArray& runner, const QString& runnerPath, const QString& stage) {
    // If HasSymbolTable cannot tell, the runner is used as it is.
    if (!HasSymbolTable(runner).value_or(false)) return runner;
    // This has to happen before the test is appended: strip writes the program anew from its
    // sections, and bytes behind them, where the test would be, are lost.
    const QString strip = QStandardPaths::findExecutable(QStringLiteral("strip"));
    if (strip.isEmpty()) {
        say(text("програмата-изпълнител %1 не е изчистена от символи (от дърво за компилиране); направете пакета "
                 "с инсталираната програма-изпълнител или инсталирайте binutils, за да бъде изчистена",
                 "the runner %1 is not stripped (a build tree's runner); package with the installed "
                 "runner, or install binutils so that it can be stripped")
                .arg(runnerPath));
        return std::nullopt;
    }
    // Both files lie beside the folder root and not in it, so neither gets into the package.
    const QString in = stage + QStringLiteral("/runner");
    const QString out = stage + QStringLiteral("/runner.stripped");
    if (!writeText(in, runner, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return std::nullopt;
    // As dh_strip strips a program.
    if (!runCapture(strip, {QStringLiteral("--remove-section=.comment"), QStringLiteral("--remove-section=.note"),
                            QStringLiteral("-o"), out, in})
             .ok) {
        return std::nullopt;
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) {
        say(text("%1 не може да се прочете: %2", "%1 cannot be read: %2").arg(out, file.errorString()));
        return std::nullopt;
    }
    // The stripped copy is read back into memory, since writeProgram joins the runner and the test
    // from bytes.
    return file.readAll();
}

// The libraries the program needs, as dpkg-shlibdeps finds them, or else as
// the installed kvarelon package (whose runner it is) lists them.
std::optional<QString> libraryDepends(const QString& stage, const QString& programPath) {
    const QString shlibdeps = QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps"));
    if (!shlibdeps.isEmpty()) {
        // dpkg-shlibdeps expects a debian/control below its working folder; an empty one is
        // enough. If this cannot be written, the tool fails and the second way below is tried.
        QDir(stage).mkpath(QStringLiteral("debian"));
        writeText(stage + QStringLiteral("/debian/control"), QByteArray(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Quiet, because a failure here is not the end: the installed package may still give the
        // answer.
        const Captured found = runCapture(shlibdeps, {QStringLiteral("-O"), QStringLiteral("--warnings=0"),
                                                      QStringLiteral("-e") + programPath},
                                          stage, true);
        const QString prefix = QStringLiteral("shlibs:Depends=");
        // With -O the result is one line such as shlibs:Depends=libc6, libqt6core6; what follows
        // the prefix can go into the control file unchanged.
        if (found.ok && found.out.startsWith(prefix)) return found.out.mid(prefix.size()).trimmed();
    }
    // The kvarelon package was built around the same runner, so its dependencies cover the
    // program. This too is quiet, and one message below speaks for both ways.
    const Captured installed = runCapture(QStringLiteral("dpkg-query"),
                                          {QStringLiteral("-W"), QStringLiteral("-f=${Depends}"), QStringLiteral("kvarelon")},
                                          {}, true);
    if (installed.ok && !installed.out.isEmpty()) return installed.out;
    say(text("библиотеките, от които програмата се нуждае, не могат да бъдат определени: инсталирайте "
             "dpkg-dev (заради dpkg-shlibdeps) или пакета kvarelon",
             "the libraries the program needs cannot be worked out: install dpkg-dev (for "
             "dpkg-shlibdeps) or the kvarelon package"));
    return std::nullopt;
}

// The lines of a Description paragraph: at most 79 characters with the
// blank in front, and never a line starting with '.', which means an empty
// line there.
QStringList descriptionLines(const QString& text) {
    QStringList lines;
    for (const QString& line : Wrap(text, 78)) {
        // The line is joined to the one before it, so there has to be one: last() on an empty list
        // is not allowed.
        if (line.startsWith(QLatin1Char('.')) && !lines.isEmpty()) {
            lines.last() += QLatin1Char(' ') + line;
        } else {
            lines << line;
        }
    }
    return lines;
}

// Checks the test's texts and looks for the maintainer, architecture and runner first, then
// assembles the tree, and touches the output folder at the end. A failure on the way leaves
// nothing but the temporary stage, which goes away by itself.
int package(const std::string& folder, const std::string& outDir, const std::string& runnerGiven, int revision,
            const std::string& maintainerGiven) {
    auto test = sealFolder(folder);
    if (!test) return 1;
    const QString identifier = meta(test->data, 3).toUpper();
    // A value here is the reason for the refusal, ready to be printed; an empty result means that
    // the identifier may be used.
    if (const auto reserved = testnames::ReservedIdentifier(identifier.toStdString())) {
        say(QString::fromStdString(*reserved));
        return 1;
    }
    // The program's name and the package's, by the one rule of test_names.h.
    const auto names = testnames::NamesOf(identifier.toStdString());
    const QString program = QString::fromStdString(names.program);
    const QString packageName = QString::fromStdString(names.package);
    // Debian's form of upstream version, hyphen and revision. Revision 2 of a test thus counts as
    // newer than revision 1, and installing it is an upgrade.
    const QString version = kVersion + QLatin1Char('-') + QString::number(revision);
    const QString subject = meta(test->data, 0);
    const QString topic = meta(test->data, 1);
    const QString author = meta(test->data, 2);
    // Every text that reaches a package file is one line of printable text.
    const QString source = QString::fromStdString((std::filesystem::path(folder) / bundlegen::kSourceFileName).string());
    // A line break in one of these would begin a new field in the control file or a new key in the
    // menu entry. Checking them here, before the title is put together, covers the texts built
    // from them later.
    for (const auto& [field, value] :
         {std::pair{text("предметът", "subject"), subject}, std::pair{text("темата", "topic"), topic},
          std::pair{text("авторът", "author"), author}}) {
        if (const auto bad = NotOneLine(value)) {
            say(text("%1: %2 на теста %3, а текстовете на пакета (описанието, записът в менюто, страницата от "
                     "ръководството, авторските права) са един ред печатим текст: променете го в test.toml",
                     "%1: the test's %2 %3, and a package's texts (its description, menu entry, manual "
                     "page, copyright) are one line of printable text: change it in test.toml")
                    .arg(source, field, *bad));
            return 1;
        }
    }
    const QString title = topic.isEmpty() ? subject : subject + QLatin1Char(' ') + topic;
    QString noMaintainer;
    const auto maintainer = Maintainer(QString::fromStdString(maintainerGiven), noMaintainer);
    if (!maintainer) {
        say(noMaintainer);
        return 1;
    }
    const QString maintainerName = maintainer->left(maintainer->indexOf(QStringLiteral(" <")));

    // One answer serves for both the Architecture field and the name of the package file, which
    // have to agree.
    const Captured arch = runCapture(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    if (!arch.ok) return 1;
    const auto runner = findRunner(runnerGiven);
    if (!runner) return 1;
    const auto runnerBytes = readRunner(*runner);
    if (!runnerBytes) return 1;

    QTemporaryDir stage(QDir::tempPath() + QStringLiteral("/kvarelon-package-XXXXXX"));
    if (!stage.isValid()) {
        say(text("няма папка, в която да се сглоби пакетът: %1", "no folder to assemble the package in: %1").arg(stage.errorString()));
        return 1;
    }
    const auto stripped = strippedRunner(*runnerBytes, *runner, stage.path());
    if (!stripped) return 1;
    // The package is made from this subfolder. The stage around it also holds the runner's copies,
    // the control file for dpkg-shlibdeps and the finished .deb, which must not be packed.
    const QString root = stage.filePath(QStringLiteral("root"));
    const QString doc = QStringLiteral("/usr/share/doc/") + packageName;
    // These are the modes 0644 and 0755 in Qt's terms; the second adds the three execute bits to
    // the first.
    const auto file644 =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto file755 = file644 | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

    QDir().mkpath(root + QStringLiteral("/usr/bin"));
    const QString programPath = root + QStringLiteral("/usr/bin/") + program;
    // The list of protected files is empty because the target lies in a folder made a moment ago,
    // where none of the sources can be.
    if (!writeProgram(programPath, *stripped, test->carrier, {})) return 1;

    // The three values are passed in one arg() call, which fills all places in a single pass, so a
    // %2 in the title stays as the author wrote it. With three chained calls it would be replaced.
    const QString desktop = QStringLiteral(
                                "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=%1\n"
                                "Comment=Тест %2 с Кварелон\n"
                                "Keywords=тест;изпитване;Кварелон;%2;\n"
                                "Exec=%3\n"
                                "Icon=org.kvarelon.Kvarelon\n"
                                "Terminal=false\n"
                                "Categories=Education;\n")
                                .arg(DesktopValue(title), identifier, program);
    if (!writeText(root + QStringLiteral("/usr/share/applications/") + program + QStringLiteral(".desktop"),
                   desktop.toUtf8(), file644))
        return 1;

    // The texts go through Troff because a backslash, or a dot at the start of a line, means a
    // command to the page formatter. The hyphens in the fixed text are escaped by hand for the
    // same reason.
    const QString man =
        QStringLiteral(
            ".TH %1 1 \"\" \"kvarelon %2\" \"User Commands\"\n"
            ".SH NAME\n"
            "%3 \\- Kvarelon test %4: %5\n"
            ".SH SYNOPSIS\n"
            ".B %3\n"
            "[\\fB\\-\\-drive\\-root\\fR \\fIDIR\\fR]\n"
            ".br\n"
            ".B %3\n"
            "\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
            ".SH DESCRIPTION\n"
            ".B %3\n"
            "runs the multiple-choice test %4 for one student, exactly as\n"
            ".BR kvarelon (1)\n"
            "runs its test: the teacher's configuration file is\n"
            "\\fB/TEST/%4.CFG\\fR below the root of the drive, and the results files are\n"
            "\\fB/TEST/%4\\fR\\fInn\\fR\\fB.CSV\\fR or \\fB.TXT\\fR there.\n"
            ".SH SEE ALSO\n"
            ".BR kvarelon (1),\n"
            ".BR kvarelon\\-config (1),\n"
            ".BR kvarelon\\-results (1)\n")
            .arg(Troff(program.toUpper()), kVersion, Troff(program), Troff(identifier), Troff(title));
    const QString manPath = root + QStringLiteral("/usr/share/man/man1/") + program + QStringLiteral(".1");
    if (!writeText(manPath, man.toUtf8(), file644)) return 1;
    // gzip puts the .gz file in the place of the plain one. With -n it stores neither name nor
    // time, so the same page gives the same bytes.
    if (!runCapture(QStringLiteral("gzip"), {QStringLiteral("-9"), QStringLiteral("-n"), manPath}).ok) return 1;
    QFile::setPermissions(manPath + QStringLiteral(".gz"), file644);

    // The test's author holds its copyright; without an author line, the
    // maintainer who packages it.
    const QString holder = author.isEmpty() ? maintainerName : author;
    const QString copyright =
        QStringLiteral(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: %1\n"
            "Comment: The test %2, made with kvarelon-author from the teacher's own questions.\n\n"
            "Files: *\n"
            "Copyright: %3 %4\n"
            "License: other\n"
            " Used by the school that made it.\n")
            .arg(packageName, identifier, CopyrightYear(), holder);
    if (!writeText(root + doc + QStringLiteral("/copyright"), copyright.toUtf8(), file644)) return 1;

    QString changes;
    // Wrapped at 74 because four characters go in front of each line: the first gets the bullet,
    // the others blanks of the same width, and no line wrapped to the limit passes 78.
    for (const QString& line : Wrap(QStringLiteral("The test %1, %2, made with kvarelon-author %3.")
                                        .arg(identifier, title, kVersion),
                                    74)) {
        changes += (changes.isEmpty() ? QStringLiteral("  * ") : QStringLiteral("    ")) + line + QLatin1Char('\n');
    }
    // The format is strict: one blank before the two hyphens of the last line, and two blanks
    // between the maintainer and the date.
    const QString changelog = QStringLiteral("%1 (%2) unstable; urgency=medium\n\n%3\n -- %4  %5\n")
                                  .arg(packageName, version, changes, *maintainer, ChangelogDate());
    const QString changelogPath = root + doc + QStringLiteral("/changelog.Debian");
    if (!writeText(changelogPath, changelog.toUtf8(), file644)) return 1;
    if (!runCapture(QStringLiteral("gzip"), {QStringLiteral("-9"), QStringLiteral("-n"), changelogPath}).ok) return 1;
    QFile::setPermissions(changelogPath + QStringLiteral(".gz"), file644);

    // A school's own package closes no bug of Debian's, as kvarelon's own.
    const QString overrides = root + QStringLiteral("/usr/share/lintian/overrides/") + packageName;
    // lintian looks for the overrides under the package's own name, so the file and the text in it
    // both carry it.
    if (!writeText(overrides, (packageName + QStringLiteral(": initial-upload-closes-no-bugs\n")).toUtf8(), file644))
        return 1;

    // Comes after the program is in place, because dpkg-shlibdeps reads the libraries out of that
    // very file.
    const auto libraries = libraryDepends(stage.path(), programPath);
    if (!libraries) return 1;

    // The files' checksums and sizes, for dpkg --verify and Installed-Size.
    qint64 bytes = 0;
    QString md5sums;
    QStringList files;
    // Walks usr alone, which leaves out the DEBIAN folder with its control data. Files added to
    // the package have to be written and compressed before this point, or they would be missing
    // from the checksums and the size.
    QDirIterator it(root + QStringLiteral("/usr"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // The order of a directory walk is not fixed; sorting gives the same list for the same files.
    files.sort();
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            say(text("%1 не може да се прочете: %2", "%1 cannot be read: %2").arg(path, file.errorString()));
            return 1;
        }
        QCryptographicHash md5(QCryptographicHash::Md5);
        md5.addData(&file);
        bytes += file.size();
        // The path is taken relative to the package's root, without a slash in front: with the
        // root /tmp/x/root, the file /tmp/x/root/usr/bin/p is listed as usr/bin/p. Two blanks part
        // it from the sum, as md5sum writes it.
        md5sums += QString::fromLatin1(md5.result().toHex()) + QStringLiteral("  ") + path.mid(root.size() + 1) +
                   QLatin1Char('\n');
    }
    if (!writeText(root + QStringLiteral("/DEBIAN/md5sums"), md5sums.toUtf8(), file644)) return 1;

    // Not the package's name in words, which lintian takes for no description.
    QString description = QStringLiteral("multiple-choice test %1 for Kvarelon\n").arg(identifier);
    const QStringList paragraphs = {
        QStringLiteral("„%1“").arg(title),
        QStringLiteral("The multiple-choice test %1 for one student, started as %2 or from the desktop menu. "
                       "The teacher's tools, guides and icon come with the kvarelon package; the configuration is "
                       "written with kvarelon-config.")
            .arg(identifier, program)};
    for (const QString& paragraph : paragraphs) {
        // A line of a blank and a dot stands between paragraphs. The first is recognized by its
        // address, which works because the loop takes references into a constant list.
        if (&paragraph != &paragraphs.front()) description += QStringLiteral(" .\n");
        // The blank in front marks a line as part of the Description field; without it dpkg would
        // read the line as a new field.
        for (const QString& line : descriptionLines(paragraph)) description += QLatin1Char(' ') + line + QLatin1Char('\n');
    }
    // Each arg() call fills the lowest numbers still open: the first takes 1 to 4, the second the
    // size as 5, the third 6 to 8. Changing a number in the text means checking which call
    // supplies it. The size is rounded up to whole KiB before 4 is added: 2049 bytes give 3 and
    // then 7.
    const QString control = QStringLiteral(
                                "Package: %1\n"
                                "Version: %2\n"
                                "Architecture: %3\n"
                                "Maintainer: %4\n"
                                "Installed-Size: %5\n"
                                "Depends: kvarelon (>= %6), %7\n"
                                "Section: education\n"
                                "Priority: optional\n"
                                "Description: %8")
                                .arg(packageName, version, arch.out, *maintainer)
                                .arg((bytes + 1023) / 1024 + 4)
                                .arg(kVersion, *libraries, description);
    if (!writeText(root + QStringLiteral("/DEBIAN/control"), control.toUtf8(), file644)) return 1;
    // mkpath leaves the folders with whatever the umask allows, and dpkg-deb takes over their
    // rights and refuses a DEBIAN folder closed to others. A new folder in the tree has to be
    // added to this list.
    for (const QString& dir :
         {QStringLiteral("/DEBIAN"), QStringLiteral("/usr"), QStringLiteral("/usr/bin"),
          QStringLiteral("/usr/share"), QStringLiteral("/usr/share/applications"),
          QStringLiteral("/usr/share/man"), QStringLiteral("/usr/share/man/man1"),
          QStringLiteral("/usr/share/doc"), doc, QStringLiteral("/usr/share/lintian"),
          QStringLiteral("/usr/share/lintian/overrides")}) {
        QFile::setPermissions(root + dir, file755);
    }
    QFile::setPermissions(root, file755);

    // Made in the assembly folder, then written into -o as any output is.
    const QString debName =
        packageName + QLatin1Char('_') + version + QLatin1Char('_') + arch.out + QStringLiteral(".deb");
    // The name follows dpkg's custom of package, version and architecture joined by underscores.
    const QString made = stage.filePath(debName);
    // With --root-owner-group the files belong to root inside the package, although the tool runs
    // as an ordinary user.
    if (!runCapture(QStringLiteral("dpkg-deb"),
                    {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), root, made})
             .ok)
        return 1;
    const QString outFolder = QString::fromStdString(outDir);
    // The output folder is made this late so that a package that could not be built leaves no
    // empty folder behind.
    if (!QFileInfo(outFolder).isDir() && !QDir().mkpath(outFolder)) {
        say(text("%1 не е папка и не може да стане папка; -o посочва папката, в която да се запише пакетът, "
                 "и нищо не е записано",
                 "%1 is not a folder and cannot be made one; -o names the folder to write the "
                 "package into, and nothing was written")
                .arg(outFolder));
        return 1;
    }
    QFile debFile(made);
    if (!debFile.open(QIODevice::ReadOnly)) {
        say(text("%1 не може да се прочете: %2", "%1 cannot be read: %2").arg(made, debFile.errorString()));
        return 1;
    }
    // Read into memory and written again, because the stage and the output may lie on different
    // file systems, where a plain rename would fail.
    const QByteArray debBytes = debFile.readAll();
    const QString deb = QDir(outFolder).absoluteFilePath(debName);
    // The test's files and the runner are protected here as in buildProgram, since the output
    // folder may be the test folder itself.
    auto inputs = test->inputs;
    if (const auto id = toolfiles::IdentityOf(runner->toStdString())) {
        inputs.push_back({*id, tools::Say("програмата-изпълнител, към която се добавя тестът",
                                          "the runner the test is appended to")});
    }
    std::string why;
    if (!toolfiles::WriteOutput(deb.toStdString(),
                                std::string_view(debBytes.constData(), static_cast<std::size_t>(debBytes.size())),
                                0644, inputs, why)) {
        sayNotWritten(deb, why);
        return 1;
    }
    // The key is stored after the package is safely written. If that fails the package is removed
    // again, because nobody could open the test in it.
    if (!keepKey(folder, *test)) {
        QFile::remove(deb);
        return 1;
    }
    // The one line on standard output is the path, which a script can take over.
    std::cout << deb.toStdString() << '\n';
    return 0;
}

}  // namespace

// Registers the three subcommands; their callbacks run when the command line is parsed and set
// status, which the caller has to keep alive until then.
void AddRunnerCommands(CLI::App& app, int& status) {
    using tools::Say;
    auto* build = app.add_subcommand("build", Say("Прави един файл на програма с теста вътре, без компилатор",
                                                  "Makes one program file with the test inside, without a compiler"));
    // Static because the options store references and the callbacks run after this function has
    // returned. The lambdas can use these names without capturing them. All calls in one process
    // share them, so the function is meant for one application object.
    static std::string buildFolder, buildOut, buildRunner;
    build->add_option("folder", buildFolder,
                      Say("папката на теста с test.toml и неговите картини PNG",
                          "test folder holding test.toml and its PNG pictures"))
        ->required();
    build->add_option("-o,--output", buildOut, Say("файлът на програмата, който да се запише", "program file to write"))
        ->required();
    build->add_option("--runner", buildRunner,
                      Say("програмата-изпълнител, към която да се добави тестът (по подразбиране: инсталираната)",
                          "the runner to append the test to (default: the installed one)"));
    build->callback([&status] {
        // The returned key is used merely as a sign of success, since buildProgram has already
        // stored it in the folder.
        status = buildProgram(buildFolder, QString::fromStdString(buildOut), buildRunner) ? 0 : 1;
        // Tells where the key lies, because the program cannot be used in an exam until
        // kvarelon-config has put that key into the configuration.
        if (status == 0)
            std::cout << Say("ключът е в ", "the key is in ") << buildFolder << '/' << bundlegen::kKeyFileName
                      << "; kvarelon-config build CONFIG.toml --test " << buildFolder
                      << Say(" го записва в конфигурацията на изпита\n", " writes it into the exam's configuration\n");
    });

    auto* previewCommand = app.add_subcommand(
        "preview", Say("Отваря истинския прозорец с теста, прочетен от папката, на временен диск",
                       "Opens the real window with the test read from the folder, on a temporary drive"));
    static std::string previewFolder, previewConfig, previewRunner;
    // Set by --prepare-only and handed to preview as dryRun, which ends after the drive has been
    // filled.
    static bool previewDry = false;
    previewCommand->add_option("folder", previewFolder, Say("папката на теста с test.toml", "test folder holding test.toml"))
        ->required();
    previewCommand->add_option("--config", previewConfig,
                               Say("конфигурацията, с която да се изпълни: .toml на kvarelon-config или двоичен "
                                   ".CFG (по подразбиране: вижда се всичко, което съдържа тестът)",
                                   "configuration to run with: a kvarelon-config .toml or a binary .CFG "
                                   "(default: everything the test holds can be seen)"));
    previewCommand->add_option("--runner", previewRunner,
                               Say("програмата-изпълнител, която да се използва (по подразбиране: инсталираната)",
                                   "the runner to use (default: the installed one)"));
    previewCommand->add_flag(
        "--prepare-only", previewDry,
        Say("създава временния диск, казва къде е и го запазва, без да отваря прозореца",
            "make the temporary drive, say where it is, and keep it without starting the window"));
    auto* packageCommand =
        app.add_subcommand("package", Say("Прави пакет за Debian с теста, който се инсталира до другите тестове",
                                          "Makes a Debian package of the test, to install beside other tests"));
    static std::string packageFolder, packageOut, packageRunner;
    static std::string packageMaintainer;
    // The value used when --revision is not given; capture_default_str shows it in the help, and
    // it lies within the range checked there.
    static int packageRevision = 1;
    packageCommand->add_option("folder", packageFolder, Say("папката на теста с test.toml", "test folder holding test.toml"))
        ->required();
    packageCommand
        ->add_option("-o,--output", packageOut,
                     Say("папката, в която да се запише .deb", "folder to write the .deb into"))
        ->required();
    packageCommand->add_option("--runner", packageRunner,
                               Say("програмата-изпълнител, която да се използва (по подразбиране: инсталираната)",
                                   "the runner to use (default: the installed one)"));
    packageCommand
        ->add_option("--revision", packageRevision,
                     Say("ревизията на пакета, с едно повече за всеки нов пакет на същия тест",
                         "the package's revision, counted up for each new "
                         "package of the same test"))
        ->check(CLI::Range(1, 9999))
        ->capture_default_str();
    packageCommand->add_option("--maintainer", packageMaintainer,
                               Say("отговорникът за пакета, \"Име <адрес>\" (по подразбиране: DEBFULLNAME и "
                                   "DEBEMAIL, както за собствените инструменти на Debian, или се пита)",
                                   "the package's maintainer, \"Name <address>\" (default: DEBFULLNAME and DEBEMAIL, "
                                   "as for Debian's own tools, or asked)"));
    // The parser has tested the revision's range and that folder and output are given before this
    // runs, so package does not repeat those checks.
    packageCommand->callback([&status] {
        status = package(packageFolder, packageOut, packageRunner, packageRevision, packageMaintainer);
    });

    previewCommand->callback(
        [&status] { status = preview(previewFolder, previewConfig, previewRunner, previewDry); });
}

}  // namespace kv::author
