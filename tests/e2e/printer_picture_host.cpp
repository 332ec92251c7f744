// A tall picture through the host: a 576 x 20000 PNG (46 MB as RGBA) prints
// with the whole host far below 60 MB, since the picture is decoded a row
// at a time as it prints (the host peaked at 94 MB when it was decoded
// whole first). Under the sanitizers the resident set says nothing of the
// program's own memory.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/HostRun.h"

namespace {

namespace fs = std::filesystem;

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A diagonal grey ramp, RGBA, with a colour band and a band fading to
// transparent every 1000 rows.
std::vector<std::uint8_t> tallPng(int width, int height) {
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
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            png_byte* p = row.data() + static_cast<std::size_t>(x) * 4;
            const auto v = static_cast<png_byte>((x * 255 / width + y) % 256);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
            if (y % 1000 < 100) p[1] = static_cast<png_byte>(255 - v);
            if (y % 1000 >= 500 && y % 1000 < 600) p[3] = static_cast<png_byte>(x * 255 / width);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

}  // namespace

TEST(PrinterPictureHost, ATallPictureStaysUnder60MB) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "resident set sizes under a sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "resident set sizes under a sanitizer";
#endif
#endif
    const fs::path folder = fs::temp_directory_path() / ("e2e_printer_picture_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<std::uint8_t> file = tallPng(576, 20000);
    ASSERT_FALSE(file.empty());
    const fs::path picture = folder / "tall.png";
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
    const HostRun run = runHost({"--sim", "--out", folder.string()},
                                {"Sim_PrinterModel( \"PRN-0001\" ; 523 )", "Orvitane_Connect( \"PRN-0001\" )",
                                 "Orvitane_PrintImage( \"PRN-0001\" ; File( \"" + picture.string() + "\" ) )"});
    const HostLines lines = linesOf(run);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lines.calls.size(), 3u) << run.out;
    EXPECT_EQ(resultOf(lines.calls[2]), "0");
    EXPECT_EQ(errorOf(lines.calls[2]), 0);
    // The page: every row of the picture below the 16 rows of top margin, then
    // the line feed after it.
    EXPECT_EQ(slurp((folder / "PRN-0001-1.txt").string()), "[raster 576x20016]\n\n");
    std::printf("orvitane-host peaked at %ld MB for a 576 x 20000 picture (%zu bytes of PNG)\n",
                run.peakKilobytes / 1024, file.size());
    EXPECT_GT(run.peakKilobytes, 0);
    EXPECT_LT(run.peakKilobytes, 60 * 1024);
    fs::remove_all(folder);
}
