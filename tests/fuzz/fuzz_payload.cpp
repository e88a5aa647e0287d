// libFuzzer target: any bytes as the test a program carries. The first byte
// chooses the door: 0 the plain bundle stream a sealed test opens to,
// anything else the sealed carrier with its footer, as a runner finds it at
// the end of its file. Beyond the sanitizers' findings: a stream that reads
// is written back to a stream that reads to the same bytes again, a refused
// stream says why, and a carrier gives a bundle exactly when it opens.

#include <cstdint>
#include <cstdlib>

#include "content/payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    if (data[0] == 0) {
        QString why;
        const auto bundle = kv::content::DeserializeBundle(rest, why);
        if (!bundle) {
            if (why.isEmpty()) std::abort();
            return 0;
        }
        const QByteArray once = kv::content::SerializeBundle(*bundle);
        const auto again = kv::content::DeserializeBundle(once, why);
        if (!again || kv::content::SerializeBundle(*again) != once) std::abort();
        return 0;
    }
    // The key the seed corpus is sealed with, so that mutations start from a
    // carrier that opens.
    static const auto key = kv::content::TestKey::Derive("fuzz", "kvarelon fuzz");
    const auto opened = kv::content::OpenPayload(rest, QString(), &key);
    if ((opened.status == kv::content::PayloadStatus::Ok) != opened.data.has_value()) std::abort();
    return 0;
}
