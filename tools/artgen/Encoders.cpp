/*
 * Turns 8-bit pixel buffers into JPEG or PNG bytes in memory with libjpeg and libpng. Each
 * function sets up its library, feeds rows top to bottom from the caller's buffer, and returns the
 * encoded bytes as a vector, without touching any file.
 */
#include "Encoders.h"

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace artgen
{
// rgb must hold width × height × 3 bytes, row-major and tightly packed. Errors go through
// jpeg_std_error, whose default handler exits the process.
std::vector<std::uint8_t> encodeJpeg (const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                                      bool progressive)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the buffer itself. The buffer is released with std::free only
    // after the bytes have been copied out, and size is final only after jpeg_finish_compress.
    jpeg_mem_dest (&info, &buffer, &size);

    info.image_width = (JDIMENSION) width;
    info.image_height = (JDIMENSION) height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults needs the colour space set first and resets many fields, so the quality
    // and other overrides must follow it.
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, quality, TRUE);
    // The integer DCT gives the same bytes on every machine; floating point may not.
    info.dct_method = JDCT_ISLOW;
    // Optimised Huffman tables, and a fixed 72 dpi header so the output bytes stay stable.
    info.optimize_coding = TRUE;
    info.density_unit = 1;
    info.X_density = 72;
    info.Y_density = 72;

    if (progressive)
        jpeg_simple_progression (&info);

    jpeg_start_compress (&info, TRUE);

    while (info.next_scanline < info.image_height)
    {
        // libjpeg takes a non-const row pointer but only reads through it. The offset is computed
        // in size_t so large images do not overflow int.
        auto* row = const_cast<JSAMPLE*> (rgb.data() + (size_t) info.next_scanline * (size_t) width * 3);
        jpeg_write_scanlines (&info, &row, 1);
    }

    jpeg_finish_compress (&info);
    std::vector<std::uint8_t> result (buffer, buffer + size);
    jpeg_destroy_compress (&info);
    std::free (buffer);
    return result;
}

namespace
{
// libpng's write callback: each encoded chunk is appended to the vector registered with
// png_set_write_fn.
void appendToVector (png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*> (png_get_io_ptr (png));
    out->insert (out->end(), data, data + length);
}

// All output already lives in the vector, so a flush has nothing to do.
void flushNothing (png_structp) {}
} // namespace

std::vector<std::uint8_t> encodePng (const std::vector<std::uint8_t>& pixels, int width, int height, int channels)
{
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);

    // setjmp returns nonzero when libpng jumps back after an error. That path, and a failed struct
    // creation, destroy whatever exists and throw.
    if (png == nullptr || info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        throw std::runtime_error ("PNG encoding failed");
    }

    std::vector<std::uint8_t> result;
    png_set_write_fn (png, &result, appendToVector, flushNothing);
    png_set_compression_level (png, 9);
    // Any channel count other than 1 or 3 is written as RGBA. pixels must hold width × height ×
    // channels bytes.
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8,
                  channels == 1 ? PNG_COLOR_TYPE_GRAY : (channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA),
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    for (int y = 0; y < height; ++y)
        png_write_row (png, const_cast<png_bytep> (pixels.data() + (size_t) y * (size_t) width * (size_t) channels));

    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return result;
}
} // namespace artgen
