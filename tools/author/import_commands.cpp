/*
 * Makes a test folder out of a question bank, and checks a test folder that exists already, as two
 * subcommands of one command line. The parser fills a shared set of arguments and runs the chosen
 * callback, whose return value becomes the caller's exit status. An import goes one way: read the
 * bytes, settle format and encoding, parse them into a Bank, let BuildTest turn that into files
 * and notices, report, measure against the build's limits, and write as the last step. Refusals
 * before that step therefore leave the target folder untouched. Problems go to std::cerr and
 * results to std::cout.
 */
#include "import_commands.h"

#include <QStringDecoder>

#include <filesystem>
#include <iostream>
#include <memory>

#include "bank.h"
#include "check.h"
#include "common/input_file.h"
#include "common/language.h"
#include "common/safe_files.h"
#include "common/test_limits.h"
#include "import.h"
#include "pictures.h"
#include "starting_config.h"
#include "write_folder.h"


namespace kv::author {

namespace fs = std::filesystem;
using namespace kv::authorimport;
using kv::tools::Say;

namespace {

// A Moodle export with its pictures inside is often several megabytes.
constexpr std::uintmax_t kMaxBankBytes = 64 * 1024 * 1024;
using testlimits::kMaxPictureBytes;

// Why the build would refuse the test the import made, by the limits of
// test_limits.h, or nothing.
std::optional<std::string> tooLargeForTheBuild(const ImportResult& result) {
    // The comparison is strict: a source of exactly kMaxSourceBytes passes. The search for the
    // largest question runs on the refusal path alone, to give the author something to act on.
    if (result.toml.size() > testlimits::kMaxSourceBytes) {
        // The question that takes the most, to shorten or leave out.
        std::size_t largest = 0;
        // Counts the questions of the test that was made, from 1, so with --questions or uncarried
        // questions the number can differ from the one in the bank. It stays 0 if the text holds
        // no question header.
        int which = 0;
        int number = 0;
        // A question reaches from its header to the line break before the next one, the last to
        // the end of the text. With headers at 100 and 400, the search finds the line break at
        // 399, the first question measures 299 bytes and the walk goes on at 400. The searches for
        // later headers ask for a line break in front, so the same characters in the middle of a
        // line do not count as a header.
        for (std::size_t at = result.toml.find("[[question]]"); at != std::string::npos;) {
            const std::size_t next = result.toml.find("\n[[question]]", at + 1);
            const std::size_t size = (next == std::string::npos ? result.toml.size() : next) - at;
            ++number;
            // Of two questions of the same size the earlier one is named.
            if (size > largest) {
                largest = size;
                which = number;
            }
            // npos has to pass through unchanged: npos + 1 wraps round to 0, and the loop would
            // start again at the top and not end.
            at = next == std::string::npos ? next : next + 1;
        }
        return "the test.toml made from this bank would have " + std::to_string(result.toml.size()) +
               " bytes, and a test source is at most " + testlimits::MiB(testlimits::kMaxSourceBytes) +
               ", so the build would refuse it; question " + std::to_string(which) + " of the test alone takes " +
               std::to_string(largest) + " bytes: leave out or shorten questions (--questions)";
    }
    // The sum starts with the source, so the limit applies to the text and the pictures together.
    // The starting configuration is not counted here.
    std::uintmax_t carried = result.toml.size();
    for (const OutputFile& picture : result.pictures) carried += picture.bytes.size();
    if (carried > testlimits::kMaxTestBytes) {
        return "the test made from this bank would take " + std::to_string(carried) +
               " bytes with its pictures, and a test program carries at most " +
               testlimits::MiB(testlimits::kMaxTestBytes) +
               ", so the build would refuse it: leave out questions with large pictures (--questions)";
    }
    return std::nullopt;
}

// What the command line leaves for runImport. An empty string means that the option was not given;
// for answers and fill the optional says so, and BuildTest receives that difference as it is.
struct ImportArguments {
    std::string bank;
    std::string out;
    std::string format;
    std::optional<int> answers;
    std::optional<std::string> fill;
    std::string questions;
    std::string subject;
    std::string topic;
    std::string author;
    std::string identifier;
    // This default and the next must be words that the IsMember checks in AddImportCommands allow,
    // because runImport compares them by their exact spelling.
    std::string descriptions = "before";
    std::string answerOrder = "shuffled";
    bool force = false;
    bool list = false;
};

// Lowers A to Z alone and leaves every other byte as it is, so the result does not depend on the
// locale: BANK.XML gives .xml, and a name without a dot gives an empty string.
std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// A GIFT file saved as UTF-16 (Windows' "Unicode"), with its byte order
// mark or without: as UTF-8, or nothing when it is not UTF-16. Without the
// mark, text mostly of Latin letters, digits and marks has every second
// byte zero; Cyrillic text has 0x04 there.
std::optional<std::string> fromUtf16(std::string_view bytes) {
    // Stays empty until a byte order mark or the counting below settles the encoding; if it is
    // still empty after that, the bytes are not taken for UTF-16.
    std::optional<QStringConverter::Encoding> encoding;
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        encoding = QStringConverter::Utf16LE;
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        encoding = QStringConverter::Utf16BE;
    } else if (bytes.size() >= 8 && bytes.size() % 2 == 0) {
        // Without a mark the bytes are counted in pairs. Text shorter than four pairs is too
        // little to judge by, and an odd length cannot be whole UTF-16.
        std::size_t even = 0;
        std::size_t odd = 0;
        // At most the first 4096 bytes, or 2048 pairs, are looked at, so a bank of many megabytes
        // costs no more than a small one.
        const std::size_t sample = std::min<std::size_t>(bytes.size(), 4096);
        for (std::size_t i = 0; i + 1 < sample; i += 2) {
            const auto high = [](char c) { return c == '\0' || c == '\x04'; };
            even += high(bytes[i]) ? 1 : 0;
            odd += high(bytes[i + 1]) ? 1 : 0;
        }
        const std::size_t pairs = sample / 2;
        // Little endian puts the high byte second. "Въпрос" is six pairs with 0x04 in each second
        // byte: odd is 6 and even 0, so 60 >= 54 and 0 < 6 hold. Requiring few such bytes on the
        // other side keeps a run of zero bytes, which scores on both, from passing as either
        // order. The multiplications spare a division and its rounding.
        if (odd * 10 >= pairs * 9 && even * 10 < pairs) encoding = QStringConverter::Utf16LE;
        if (even * 10 >= pairs * 9 && odd * 10 < pairs) encoding = QStringConverter::Utf16BE;
    }
    if (!encoding) return std::nullopt;
    // Stateless makes a character cut off at the end an error, where a decoder that keeps state
    // would hold it back and wait for more input.
    QStringDecoder decode(*encoding, QStringConverter::Flag::Stateless);
    // The decoder hands back a proxy, and the work is done when that becomes a QString. The type
    // has to be spelled out here, or hasError() below would be asked before anything was decoded.
    const QString text = decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // A wrong guess ends here as "not UTF-16", and the caller goes on with the bytes as they were
    // read.
    if (decode.hasError()) return std::nullopt;
    return text.toStdString();
}

// Looks for '<' as the first character after an optional UTF-8 mark and blanks. The view is a
// copy, so dropping the mark does not shift the caller's bytes. Empty or blank input is not XML,
// which makes runImport read it as GIFT.
bool looksLikeXml(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    // The npos test has to come first, since substr throws when it is given a start beyond the
    // end.
    return first != std::string_view::npos && bytes.substr(first, 1) == "<";
}

// Both words bring their own colons, because they are printed straight after a path or a path and
// line number.
std::string errorWord() { return Say(": грешка: ", ": error: "); }
std::string warning() { return Say(": предупреждение: ", ": warning: "); }

// The bank's questions add up: carried, listed with the reason, left out.
std::string countsLine(const ImportResult& result) {
    std::string line = Say("Банката съдържа ", "The bank holds ") + std::to_string(result.total) +
                       (result.total == 1 ? Say(" въпрос", " question") : Say(" въпроса", " questions")) + ": " +
                       std::to_string(result.carried) + Say(" пренесени, ", " carried, ") +
                       std::to_string(result.listed) +
                       Say(" непренесени (всеки посочен с причината)", " not carried (each listed with the reason)");
    // The part about --questions is added when the option really left something out; otherwise the
    // sentence ends after the carried and the listed questions.
    if (result.leftOut > 0)
        line += ", " + std::to_string(result.leftOut) + Say(" оставени настрана с --questions", " left out by --questions");
    return line + ".";
}


// Returns 0 when the folder was written or the list shown, 1 when the bank or the result is
// refused, and 2 when the options themselves are at fault.
int runImport(const ImportArguments& args) {
    std::string why;
    auto input = toolinput::ReadInputFile(args.bank, kMaxBankBytes, kMaxBankBytes, why);
    if (!input) {
        std::cerr << args.bank << errorWord() << why << '\n';
        return 1;
    }
    const fs::path bankPath(args.bank);
    std::string format = args.format;
    // Worked out before the format is known, because looksLikeXml needs readable text to judge a
    // UTF-16 file that has no telling extension.
    const auto utf16 = fromUtf16(input->bytes);
    // A given --format wins, then the extension, and the content is looked at last. A file named
    // bank.txt is thus read as GIFT even if it begins with '<', unless --format xml says
    // otherwise.
    if (format.empty()) {
        const std::string ext = lowerExtension(bankPath);
        format = ext == ".xml"                                       ? "xml"
                 : ext == ".gift" || ext == ".txt"                   ? "gift"
                 : looksLikeXml(utf16 ? *utf16 : input->bytes) ? "xml"
                                                                     : "gift";
    }
    Bank bank;
    if (format == "xml") {
        // XML names its encoding itself, so the reader gets the bytes from the file and not the
        // text converted above.
        bank = ReadMoodleXml(input->bytes);
    } else {
        // A bare name such as bank.gift has an empty parent path; the current folder stands in for
        // it.
        const fs::path folder = bankPath.parent_path().empty() ? fs::path(".") : bankPath.parent_path();
        // Pictures are read by their names in the bank's folder, never
        // through a link out of it.
        std::string folderWhy;
        // A folder that cannot be opened does not stop the import here. The reason is kept and
        // reported for a picture the bank asks for, so a bank without pictures is not held up by
        // it.
        auto bankFolder = toolfiles::OpenFolder(folder, folderWhy);
        // UTF-16 read as such, never as Windows-1251.
        if (utf16) input->bytes = *utf16;
        // The callback holds references to locals of this block and must not be called after the
        // block has ended. An empty result tells the reader that the picture is not to be had,
        // with the reason filled in.
        bank = ReadGift(input->bytes, [&bankFolder, &folderWhy](const std::string& name, std::string& reason) {
            std::optional<toolinput::Input> picture;
            if (!bankFolder) {
                reason = "cannot be read: the bank's folder " + folderWhy;
            } else {
                picture = toolinput::ReadInputFileIn(bankFolder->get(), name, kMaxPictureBytes, kMaxPictureBytes,
                                                     reason);
            }
            if (!picture) {
                reason = "next to the bank " + reason;
                return std::optional<std::string>();
            }
            return std::optional<std::string>(std::move(picture->bytes));
        });
    }

    ImportOptions options;
    options.answers = args.answers;
    options.fill = args.fill;
    if (!args.questions.empty()) {
        // Without --questions the selection in options keeps its default. A list that does not
        // parse is a wrong command line, hence status 2 and not 1.
        const auto ranges = ParseQuestionRanges(args.questions);
        if (!ranges) {
            std::cerr << "kvarelon-author: --questions " << args.questions
                      << Say(" не е списък от номера на въпроси, например 1-10,12\n",
                             " is not a list of question numbers such as 1-10,12\n");
            return 2;
        }
        options.select = *ranges;
    }
    options.subject = args.subject;
    options.topic = args.topic;
    options.author = args.author;
    options.identifier = args.identifier;
    // One comparison is enough for a choice of two, because the parser has already turned away any
    // other word; the same goes for the descriptions below.
    options.answerOrder = args.answerOrder == "bank" ? ImportOptions::AnswerOrder::Bank
                                                     : ImportOptions::AnswerOrder::Shuffled;
    options.descriptions = args.descriptions == "introduction" ? ImportOptions::Descriptions::Introduction
                                                                : ImportOptions::Descriptions::Before;
    options.bankName = bankPath.filename().string();
    fs::path out(args.out);
    // A path with a slash at its end has an empty last part: my-test/ gives an empty filename, and
    // its parent path my-test supplies the name. Without the slash the path itself does.
    options.folderName = (out.filename().empty() ? out.parent_path() : out).filename().string();
    options.folderPath = args.out;
    // Every picture as the window will decode it: one larger than it can
    // show is scaled down (and listed), another format converted to PNG.
    options.fit = [](const std::string& bytes, std::string& note, std::string& reason) -> std::optional<std::string> {
        // On a refusal the callback returns nothing and leaves the reason; the note is set when
        // the picture is accepted.
        auto picture = PictureForWindow(bytes, reason);
        if (!picture) return std::nullopt;
        // Measured after the conversion, because the PNG made from a picture can be larger than
        // the file it came from.
        if (picture->png.size() > kMaxPictureBytes) {
            reason = "has " + std::to_string(picture->png.size()) + " bytes as a PNG file; a picture is at most " +
                     testlimits::MiB(kMaxPictureBytes);
            return std::nullopt;
        }
        note = std::move(picture->note);
        return std::move(picture->png);
    };

    // Runs for --list as well, so the listing shows what these very options would do with each
    // question.
    const ImportResult result = BuildTest(bank, options);
    // Stands before the test for -o, which a listing does not need. Notices other than errors are
    // not printed in this mode.
    if (args.list) {
        for (const ImportNotice& n : result.notices) {
            if (n.severity == "error") {
                std::cerr << args.bank << (n.line > 0 ? ":" + std::to_string(n.line) : std::string())
                          << errorWord() << n.text << '\n';
            }
        }
        for (const std::string& line : result.listing) std::cout << line << '\n';
        if (!result.listing.empty()) std::cout << countsLine(result) << '\n';
        return result.listing.empty() ? 1 : 0;  // empty: the bank could not be read
    }
    // Asked here because the parser cannot mark -o as required while --list works without it.
    if (args.out.empty()) {
        std::cerr << Say("kvarelon-author: import иска папката на теста, която да запише: -o ПАПКА (или --list)\n",
                         "kvarelon-author: import needs the test folder to write, -o FOLDER (or --list)\n");
        return 2;
    }
    // Printed before result.ok is looked at: when the import fails, these notices are the
    // explanation the author gets.
    for (const ImportNotice& n : result.notices) {
        std::cerr << args.bank;
        if (n.line > 0) std::cerr << ':' << n.line;
        std::cerr << (n.severity == "error" ? errorWord() : warning()) << n.text << '\n';
    }
    if (!result.ok) {
        return 1;
    }
    // The last check before the disk is touched, so its message can truthfully say that nothing
    // was written.
    if (const auto tooLarge = tooLargeForTheBuild(result)) {
        std::cerr << args.bank << ": error: " << *tooLarge << "; nothing was written\n";
        return 1;
    }

    // Written whole into a new folder beside -o, which then takes its place
    // in one step: a failure leaves the folder as it was.
    const fs::path toml = out / "test.toml";
    std::vector<OutputFile> files = result.pictures;
    files.push_back(OutputFile{"test.toml", result.toml});
    // The starting configuration, unless the folder has one: a teacher's
    // own is never replaced (it is carried over with her other files).
    const fs::path config = out / kStartingConfigName;
    std::error_code error;
    // Asked before the write, since afterwards the file is there either way. The answer decides
    // both whether a configuration joins the files and what the closing lines say about it.
    const bool hadConfig = fs::exists(config, error);
    if (!hadConfig) files.push_back(OutputFile{kStartingConfigName, result.configuration});
    // Without --force a folder that already holds a test.toml is refused in this call, and the
    // refusal comes back as written.why.
    const FolderWriteResult written = WriteTestFolder(out, files, args.force);
    if (!written.ok) {
        std::cerr << written.file << errorWord() << written.why << '\n';
        return 1;
    }
    std::cout << toml.string() << ": " << result.carried << Say(" въпроса с по ", " questions with ") << result.answers
              << Say(" отговора от ", " answers each from ") << args.bank << " (" << bank.format << ")";
    // Notices of any severity count here, as the loop above printed them all.
    const auto warnings = static_cast<int>(result.notices.size());
    if (warnings > 0)
        std::cout << "; " << warnings
                  << (warnings == 1 ? Say(" предупреждение по-горе", " warning above")
                                    : Say(" предупреждения по-горе", " warnings above"));
    std::cout << ".\n" << countsLine(result) << '\n';
    if (result.scoreChanges > 0)
        std::cout << result.scoreChanges
                  << Say(" от пренесените въпроси се оценяват различно от Moodle; всеки е посочен по-горе с това, "
                         "което тестът зачита вместо това.\n",
                         " of the carried questions score differently from Moodle; each is named above with what "
                         "the test counts instead.\n");
    for (const std::string& note : written.notes) std::cout << note << '\n';
    std::cout << config.string()
              << (hadConfig ? Say(": запазена както е (конфигурацията от по-ранен внос или ваша)\n",
                                  ": kept as it was (the configuration of an earlier import, or your own)\n")
                            : Say(": начална конфигурация за изпит с този тест\n",
                                  ": a starting configuration for an exam with this test\n"));
    std::cout << Say("Следва: прегледайте теста, после\n", "Next: look the test over, then\n")
              << "  kvarelon-author check " << out.string() << '\n'
              << "  kvarelon-author preview " << out.string() << '\n'
              << "  kvarelon-config build " << config.string() << " --test " << out.string() << " -o "
              << result.identifier
              << Say(".CFG   (копирайте го в \\TEST\\ на всеки работен компютър)\n",
                     ".CFG   (copy it to \\TEST\\ on every workstation)\n");
    return 0;
}

// Prints the findings one to a line, then a summary. Warnings alone still give status 0.
int runCheck(const std::string& folder) {
    const std::vector<Finding> findings = CheckTestFolder(folder);
    int errors = 0;
    for (const Finding& f : findings) {
        std::cerr << FormatFinding(f) << '\n';
        errors += f.error ? 1 : 0;
    }
    // A finding is either an error or a warning, so the rest are warnings: five findings with two
    // errors leave three.
    const auto warnings = static_cast<int>(findings.size()) - errors;
    std::cout << folder << ": " << errors
              << (errors == 1 ? Say(" грешка", " error") : Say(" грешки", " errors")) << ", " << warnings
              << (warnings == 1 ? Say(" предупреждение", " warning") : Say(" предупреждения", " warnings"))
              << (errors == 0 ? Say("; тестът може да бъде изграден\n", "; the test can be built\n")
                              : Say("; тестът не може да бъде изграден\n", "; the test cannot be built\n"));
    return errors == 0 ? 0 : 1;
}

}  // namespace

