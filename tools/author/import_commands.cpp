#include "import_commands.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "bank.h"
#include "check.h"
#include "common/input_file.h"
#include "common/language.h"
#include "import.h"
#include "starting_config.h"

#ifdef KVARELON_AUTHOR_CONVERTS_PICTURES
#include <QBuffer>
#include <QImage>
#endif

namespace kv::author {

namespace fs = std::filesystem;
using namespace kv::authorimport;
using kv::tools::Say;

namespace {

// A Moodle export with its pictures inside is often several megabytes.
constexpr std::uintmax_t kMaxBankBytes = 64 * 1024 * 1024;
constexpr std::uintmax_t kMaxPictureBytes = 16 * 1024 * 1024;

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
    std::string descriptions = "before";
    std::string answerOrder = "shuffled";
    bool force = false;
    bool list = false;
};

std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

bool looksLikeXml(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes.substr(first, 1) == "<";
}

std::string errorWord() { return Say(": грешка: ", ": error: "); }
std::string warning() { return Say(": предупреждение: ", ": warning: "); }

// The bank's questions add up: carried, listed with the reason, left out.
std::string countsLine(const ImportResult& result) {
    std::string line = Say("Банката съдържа ", "The bank holds ") + std::to_string(result.total) +
                       (result.total == 1 ? Say(" въпрос", " question") : Say(" въпроса", " questions")) + ": " +
                       std::to_string(result.carried) + Say(" пренесени, ", " carried, ") +
                       std::to_string(result.listed) +
                       Say(" непренесени (всеки посочен с причината)", " not carried (each listed with the reason)");
    if (result.leftOut > 0)
        line += ", " + std::to_string(result.leftOut) + Say(" оставени настрана с --questions", " left out by --questions");
    return line + ".";
}

#ifdef KVARELON_AUTHOR_CONVERTS_PICTURES
std::optional<std::string> convertToPng(const std::string& bytes, std::string& why) {
    QImage image;
    if (!image.loadFromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        why = Say("е във формат, който инструментът не може да прочете (запишете я като PNG)",
                  "is in a format this tool cannot read (save it as PNG)");
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        why = Say("не може да бъде превърната в PNG", "cannot be converted to PNG");
        return std::nullopt;
    }
    return png.toStdString();
}
#endif

// Writes through a temporary file and a rename, so that a failed write never
// leaves half a file under the real name.
bool writeFile(const fs::path& path, const std::string& bytes, std::string& why) {
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            why = "cannot be written";
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        why = "cannot be written: " + error.message();
        return false;
    }
    return true;
}

