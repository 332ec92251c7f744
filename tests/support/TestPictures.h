#pragma once
// Pictures the printer tests make themselves, written as PNG by libpng.
#include <jpeglib.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace test_pictures {

// A diagonal grey ramp with a colour band and a band fading to transparent
// every 1000 rows, as RGBA.
inline std::vector<std::uint8_t> tallRamp(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            const auto v = static_cast<std::uint8_t>((x * 255 / width + y) % 256);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
            if (y % 1000 < 100) p[1] = static_cast<std::uint8_t>(255 - v);
            if (y % 1000 >= 500 && y % 1000 < 600) p[3] = static_cast<std::uint8_t>(x * 255 / width);
        }
    return rgba;
}

inline void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// RGBA pixels as a PNG file (quick compression); empty when libpng fails.
inline std::vector<std::uint8_t> pngOf(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, appendToVector, nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// A JPEG written by libjpeg: `fill` gives each pixel's samples, row by row
// and left to right; every component sampled 1 x 1; a restart marker every
// `restartRows` rows when that is not 0.
inline std::vector<std::uint8_t> writeJpeg(int width, int height, J_COLOR_SPACE space, int components, bool progressive,
                                           const std::function<void(int x, int y, std::uint8_t* sample)>& fill,
                                           int restartRows = 0, int quality = 100) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<size_t>(width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x) fill(x, cinfo.next_scanline, &row[static_cast<std::size_t>(x) * components]);
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&cinfo, &rowPointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

}  // namespace test_pictures