// Registers both subcommands. The callbacks run later, while the command line is parsed, so the
// caller's status has to outlive that parse.
void AddImportCommands(CLI::App& app, int& status) {
    // The options store references into this object, and this function has returned by the time
    // they are filled. The copy of the pointer in the import callback keeps the object alive until
    // then.
    auto args = std::make_shared<ImportArguments>();
    CLI::App* import =
        app.add_subcommand("import", Say("Създава папка на тест от банка с въпроси в Moodle XML или GIFT",
                                         "Make a test folder from a Moodle XML or GIFT question bank"));
    import
        ->add_option("bank", args->bank, Say("банката с въпроси: файл Moodle XML (.xml) или GIFT (.gift, .txt)",
                         "the question bank: a Moodle XML (.xml) or GIFT (.gift, .txt) file"))
        ->required();
    import->add_option("-o,--output", args->out, Say("папката на теста, която да бъде записана (test.toml, картините и config.toml)",
                                             "the test folder to write (test.toml, the pictures and config.toml)"));
    import->add_flag("--list", args->list,
                     Say("не записва нищо; изрежда всеки въпрос от банката с номера му и какво би станало с него",
                         "write nothing; list every question of the bank by number with what would become of it"));
    import->add_option("--format", args->format, Say("xml или gift (по подразбиране по името и съдържанието на файла)",
                                                      "xml or gift (by default from the file's name and content)"))
        ->check(CLI::IsMember({"xml", "gift"}));
    import
        ->add_option("--answers", args->answers,
                     Say("отговори на въпрос, 2..6 (по подразбиране броят, който имат повечето въпроси)",
                         "answers per question, 2..6 (by default the count most questions have)"))
        ->check(CLI::Range(2, 6));
    import->add_option(
        "--fill", args->fill,
        Say("попълва липсващите места на въпроси с по-малко отговори с този (грешен) отговор",
            "fill the missing answer places of questions with fewer answers with this (wrong) answer"));
    import->add_option("--questions", args->questions,
                       Say("пренася само тези въпроси от банката, по номер: 1-10,15",
                           "carry only these questions of the bank, by number: 1-10,15"));
    import->add_option("--subject", args->subject, Say("предметът на теста (надписът на прозореца при старта; по подразбиране от категориите на банката)",
                                                          "the test's subject (window caption at start; by default from the bank's categories)"));
    import->add_option("--topic", args->topic, Say("темата на теста (по подразбиране категорията на банката)",
                                                      "the test's topic (by default the bank's category)"));
    import->add_option("--author", args->author, Say("редът за автора", "the author line"));
    import->add_option("--identifier", args->identifier,
                       Say("идентификаторът на теста (по подразбиране от името на папката)",
                           "the test's identifier (by default from the folder's name)"));
    import
        ->add_option("--descriptions", args->descriptions,
                     Say("къде отива описание (текст без отговори): before – пред текста на всеки въпрос след него "
                         "(по подразбиране); introduction – във въведението на теста",
                         "where a description (a text without answers) goes: before, the text before each "
                         "question after it (the default); introduction, the test's introduction"))
        ->check(CLI::IsMember({"before", "introduction"}));
    import
        ->add_option("--answer-order", args->answerOrder,
                     Say("shuffled – отговорите на всеки въпрос, който банката позволява да се разбърква, в собствен "
                         "ред, верните отговори разпределени по местата (по подразбиране); bank – редът в банката",
                         "shuffled: the answers of each question the bank lets be shuffled in an order of their "
                         "own, the right answers spread over the places (the default); bank: the bank's order"))
        ->check(CLI::IsMember({"shuffled", "bank"}));
    import->add_flag("--force", args->force, Say("замества теста на папка, която вече има такъв; другите ѝ файлове остават",
                                                    "replace the test of a folder that holds one; its other files stay"));
    import->callback([args, &status] { status = runImport(*args);
});

// Shared for the same reason as the import's arguments: the option writes into the string after
// this function is gone.
auto folder = std::make_shared<std::string>();
CLI::App* check = app.add_subcommand(
    "check", Say("Проверява папка на тест както изграждането, с предупреждения; изходен код 1 при грешки",
                 "Check a test folder as the build does, with warnings; exit status 1 when it has errors"));
check->add_option("folder", *folder, Say("папката на теста (test.toml и картините му)",
                                              "the test folder (test.toml and its pictures)"))->required();
// Capturing the pointer by value is what keeps the string alive; a reference to the local pointer
// would dangle by the time of the call.
check->callback([folder, &status] { status = runCheck(*folder); });
}  // namespace kv::author

}  // namespace kv::author
