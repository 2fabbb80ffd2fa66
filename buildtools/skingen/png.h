// Picture files of the skin generator: PNG (written and read) and 24-bit BMP (written),
// with our own deflate and inflate so that the generator needs nothing beyond the
// C++ library on the build machine.
#pragma once

#include "image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace skingen {

bool WriteBinaryFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);
bool SavePng(const Image& img, const std::filesystem::path& p);
// Transparent areas are composed onto black; the skin's BMP pictures are opaque anyway.
bool SaveBmp(const Image& img, const std::filesystem::path& p);
// 8-bit RGB or RGBA, not interlaced: what the icon renderer writes.
std::optional<Image> LoadPng(const std::filesystem::path& p);

} // namespace skingen
