// libFuzzer target: any bytes as a Moodle XML question bank, imported as
// kvarelon-author import does: Qt's XML reader, libxml2's HTML parser for
// the texts, base64 pictures.

#include <cstdint>
#include <string_view>

#include "bank.h"
#include "fuzz_import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kv::fuzz::CheckImport(kv::authorimport::ReadMoodleXml(bytes));
    return 0;
}
