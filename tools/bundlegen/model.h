#pragma once
// The bundle as the generator builds it: the same lists the program reads,
// held as UTF-8 text until they are written out as C++.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::bundlegen {

inline constexpr int kListCount = 41;  // list indexes 0..40
inline constexpr int kMaxQuestions = kListCount - 1;
inline constexpr int kMinQuestions = 5;
inline constexpr int kMinAnswers = 2;
inline constexpr int kMaxAnswers = 6;
inline constexpr int kAnswerRows = 8;  // help, answers 1..6, argument slot
inline constexpr int kArgumentRow = 7;
inline constexpr int kKeyLength = 7;

using Rows = std::vector<std::string>;

struct PictureRef {
    std::string resource;  // the picture's name in the program
    int width = 0;
    int height = 0;
    std::filesystem::path file;  // the PNG file in the test folder
    std::string bytes;           // the picture's own bytes, up to its IEND chunk
    std::uintmax_t fileSize = 0;  // the file's size: more than `bytes` when something follows IEND
    long line = 0;                // the line of test.toml that names it
    std::string where;            // "question 3: picture"
    std::string alt;              // its text alternative; empty when the author gave none
};

struct Model {
    std::array<Rows, kListCount> textWyp;
    std::array<Rows, 2> listAwtori;
    std::array<Rows, kListCount> distrak;
    std::array<Rows, 2> otgowori;
    std::array<Rows, kListCount> textOpis;
    Rows grafikaSpiW;
    Rows grafikaSpiO;
    std::array<std::optional<PictureRef>, kListCount> grafikaW;
    std::array<std::optional<PictureRef>, kListCount> grafikaO;
    std::array<Rows, 31> revGraf;  // reveal effects: 0 count and notes, 1..30 the orders
};

// Fixed row-0 texts of the tables the author never writes by hand.
inline constexpr const char* kKeysHeader =
    "Верните отговори - въвеждат се с цифри, като този ред се счита за нулев";
inline constexpr const char* kWeightsHeader =
    "Тежест на въпрои - въвеждат се с цифри, като този ред се счита за нулев";
inline constexpr const char* kEnlargedKindsHeader =
    "Всеки ред отразява вида графика за въпрос като този ред е нулев";
inline constexpr const char* kQuestionKindsHeader = "0";

}  // namespace kv::bundlegen
