// libFuzzer target: any bytes as a GIFT question bank, imported as
// kvarelon-author import does. The GIFT parser is ours alone, so it is the
// one that most needs this.

#include <cstdint>
#include <string_view>

#include "bank.h"
#include "fuzz_import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kv::fuzz::CheckImport(kv::authorimport::ReadGift(bytes));
    return 0;
}
