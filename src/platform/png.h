#pragma once
#include <cstdint>

namespace lw {
// Write 0xRRGGBB pixels as an RGB PNG file; false when it cannot be written.
bool writepng(const char* path, const uint32_t* pixels, int width, int height);
// Read a PNG file as 0xRRGGBB pixels into a buffer of capacity pixels.
bool readpng(const char* path, uint32_t* pixels, int capacity, int& width, int& height);
}  // namespace lw
