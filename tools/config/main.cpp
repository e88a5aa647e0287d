// kvarelon-config: the teacher's tool for the configuration file.
//
//   kvarelon-config build bulevi.toml [-o BULEVI.CFG]   readable -> binary
//   kvarelon-config dump BULEVI.CFG [-o bulevi.toml]    binary -> readable
//   ... --test PROGRAM-or-FOLDER                        and checked against that test
//
// Problems go to stderr as "file:line: problem"; the exit status is 1 then
// and no file is written. Usage errors give status 2 (CLI11's own codes).
// Input files over 1 MiB, directories, empty files and TOML nested too
// deeply are refused before anything parses them.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "common/input_file.h"
#include "common/language.h"
#include "config/configuration_text.h"
#include "config/setting_names.h"
#include "test_source.h"
#include "common/command_line.h"

namespace fs = std::filesystem;
using namespace kv::configtool;
using kv::tools::Say;

namespace {

// The input, or nothing after saying on stderr why it is refused.
std::optional<kv::toolinput::Input> readInput(const std::string& path, std::size_t readBytes) {
    // The limit applies to the size of the file and readBytes to how much of it is handed back.
    // build() passes the limit for both, so it gets the whole text; dump() asks for kReadBytes and
    // takes the true length from fileSize.
    std::string why;
    auto input = kv::toolinput::ReadInputFile(path, kv::toolinput::kMaxInputBytes, readBytes, why);
    if (!input) std::cerr << path << ": " << why << '\n';
    return input;
}

// Writes the bytes as they stand: binary mode keeps a platform from turning a 0x0A byte inside a
// record into two bytes. An existing file is truncated at once, so callers finish their checks
// before they come here. On failure nothing is printed; the caller reports it.
bool writeAll(const std::string& path, const char* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    // close() comes before the test because the stream buffers: a full disk may show only when the
    // last bytes are flushed, and close() records that failure in the stream's state.
    file.close();
    if (!file) {
        // A half-written .CFG could be mistaken for a usable one, so it is removed. The error code
        // keeps remove() from throwing, and its result doesn't matter because false is returned in
        // either case.
        std::error_code ignored;
        fs::remove(path, ignored);
        return false;
    }
    return true;
}

// Prints one problem in the form editors and compilers share, such as "bulevi.toml:12: warning:
// ...". A line of 0 or less means the problem belongs to no particular line, and the number is
// left out. The kind is put straight before the text, so it must bring its own colon and space.
void report(const std::string& file, const Problem& p, const char* kind) {
    std::cerr << file;
    if (p.line > 0) std::cerr << ':' << p.line;
    std::cerr << ": " << kind << p.text << '\n';
}

// The configuration against the test it is meant for: the program refuses
// another test's file (message 54), and a compulsory count above the
// number of questions is cut down to it, which is never what was meant.
// What the program reads of a test needs no key: its open block.
bool fitsTest(const Configuration& configuration, const std::optional<kv::bundlegen::TestFacts>& facts,
              const std::string& file) {
    // Without facts no test was named and there is nothing to compare; the configuration passes
    // without a message.
    if (!facts) return true;
    // Both checks run before the result is returned, so a teacher who has the wrong identifier and
    // too many compulsory questions sees both problems in one run.
    bool fits = true;
    const QString identifier = facts->identifier;
    // Only the configuration's side is put in capitals, so "bulevi" in the TOML file matches a
    // test whose facts say BULEVI.
    if (configuration.identifier.toUpper() != identifier) {
        std::cerr << file << Say(": идентификаторът ", ": the identifier ") << configuration.identifier.toStdString()
                  << Say(" не е този на теста, ", " is not the test's ") << identifier.toStdString()
                  << Say("; програмата на ", "; the program of ") << identifier.toStdString()
                  << Say(" търси \\TEST\\", " looks for \\TEST\\") << identifier.toStdString()
                  << Say(".CFG и отказва файла на друг тест\n", ".CFG and refuses another test's file\n");
        fits = false;
    }
    const int questions = facts->questionCount;
    // Settings are stored by number, and the name gives that number: "compulsory_questions" is 31,
    // so this reads settings[31]. The lookup is dereferenced without a check, so the name must
    // stay in the table of setting_names.cpp, spelled the same way.
    const int compulsory =
        configuration.settings[static_cast<std::size_t>(*SettingByName("compulsory_questions"))];
    // Equal counts fit: 20 compulsory of 20 questions pass, 21 of 20 are refused.
    if (compulsory > questions) {
        std::cerr << file << ": compulsory_questions = " << compulsory << Say(" е повече от ", " is more than the ")
                  << questions << Say(" въпроса на ", " questions of ") << identifier.toStdString() << "\n";
        fits = false;
    }
    if (fits)
        std::cout << file << Say(": пасва на теста ", ": fits the test ") << identifier.toStdString() << " ("
                  << questions << Say(" въпроса)\n", " questions)\n");
    return fits;
}

// An empty result has two meanings, and ok tells them apart: true when no test was named, false
// when a test was named but its facts couldn't be read. Callers must look at ok before they use
// the facts, because the checks that follow take missing facts as "nothing to check".
std::optional<kv::bundlegen::TestFacts> factsOf(const std::string& test, bool& ok) {
    ok = true;
    if (test.empty()) return std::nullopt;
    QString why;
    auto facts = kv::bundlegen::testFacts(QString::fromStdString(test), why);
    if (!facts) {
        std::cerr << test << ": " << why.toStdString() << '\n';
        ok = false;
    }
    return facts;
}

// The key the exam's configuration carries to the workstations: from --key
// (the test folder or its key file), else from the test folder --test names.
// It must open the program --test names. Nothing is needed for a test
// compiled in (the demo) or when no test is named.
bool findKey(const std::optional<kv::bundlegen::TestFacts>& facts, const std::string& test,
             const std::string& keyGiven, std::optional<kv::content::TestKey>& key) {
    // Returning true with key still empty means "go on without a key": build() then appends no key
    // record. False is kept for cases in which the file must not be written.
    if (!facts || facts->compiledIn) {
        if (!keyGiven.empty()) std::cerr << keyGiven << Say(": не се използва; ", ": not used; ") << test
                                         << Say(" носи ключа си\n", " holds its key\n");
        return true;
    }
    // An explicit --key wins over the test folder. When it is absent, source is the value of
    // --test, which is good for reading a key only if that is a folder; the two cases below sort
    // out the rest before the file is read.
    const std::string source = keyGiven.empty() ? test : keyGiven;
    // A folder that holds no key file yet is no error: the configuration is still written, without
    // a key, after a warning. With --key given this case is skipped and the key is read from
    // there.
    if (facts->folder && keyGiven.empty() &&
        !fs::exists(fs::path(test) / kv::bundlegen::kKeyFileName)) {
        std::cerr << test
                  << Say(": предупреждение: не е записан ключ: папката още няма ",
                         ": warning: no key written: the folder has no ")
                  << kv::bundlegen::kKeyFileName
                  << Say(", а програма, направена от нея с kvarelon-author, се отваря само с конфигурация, "
                         "направена след това\n",
                         " yet, and a program kvarelon-author builds from it opens only with a configuration "
                         "made after that build\n");
        return true;
    }
    // Here --test names a program and not a folder. The program can be checked against a key but
    // can't supply one, so without --key the build stops.
    if (!facts->folder && keyGiven.empty()) {
        std::cerr << test
                  << Say(": тестът е запечатан със собствен ключ, който се пази в папката на теста; посочете я "
                         "с --key ПАПКА (или посочете папката с --test)\n",
                         ": the test is sealed with a key of its own, which its test folder keeps; give it "
                         "with --key FOLDER (or name the folder with --test)\n");
        return false;
    }
    QString why;
    key = kv::bundlegen::readKeyFile(QString::fromStdString(source), why);
    if (!key) {
        std::cerr << source << ": " << why.toStdString() << '\n';
        return false;
    }
    // The key was read well, but it may come from another build of the same test. The ids are
    // compared only if the facts carry one; a folder without a known id is taken at its word.
    if (facts->keyId && *facts->keyId != key->id()) {
        std::cerr << source << Say(": този ключ не отваря ", ": this key does not open ") << test
                  << Say(" (папката е правена отново след това); направете програмата отново или посочете "
                         "ключа, с който е направена\n",
                         " (the folder was built again since); build the program again or give the key it was "
                         "built with\n");
        return false;
    }
    return true;
}

// A file checked against a sealed test must carry the key that opens it:
// without it the program starts no test on the day of the exam.
bool carriesKey(const std::string& file, const std::optional<kv::bundlegen::TestFacts>& facts,
                const std::string& test) {
    if (!facts || facts->compiledIn) return true;
    // The id to expect starts as the one in the facts. If the test is a folder with a readable key
    // file, that file's id replaces it; if the file can't be read, the id from the facts stays.
    std::optional<std::uint32_t> wanted = facts->keyId;
    if (facts->folder && fs::exists(fs::path(test) / kv::bundlegen::kKeyFileName)) {
        QString why;
        if (const auto key = kv::bundlegen::readKeyFile(QString::fromStdString(test), why)) wanted = key->id();
    }
    // With no id from either source there is nothing to hold the file against, so a missing key
    // record isn't reported either.
    if (!wanted) return true;
    kv::content::TestKey key;
    // The states are told apart because the remedies differ: a file without a key record was built
    // without the test's folder, a damaged record calls for a new build. Only Ok leaves the
    // switch, so below it key is filled and its id can be compared.
    switch (kv::content::KeyFromConfigurationFile(QString::fromStdString(file), key)) {
        case kv::content::KeyRecordState::Missing:
            std::cerr << file << Say(": не носи ключ; програмата на ", ": carries no key; the program of ")
                      << facts->identifier.toStdString()
                      << Say(" не започва тест без него (направете файла с --test и папката на теста)\n",
                             " starts no test without it (build the file with --test and the test's folder)\n");
            return false;
        case kv::content::KeyRecordState::Damaged:
            std::cerr << file << Say(": записът с ключа (запис ", ": its key record (record ")
                      << kv::content::kKeyRecord
                      << Say(") е повреден; направете файла отново\n", ") is damaged; build the file again\n");
            return false;
        case kv::content::KeyRecordState::Ok:
            break;
    }
    if (key.id() != *wanted) {
        std::cerr << file
                  << Say(": носи ключа на друго правене на теста, а не ключа на ",
                         ": carries the key of another build of the test, not the key of ")
                  << test << '\n';
        return false;
    }
    std::cout << file << Say(": носи ключа на ", ": carries the key of ") << test << '\n';
    return true;
}

// Takes the file through reading, parsing, the check against the test and the search for the key,
// and stops with status 1 at the first stage that fails. The output is opened last, so a refused
// configuration leaves an earlier .CFG untouched.
int build(const std::string& input, std::string output, const std::string& test, const std::string& keyGiven) {
    const auto text = readInput(input, kv::toolinput::kMaxInputBytes);
    if (!text) return 1;
    const ParseResult parsed = ParseConfiguration(text->bytes, input);
    // Warnings are printed even when errors follow, and don't stop the build. The string Say
    // returns lives until the call ends, which is long enough for the pointer passed to report().
    for (const Problem& p : parsed.warnings) report(input, p, Say("предупреждение: ", "warning: ").c_str());
    for (const Problem& p : parsed.errors) report(input, p, "");
    if (!parsed.ok()) return 1;
    // The test is looked at only after the text parsed without errors, since fitsTest() relies on
    // a complete configuration. The key comes after that, so a file for the wrong test is reported
    // as such and not as a key problem.
    bool ok = true;
    const auto facts = factsOf(test, ok);
    if (!ok || !fitsTest(parsed.configuration, facts, input)) return 1;
    std::optional<kv::content::TestKey> key;
    if (!findKey(facts, test, keyGiven, key)) return 1;

    std::string why;
    auto bytes = BuildFile(parsed.configuration, &why);
    if (!bytes) {
        std::cerr << input << ": " << why << '\n';
        return 1;
    }
    // The key in a record after those the program reads as settings and
    // grades: every reader of the file meets what it always met.
    if (key) bytes->append(kv::content::KeyRecord(*key));
    // The default name comes from the identifier in capitals, the form the program looks for:
    // identifier "bulevi" gives BULEVI.CFG in the current folder. With -o the name is used as
    // given.
    if (output.empty()) {
        const std::string identifier = parsed.configuration.identifier.toUpper().toStdString();
        if (!IsIdentifierWord(identifier)) {  // the parser refuses it already; never a path
            std::cerr << input << Say(": идентификаторът не може да даде име на файл; посочете -o\n",
                                      ": the identifier cannot name a file; give -o\n");
            return 1;
        }
        output = identifier + ".CFG";
    }
    if (!writeAll(output, bytes->constData(), static_cast<std::size_t>(bytes->size()))) {
        std::cerr << output << Say(": не може да бъде записан\n", ": cannot be written\n");
        return 1;
    }
    std::cout << output << ": " << bytes->size() << Say(" байта", " bytes")
              << (key ? Say(", с ключа на теста", ", with the test's key") : std::string())
              << Say("; копирайте го като \\TEST\\", "; copy it to \\TEST\\")
              << parsed.configuration.identifier.toUpper().toStdString()
              << Say(".CFG на работния компютър", ".CFG on the workstation")
              << (key ? Say(" в деня на изпита", " on the day of the exam") : std::string()) << "\n";
    return 0;
}

// Turns the binary file into TOML text. With --test that text is parsed again and put through the
// same comparison as in build(), and then the key record is checked in the file itself.
int dump(const std::string& input, const std::string& output, const std::string& test) {
    std::error_code error;
    // This comes before readInput(), which refuses an empty file too but without saying what the
    // program would do with it. A path that can't be examined falls through, and readInput() gives
    // the reason.
    if (fs::is_regular_file(input, error) && fs::file_size(input, error) == 0 && !error) {
        // The program does take it, so say what it would do with it.
        std::cerr << input
                  << Say(": е празен, не е файл, направен от kvarelon-config; програмата би започнала с всяка "
                         "настройка 0 и без да провери идентификатора и версията\n",
                         ": is empty, not a file kvarelon-config made; the program would start with"
                         " every setting 0 and without checking the identifier or the version\n");
        return 1;
    }
    const auto file = readInput(input, static_cast<std::size_t>(kReadBytes));
    if (!file) return 1;
    // The test uses the size of the whole file, not of the bytes read: the part that was read may
    // be cut short by kReadBytes and says nothing about whether the file ends on a record
    // boundary.
    if (file->fileSize % kv::config::kRecordSize != 0) {
        std::cerr << input << Say(": има ", ": has ") << file->fileSize
                  << Say(" байта, а не цял брой записи от ", " bytes, not a whole number of ")
                  << kv::config::kRecordSize
                  << Say(" байта (отрязан е или не е конфигурационен файл); програмата го отказва (съобщение 1)\n",
                         "-byte records (truncated or not a configuration file); the program refuses it "
                         "(message 1)\n");
        return 1;
    }
    // DumpFile gets the bytes read and the full size separately, because the file may be longer
    // than what was read.
    const std::string text =
        DumpFile(QByteArray(file->bytes.data(), static_cast<qsizetype>(file->bytes.size())),
                 static_cast<std::int64_t>(file->fileSize));
    if (!test.empty()) {
        // The readable form says what the program reads; checked as written.
        const ParseResult parsed = ParseConfiguration(text, input);
        if (!parsed.ok()) {
            for (const Problem& p : parsed.errors) report(input, p, "");
            return 1;
        }
        bool ok = true;
        const auto facts = factsOf(test, ok);
        // The conditions are tried from left to right and stop at the first failure, so a file
        // that belongs to another test isn't also reported for its key. The whole chain is the
        // condition of the ?: and gives status 0 only if each part holds.
        return ok && fitsTest(parsed.configuration, facts, input) && carriesKey(input, facts, test) ? 0 : 1;
    }
    if (output.empty()) {
        std::cout << text;
        return std::cout ? 0 : 1;
    }
    if (!writeAll(output, text.data(), text.size())) {
        std::cerr << output << Say(": не може да бъде записан\n", ": cannot be written\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{Say("Записва и проверява конфигурационния файл на тест на Кварелон",
                     "Writes and checks the configuration file of a Kvarelon test")};
    app.set_version_flag("--version", "kvarelon-config " KVARELON_VERSION);
    app.footer(
        Say("Входни файлове: най-много 1 MiB; идентификаторът е една дума от латински букви, цифри, '_' или "
            "'-'.\nПовече в ръководството kvarelon-config(1).",
            "Input files: at most 1 MiB; the identifier is one word of Latin letters, digits, '_' or '-'.\n"
            "More in the manual page kvarelon-config(1)."));
    // Exactly one subcommand must be given. The end of main() depends on this: whatever isn't
    // build is dump.
    app.require_subcommand(1);

    std::string buildInput;
    std::string buildOutput;
    CLI::App* buildCommand = app.add_subcommand(
        "build", Say("четима конфигурация TOML -> двоичен файл .CFG", "readable TOML configuration -> binary .CFG file"));
    buildCommand->add_option("input", buildInput, Say("конфигурацията TOML", "the TOML configuration"))->required();
    buildCommand->add_option("-o,--output", buildOutput,
                             Say("файлът .CFG, който да бъде записан (по подразбиране <идентификатор>.CFG)",
                                 "the .CFG file to write (default: <identifier>.CFG)"));

    std::string dumpInput;
    std::string dumpOutput;
    CLI::App* dumpCommand =
        app.add_subcommand("dump", Say("двоичен файл .CFG -> четим TOML, за да проверите какво казва",
                                       "binary .CFG file -> readable TOML, to check what it says"));
    dumpCommand->add_option("input", dumpInput, Say("файлът .CFG", "the .CFG file"))->required();
    dumpCommand->add_option("-o,--output", dumpOutput,
                            Say("файлът TOML, който да бъде записан (по подразбиране стандартният изход)",
                                "the TOML file to write (default: standard output)"));

    std::string test;
    // Both subcommands store --test in the same variable. They can't disturb each other, because
    // one run accepts a single subcommand.
    for (CLI::App* command : {buildCommand, dumpCommand}) {
        command->add_option("--test", test,
                            Say("проверява конфигурацията спрямо този тест: програмата му (име от PATH или път) "
                                "или папката му",
                                "check the configuration against this test: its program (a name on the PATH, or "
                                "a path) or its test folder"));
    }
    std::string key;
    // --key belongs to build alone, since dump writes no key; it checks the one already in the
    // file.
    buildCommand->add_option("--key", key,
                             Say("папката на теста (или нейният test.key), чийто ключ отваря програмата, посочена с "
                                 "--test; записва се във файла",
                                 "the test folder (or its test.key) whose key opens the program --test names; "
                                 "written into the file"));

    // A value here means the run is over, for instance after a usage error, and it is the exit
    // status. The option variables are to be used only after this line.
    if (const auto end = kv::tools::ParseCommandLine(app, argc, argv)) return *end;
    if (*buildCommand) return build(buildInput, buildOutput, test, key);
    return dump(dumpInput, dumpOutput, test);
}
