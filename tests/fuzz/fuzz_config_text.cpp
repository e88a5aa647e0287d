// libFuzzer target: any text as the readable (TOML) configuration that
// kvarelon-config build reads. Nothing may crash or hang, and whatever it
// builds must come back unchanged through dump and build again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/configuration_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv::configtool;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParseResult parsed = ParseConfiguration(text, "fuzz.toml");
    if (!parsed.ok()) return 0;
    if (!IsIdentifierWord(parsed.configuration.identifier.toStdString())) std::abort();
    const auto bytes = BuildFile(parsed.configuration, nullptr);
    if (!bytes) return 0;  // a text that the file cannot hold, reported as such
    const ParseResult back = ParseConfiguration(DumpFile(*bytes), "dump");
    if (!back.ok() || !(back.configuration == parsed.configuration)) std::abort();
    return 0;
}
