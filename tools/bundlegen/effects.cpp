/*
 * Turns the TOML text of the reveal effects into rows of model.revGraf. The text is parsed whole
 * and checked at the top level, list 0 receives the count and the notes, and then each [[effect]]
 * table is checked and copied into the list with its own number. Findings go into the caller's
 * problem list and checking continues where it can, so one run can show several mistakes. The
 * lists may be partly filled when problems were added, so a caller has to look at the problems
 * before using the model. Rows are appended, not replaced.
 */
#include "effects.h"

#include <toml++/toml.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kv::bundlegen {

namespace {

// toml++ counts lines from 1, which leaves 0 free for a problem that belongs to no line.
long lineOf(const toml::node& node) { return static_cast<long>(node.source().begin.line); }

// Keeps references to the caller's model and problem list, so it must not outlive them. The
// functions below use it as a temporary for a single read.
class EffectsReader {
public:
    EffectsReader(const std::filesystem::path& file, Model& model, std::vector<Problem>& problems)
        : file_(file.string()), path_(file), model_(model), problems_(problems) {}

    void read() {
        std::ifstream in(path_, std::ios::binary);
        // A file that exists but cannot be opened gets the same report as an absent one.
        if (!in) {
            problem(0, "the reveal effects file is missing");
            return;
        }
        std::stringstream content;
        content << in.rdbuf();
        read(content.str());
    }

    void read(std::string_view text) {
        toml::table root;
        try {
            root = toml::parse(text, file_);
        } catch (const toml::parse_error& error) {
            // After a syntax error there is no table to check, so this is the only problem
            // reported and the model stays untouched.
            problem(static_cast<long>(error.source().begin.line), std::string(error.description()));
            return;
        }
        // An unknown key does not stop the reading. A misspelt [[efect]] is named here, and then
        // the count fails too, because no effects were found.
        for (const auto& [key, node] : root) {
            if (key.str() != "count" && key.str() != "notes" && key.str() != "effect") {
                problem(lineOf(node), "unknown field '" + std::string(key.str()) + "'");
            }
        }

        const toml::array* effects = nullptr;
        if (const toml::node* node = root.get("effect")) {
            effects = node->as_array();
            // This test also lets the code below dereference as_table() on any element without a
            // null check.
            if (effects == nullptr || !effects->is_array_of_tables()) {
                problem(lineOf(*node), "effects must be written as [[effect]] tables");
                return;
            }
        }
        const int written = effects == nullptr ? 0 : static_cast<int>(effects->size());
        // Reported at the first table that does not fit: index 30, which is effect 31. The loop at
        // the end stops at effect 30, so no index goes past the model's array.
        if (written > kRevealLists - 1) {
            problem(lineOf(*(*effects)[kRevealLists - 1].as_table()),
                    "effect " + std::to_string(kRevealLists) + " does not fit: there are at most " +
                        std::to_string(kRevealLists - 1) + " effects");
        }

        // The count is what the program divides by: it must name exactly the
        // effects that are written.
        const toml::node* countNode = root.get("count");
        // With no effects written the total is 0, and a count of 0 is refused as well, so a file
        // needs at least one effect to pass.
        if (countNode == nullptr || !countNode->is_integer()) {
            problem(countNode == nullptr ? 1 : lineOf(*countNode), "'count' must give the number of effects");
        } else if (const auto count = countNode->as_integer()->get(); count < 1 || count != written) {
            problem(lineOf(*countNode), "the count " + std::to_string(count) + " does not match the " +
                                            std::to_string(written) + " effects written");
        }

        // Row 0 is filled even when the count is unusable, with empty text, so the notes start at
        // row 1 in every case.
        Rows& head = model_.revGraf[0];
        head.push_back(countNode != nullptr && countNode->is_integer()
                           ? std::to_string(countNode->as_integer()->get())
                           : std::string());
        if (const toml::node* notes = root.get("notes")) {
            const toml::array* list = notes->as_array();
            if (list == nullptr) {
                problem(lineOf(*notes), "'notes' must be a list of texts");
            } else {
                for (const toml::node& note : *list) {
                    if (note.is_string()) {
                        head.push_back(note.as_string()->get());
                    } else {
                        problem(lineOf(note), "every note must be a text in quotes");
                    }
                }
            }
        }

        // Effects are numbered from 1 because list 0 is taken, while the TOML array starts at 0:
        // effect 1 is element 0.
        for (int k = 1; k <= written && k < kRevealLists; ++k) {
            readEffect(k, *(*effects)[static_cast<std::size_t>(k - 1)].as_table());
        }
    }

private:
    void problem(long line, std::string reason) {
        problems_.push_back(Problem{file_, line, std::move(reason)});
    }

