#pragma once
// The sizes a test may have, in one place for import, check and build: a
// test the import writes is one the build takes, and the build refuses a
// larger one before it reads it whole.

#include <cstdint>
#include <string>

#include "common/input_file.h"

namespace kv::testlimits {

// test.toml: the limit of every source the tools read (1 MiB).
inline constexpr std::uintmax_t kMaxSourceBytes = toolinput::kMaxInputBytes;
// One picture file. A picture the window can show is far smaller as a PNG.
inline constexpr std::uintmax_t kMaxPictureBytes = 16 * 1024 * 1024;
// The whole test as a program carries it: test.toml and every picture, each
// as often as questions name it. Far below the 256 MiB a program's test may
// claim (content/payload.h), so a build's memory stays bounded too.
inline constexpr std::uintmax_t kMaxTestBytes = 64 * 1024 * 1024;

// "1 MiB", "16 MiB", "64 MiB".
inline std::string MiB(std::uintmax_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace kv::testlimits
