#pragma once
// Reads the reveal effects of explanation pictures: the orders in which the
// 10 x 10 tiles of a picture are painted, one list per effect.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "reader.h"

namespace kv::bundlegen {

inline constexpr int kRevealLists = 31;  // list 0 (count and notes), effects 1..30
inline constexpr int kRevealGrid = 10;   // tiles per side

// Fills model.revGraf from the effects file; every problem is reported with
// the file and line.
void readRevealEffects(const std::filesystem::path& file, Model& model, std::vector<Problem>& problems);
// The same for the file's text; `name` stands for the file in problems.
void readRevealEffectsText(std::string_view text, const std::string& name, Model& model,
                           std::vector<Problem>& problems);

}  // namespace kv::bundlegen
