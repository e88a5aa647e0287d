// libFuzzer target: any bytes as a results file that the class report reads
// from a teacher's folder. Beyond the sanitizers' findings: a file read as
// whole is whole (questions numbered 1..N, masks of the key's width, the
// validity agreeing with the answers), and a refusal always says why.

#include <cstdint>
#include <cstdlib>

#include "results/results_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kv::results::ReadOutcome outcome = kv::results::ReadResults(bytes);
    if (!outcome.record) {
        if (outcome.failure == kv::results::ReadFailure::None || outcome.reason.isEmpty()) std::abort();
        return 0;
    }
    const kv::results::ResultsRecord& r = *outcome.record;
    if (r.questions.empty() || r.answerCount < 1 || r.answerCount > 6) std::abort();
    int number = 0;
    for (const kv::results::QuestionRecord& q : r.questions) {
        if (q.number != ++number) std::abort();
        if (q.given.size() != r.answerCount || q.key.size() != r.answerCount || q.helpFlags.size() != 5) std::abort();
        const int validity = !q.given.contains(QLatin1Char('1')) ? 0 : (q.given == q.key ? 1 : -1);
        if (q.validity != validity) std::abort();
    }
    return 0;
}
