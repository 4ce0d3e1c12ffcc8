/*
 * Both functions go through libpng's simplified API and a temporary buffer of three bytes per
 * pixel, converting to and from packed 32-bit pixels.
 */
#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace lw {

bool writepng(const char* path, const uint32_t* pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
        // The casts keep the low byte, so 0x123456 is stored as 0x12, 0x34, 0x56 and bits 24 to 31
        // are dropped.
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}

bool readpng(const char* path, uint32_t* pixels, int capacity, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) return false;
    // Set after the header is read, because that call fills in the file's own format; libpng then
    // converts to 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    if (static_cast<long>(width) * height > capacity) {
        // A finished read releases libpng's state itself; this early exit must do so, with width
        // and height already set.
        png_image_free(&image);
        return false;
    }
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // With no background given, transparent pixels blend onto the zeroed buffer, hence onto black.
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return false;
    for (long i = 0; i < static_cast<long>(width) * height; ++i)
        pixels[i] = (static_cast<uint32_t>(rgb[i * 3]) << 16) | (static_cast<uint32_t>(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
    return true;
}

}  // namespace lw
