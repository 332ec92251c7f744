// A tall picture through the host: a 576 x 20000 PNG (46 MB as RGBA) prints
// with the whole host far below 60 MB, since the picture is decoded a row
// at a time as it prints (the host peaked at 94 MB when it was decoded
// whole first). Under the sanitizers the resident set says nothing of the
// program's own memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/HostRun.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestPictures.h"

namespace fs = std::filesystem;

TEST(PrinterPictureHost, ATallPictureStaysUnder60MB) {
    SKIP_MEMORY_TEST_UNDER_SANITIZER();
    const fs::path folder = fs::temp_directory_path() / ("e2e_printer_picture_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<std::uint8_t> file = test_pictures::pngOf(test_pictures::tallRamp(576, 20000), 576, 20000);
    ASSERT_FALSE(file.empty());
    const fs::path picture = folder / "tall.png";
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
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
