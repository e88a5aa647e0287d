#pragma once
// Every picture decoded as the window decodes it, with the same allocation
// limit (content/picture_limits.h), so that a picture that passes check,
// build and import is one the window shows. In a build without Qt Gui the
// size a picture takes is worked out from its PNG header alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "reader.h"

namespace kv::authorimport {

// Whether this build decodes pictures (it has Qt Gui).
bool DecodesPictures();

// Why the window would not show the PNG picture `png`, as a sentence after
// the picture's name ("is 7000 x 5000 pixels, which take 133.5 MiB ...");
// nothing when it shows it.
std::optional<std::string> WhyNotShown(std::string_view png);

// A problem, on its line of test.toml, for each picture of a read test
// folder that the window would not show. `sourceFile` is test.toml's path;
// `refused`, when given, receives those pictures.
void CheckPicturesShow(const bundlegen::Model& model, const std::string& sourceFile,
                       std::vector<bundlegen::Problem>& problems,
                       std::vector<const bundlegen::PictureRef*>* refused = nullptr);

// A bank's picture (PNG, or JPEG, GIF or BMP where Qt Gui reads them) made
// one the window shows: a PNG that shows is kept byte for byte; one larger
// than the window can show is scaled down, and `note` says so after the
// picture's name; another format is converted to PNG. Nothing, with `why`
// after the picture's name, when it cannot be read.
struct WindowPicture {
    std::string png;
    std::string note;  // empty when the picture is carried as it is
};
std::optional<WindowPicture> PictureForWindow(std::string_view bytes, std::string& why);

}  // namespace kv::authorimport
