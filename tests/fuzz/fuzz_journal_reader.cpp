// libFuzzer target: any bytes as the answers journal that the program reads
// when a run is resumed and that kvarelon-results reads to recover one. Beyond
// the sanitizers' findings, the replay must stop at a sound place: what it
// calls valid is a prefix of the input, and reading that prefix alone gives
// the same record with nothing dropped.

#include <cstdint>
#include <cstdlib>

#include "record/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kv::journal::Replay replay = kv::journal::Read(bytes);
    if (replay.validBytes < 0 || replay.validBytes > bytes.size()) std::abort();
    if (replay.tornTail != (replay.validBytes < bytes.size())) std::abort();
    if (!replay.framed) return 0;
    const kv::journal::Replay again = kv::journal::Read(bytes.left(replay.validBytes));
    if (!(again.record == replay.record) || !(again.frame == replay.frame) || again.tornTail ||
        again.entries != replay.entries)
        std::abort();
    return 0;
}