    // Checks one effect and appends to its list only after the whole order has passed, so a
    // refused order leaves the list as it was.
    void readEffect(int k, const toml::table& effect) {
        const std::string where = "effect " + std::to_string(k);
        const long line = lineOf(effect);
        for (const auto& [key, node] : effect) {
            if (key.str() != "description" && key.str() != "order") {
                problem(lineOf(node), where + ": unknown field '" + std::string(key.str()) + "'");
            }
        }
        std::string description;
        // A missing description does not end the check, so mistakes in the order of the same
        // effect are still reported.
        if (const toml::node* node = effect.get("description"); node != nullptr && node->is_string()) {
            description = node->as_string()->get();
        } else {
            problem(node == nullptr ? line : lineOf(*node), where + " has no 'description' text");
        }

        const toml::node* orderNode = effect.get("order");
        const toml::array* rows = orderNode == nullptr ? nullptr : orderNode->as_array();
        if (rows == nullptr || rows->size() != static_cast<std::size_t>(kRevealGrid)) {
            problem(orderNode == nullptr ? line : lineOf(*orderNode),
                    where + ": 'order' must be a list of " + std::to_string(kRevealGrid) + " rows");
            return;
        }
        constexpr int kCells = kRevealGrid * kRevealGrid;
        // Both vectors run row by row and share indexes: the fifth cell of the third row is index
        // 24 in each, so a later problem can name the cell's own line.
        std::vector<int> steps;
        std::vector<long> lines;
        for (const toml::node& rowNode : *rows) {
            const toml::array* row = rowNode.as_array();
            if (row == nullptr || row->size() != static_cast<std::size_t>(kRevealGrid)) {
                problem(lineOf(rowNode),
                        where + ": every row of 'order' must hold " + std::to_string(kRevealGrid) + " steps");
                return;
            }
            for (const toml::node& cell : *row) {
                const auto* value = cell.as_integer();
                // The range is tested on the 64-bit value, before the cast to int and before the
                // step is used as an index into seenAt.
                if (value == nullptr || value->get() < 1 || value->get() > kCells) {
                    problem(lineOf(cell),
                            where + ": every step must be a whole number 1.." + std::to_string(kCells));
                    return;
                }
                steps.push_back(static_cast<int>(value->get()));
                lines.push_back(lineOf(cell));
            }
        }
        // Each step paints one tile: every step once, none twice.
        std::vector<int> seenAt(kCells + 1, -1);
        bool ok = true;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto step = static_cast<std::size_t>(steps[i]);
            // The loop goes on after a repeat: a step written three times gives two reports, at
            // its second and third places.
            if (seenAt[step] >= 0) {
                problem(lines[i], where + ": step " + std::to_string(steps[i]) + " is given twice");
                ok = false;
            }
            seenAt[step] = static_cast<int>(i);
        }
        for (int step = 1; step <= kCells && ok; ++step) {
            if (seenAt[static_cast<std::size_t>(step)] < 0) {
                problem(lineOf(*orderNode), where + ": step " + std::to_string(step) + " is missing");
                ok = false;
            }
        }
        if (!ok) {
            return;
        }
        // The finished list holds the 100 steps in rows 0 to 99 and the description in row 100.
        // The position tells the tile, the value tells when it is painted.
        Rows& list = model_.revGraf[static_cast<std::size_t>(k)];
        for (const int step : steps) {
            list.push_back(std::to_string(step));
        }
        list.push_back(description);
    }

    std::string file_;
    std::filesystem::path path_;
    Model& model_;
    std::vector<Problem>& problems_;
};

}  // namespace

void readRevealEffects(const std::filesystem::path& file, Model& model, std::vector<Problem>& problems) {
    EffectsReader(file, model, problems).read();
}

// The name takes the place of the path, but it is never opened, because this calls the overload
// that takes text.
void readRevealEffectsText(std::string_view text, const std::string& name, Model& model,
                           std::vector<Problem>& problems) {
    EffectsReader(name, model, problems).read(text);
}

}  // namespace kv::bundlegen
