#pragma once
// How much memory one picture may take once decoded, in MiB. The window
// sets Qt's image allocation limit (QImageReader::setAllocationLimit) to
// this before it shows a picture, and kvarelon-author decodes every picture
// with the same limit at check, build and import, so that a picture that
// passes is one the window shows. Qt counts at least four bytes a pixel:
// 128 MiB is about 33.5 million pixels, 6600 x 5000.

namespace kv::content {

inline constexpr int kPictureDecodeLimitMiB = 128;

}  // namespace kv::content
