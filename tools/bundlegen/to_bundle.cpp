/*
 * Converts the generator's model into the program's bundle and seals a whole test folder into
 * carrier bytes. Sealing runs in a fixed order: read the folder, let the caller check the model,
 * add the reveal effects, convert, seal. Problems gather along the way and are handed to the
 * caller together, and nothing is sealed if one of these steps found any.
 */
#include "to_bundle.h"


#include "common/language.h"
#include "common/test_limits.h"
#include "content/payload.h"
#include "effects.h"

namespace kv::bundlegen {

static_assert(testlimits::kMaxTestBytes < content::kMaxPayloadBytes,
              "a test the build takes must be one a program opens");

namespace {

QString q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::vector<QString> rows(const Rows& in) {
    std::vector<QString> out;
    out.reserve(in.size());
    for (const auto& row : in) out.push_back(q(row));
    return out;
}

// Count is deduced from both arrays, so a model and a bundle that disagree on the number of lists
// do not compile.
template <std::size_t Count>
void family(std::array<std::vector<QString>, Count>& out, const std::array<Rows, Count>& in) {
    for (std::size_t i = 0; i < Count; ++i) out[i] = rows(in[i]);
}

void pictures(std::array<std::optional<content::Picture>, kListCount>& out,
              const std::array<std::optional<PictureRef>, kListCount>& in, std::vector<Problem>& problems) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        // An empty slot stays empty in the output, so a picture keeps its index.
        if (!in[i]) continue;
        // The bytes the reader checked, never the file read again.
        const std::string& bytes = in[i]->bytes;
        if (bytes.empty()) {
            problems.push_back({in[i]->file.string(), 0, kv::tools::Say("не беше прочетен", "was not read")});
            continue;
        }
        out[i] = content::Picture{q(in[i]->resource), in[i]->width, in[i]->height,
                                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  q(in[i]->alt)};
    }
}

}  // namespace

std::optional<content::BundleData> toBundleData(const Model& model, std::vector<Problem>& problems) {
    content::BundleData d;
    family(d.textWyp, model.textWyp);
    family(d.listAwtori, model.listAwtori);
    family(d.distrak, model.distrak);
    family(d.otgowori, model.otgowori);
    family(d.textOpis, model.textOpis);
    d.grafikaSpiW = rows(model.grafikaSpiW);
    d.grafikaSpiO = rows(model.grafikaSpiO);
    family(d.revGraf, model.revGraf);
    // The caller's list may already hold entries, so success is judged by growth: with 2 before
    // and 3 after, one picture failed. Both picture sets are converted before the test, so the
    // caller hears of every picture without bytes.
    const auto before = problems.size();
    pictures(d.grafikaW, model.grafikaW, problems);
    pictures(d.grafikaO, model.grafikaO, problems);
    if (problems.size() != before) return std::nullopt;
    return d;
}

QByteArray sealTestFolder(const std::filesystem::path& folder, std::string_view effectsText,
                          const std::string& effectsName, const std::string& pictureNamePrefix,
                          const QString& runnerVersion, const content::TestKey& key,
                          std::vector<Problem>& problems, std::vector<std::filesystem::path>* filesRead,
                          const std::function<void(const Model&, std::vector<Problem>&)>& alsoCheck) {
    auto result = readTestFolder(folder, pictureNamePrefix);
    // Runs before the effects are added, so the check sees the model as the reader left it. What
    // it reports stops the sealing like a reader's problem.
    if (alsoCheck) alsoCheck(result.model, result.problems);
    // Filled before the problems are judged, so the caller gets the list for a folder that fails
    // too. The source file is listed even if it could not be read.
    if (filesRead != nullptr) {
        filesRead->push_back(folder / kSourceFileName);
        for (const auto* slots : {&result.model.grafikaW, &result.model.grafikaO}) {
            for (const auto& picture : *slots) {
                if (picture) filesRead->push_back(picture->file);
            }
        }
    }
    readRevealEffectsText(effectsText, effectsName, result.model, result.problems);
    problems.insert(problems.end(), result.problems.begin(), result.problems.end());
    // Tests this run's own problems, not the caller's list, where earlier entries may stand.
    if (!result.problems.empty()) return {};
    const auto data = toBundleData(result.model, problems);
    if (!data) return {};
    return content::SealBundle(*data, runnerVersion, key);
}

content::TestKey compiledTestKey(const content::BundleData& data) {
    // The key comes from the unsealed serialization, since sealing already needs a key. Equal
    // bundles give equal keys, and the fixed label keeps this use apart from other keys derived
    // from the same bytes.
    return content::TestKey::Derive(content::SerializeBundle(data), "kvarelon compiled-in test");
}

}  // namespace kv::bundlegen
