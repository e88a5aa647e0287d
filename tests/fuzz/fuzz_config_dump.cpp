// libFuzzer target: any bytes as a binary configuration file, described by
// kvarelon-config dump. The description must be TOML the tool's own reader
// takes without a syntax error, whatever the file holds.

#include <cstdint>
#include <cstdlib>

#include "config/configuration_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::string dump = kv::configtool::DumpFile(bytes);
    if (dump.empty()) std::abort();
    // Identifiers and labels of a foreign file may be refused; the syntax never.
    const kv::configtool::ParseResult back = kv::configtool::ParseConfiguration(dump, "dump");
    for (const auto& e : back.errors)
        if (e.text.find("Error while parsing") != std::string::npos ||
            e.text.find("nests") != std::string::npos)
            std::abort();
    return 0;
}
