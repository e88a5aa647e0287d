#pragma once
// Width and height of a PNG picture, read from its signature and IHDR chunk
// so that the generator needs no image library.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::bundlegen {

struct PngSize {
    int width = 0;
    int height = 0;
};

// The size of the PNG picture in `file`, or nothing with `why` set when the
// file cannot be read or is not a PNG picture.
std::optional<PngSize> readPngSize(const std::filesystem::path& file, std::string& why);

// The same for the bytes of a picture held in memory.
std::optional<PngSize> readPngSize(std::string_view bytes, std::string& why);

// A PNG file walked chunk by chunk, each chunk's CRC checked, up to its
// IEND chunk: whatever follows IEND is not part of the picture.
struct PngFile {
    PngSize size;
    std::size_t length = 0;  // the picture's own bytes, the IEND chunk included
};

// Nothing, with `why` a sentence after the picture's name, when the bytes
// are not a whole PNG file: "is not a PNG picture", "is damaged: ...", "is
// cut short: ...".
std::optional<PngFile> walkPng(std::string_view bytes, std::string& why);

}  // namespace kv::bundlegen