int runImport(const ImportArguments& args) {
    std::string why;
    const auto input = toolinput::ReadInputFile(args.bank, kMaxBankBytes, kMaxBankBytes, why);
    if (!input) {
        std::cerr << args.bank << errorWord() << why << '\n';
        return 1;
    }
    const fs::path bankPath(args.bank);
    std::string format = args.format;
    if (format.empty()) {
        const std::string ext = lowerExtension(bankPath);
        format = ext == ".xml"                     ? "xml"
                 : ext == ".gift" || ext == ".txt" ? "gift"
                 : looksLikeXml(input->bytes)      ? "xml"
                                                   : "gift";
    }
    Bank bank;
    if (format == "xml") {
        bank = ReadMoodleXml(input->bytes);
    } else {
        const fs::path folder = bankPath.parent_path().empty() ? fs::path(".") : bankPath.parent_path();
        bank = ReadGift(input->bytes, [folder](const std::string& name, std::string& reason) {
            auto picture =
                toolinput::ReadInputFile(folder / name, kMaxPictureBytes, kMaxPictureBytes, reason);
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
    options.answerOrder = args.answerOrder == "bank" ? ImportOptions::AnswerOrder::Bank
                                                     : ImportOptions::AnswerOrder::Shuffled;
    options.descriptions = args.descriptions == "introduction" ? ImportOptions::Descriptions::Introduction
                                                                : ImportOptions::Descriptions::Before;
    options.bankName = bankPath.filename().string();
    fs::path out(args.out);
    options.folderName = (out.filename().empty() ? out.parent_path() : out).filename().string();
    options.folderPath = args.out;
#ifdef KVARELON_AUTHOR_CONVERTS_PICTURES
    options.convert = convertToPng;
#endif

    const ImportResult result = BuildTest(bank, options);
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
    if (args.out.empty()) {
        std::cerr << Say("kvarelon-author: import иска папката на теста, която да запише: -o ПАПКА (или --list)\n",
                         "kvarelon-author: import needs the test folder to write, -o FOLDER (or --list)\n");
        return 2;
    }
    for (const ImportNotice& n : result.notices) {
        std::cerr << args.bank;
        if (n.line > 0) std::cerr << ':' << n.line;
        std::cerr << (n.severity == "error" ? errorWord() : warning()) << n.text << '\n';
    }
    if (!result.ok) {
        return 1;
    }

    const fs::path toml = out / "test.toml";
    std::error_code error;
    if (fs::exists(toml, error) && !args.force) {
        std::cerr << toml.string()
                  << errorWord()
                  << Say("папката вече съдържа тест; изберете друга папка или добавете --force, за да го замените\n",
                         "the folder already holds a test; choose another folder, or add --force to replace it\n");
        return 1;
    }
    fs::create_directories(out, error);
    if (error || !fs::is_directory(out, error)) {
        std::cerr << out.string() << errorWord() << Say("папката не може да бъде създадена", "the folder cannot be made")
                  << (error ? ": " + error.message() : std::string()) << '\n';
        return 1;
    }
    std::vector<fs::path> written;
    const auto undo = [&written] {
        for (const fs::path& path : written) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    };
    // The pictures first and test.toml last: a folder with a test.toml is
    // whole.
    for (const OutputFile& picture : result.pictures) {
        const fs::path path = out / picture.name;
        if (!writeFile(path, picture.bytes, why)) {
            std::cerr << path.string() << errorWord() << why << '\n';
            undo();
            return 1;
        }
        written.push_back(path);
    }
    if (!writeFile(toml, result.toml, why)) {
        std::cerr << toml.string() << errorWord() << why << '\n';
        undo();
        return 1;
    }
    std::cout << toml.string() << ": " << result.carried << Say(" въпроса с по ", " questions with ") << result.answers
              << Say(" отговора от ", " answers each from ") << args.bank << " (" << bank.format << ")";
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
    // The starting configuration, unless the folder has one: a teacher's
    // own is never replaced.
    const fs::path config = out / kStartingConfigName;
    const bool hadConfig = fs::exists(config, error);
    if (!hadConfig && !writeFile(config, result.configuration, why)) {
        std::cerr << config.string() << errorWord() << why << '\n';
        return 1;
    }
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

int runCheck(const std::string& folder) {
    const std::vector<Finding> findings = CheckTestFolder(folder);
    int errors = 0;
    for (const Finding& f : findings) {
        std::cerr << FormatFinding(f) << '\n';
        errors += f.error ? 1 : 0;
    }
    const auto warnings = static_cast<int>(findings.size()) - errors;
    std::cout << folder << ": " << errors
              << (errors == 1 ? Say(" грешка", " error") : Say(" грешки", " errors")) << ", " << warnings
              << (warnings == 1 ? Say(" предупреждение", " warning") : Say(" предупреждения", " warnings"))
              << (errors == 0 ? Say("; тестът може да бъде изграден\n", "; the test can be built\n")
                              : Say("; тестът не може да бъде изграден\n", "; the test cannot be built\n"));
    return errors == 0 ? 0 : 1;
}

}  // namespace

void AddImportCommands(CLI::App& app, int& status) {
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
    import->add_flag("--force", args->force, Say("замества test.toml на папка, която вече има такъв",
                                                    "replace the test.toml of a folder that has one"));
    import->callback([args, &status] { status = runImport(*args);
});

auto folder = std::make_shared<std::string>();
CLI::App* check = app.add_subcommand(
    "check", Say("Проверява папка на тест както изграждането, с предупреждения; изходен код 1 при грешки",
                 "Check a test folder as the build does, with warnings; exit status 1 when it has errors"));
check->add_option("folder", *folder, Say("папката на теста (test.toml и картините му)",
                                              "the test folder (test.toml and its pictures)"))->required();
check->callback([folder, &status] { status = runCheck(*folder); });
}  // namespace kv::author

}  // namespace kv::author
