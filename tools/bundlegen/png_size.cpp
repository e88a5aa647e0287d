#include "png_size.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace kv::bundlegen {

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Signature, then the first chunk: length (4), type (4), width (4), height (4).
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 4 + 4;

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

std::optional<PngSize> readPngSize(std::string_view bytes, std::string& why) {
    if (bytes.size() < kHeaderBytes || !std::equal(kSignature.begin(), kSignature.end(),
                                                   reinterpret_cast<const unsigned char*>(bytes.data()))) {
        why = "is not a PNG picture";
        return std::nullopt;
    }
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint32_t chunkLength = bigEndian32(head + 8);
    const bool isIhdr = head[12] == 'I' && head[13] == 'H' && head[14] == 'D' && head[15] == 'R';
    const std::uint32_t width = bigEndian32(head + 16);
    const std::uint32_t height = bigEndian32(head + 20);
    // The PNG format limits both sides to 2^31 - 1 and forbids 0.
    if (chunkLength != 13 || !isIhdr || width == 0 || height == 0 || width > 0x7FFFFFFFu ||
        height > 0x7FFFFFFFu) {
        why = "is not a PNG picture (damaged header)";
        return std::nullopt;
    }
    return PngSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<PngSize> readPngSize(const std::filesystem::path& file, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return std::nullopt;
    }
    std::array<char, kHeaderBytes> head{};
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return readPngSize(std::string_view(head.data(), static_cast<std::size_t>(in.gcount())), why);
}

}  // namespace kv::bundlegen
