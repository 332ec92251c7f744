#pragma once
// RasterPage: the command stream of one raster page, built row by row and
// sent to the port whenever it reaches the port's packet size.
//
// The header (FS <EPOS> CAN, resolution, page length, the page width when
// asked for, row coding, vertical and horizontal position) travels with the
// first rows. Each row carries the margin bits and its dots up to the last
// black one, cut at the page edge, as ESC * b {n} W and the bytes: plain, or
// FE-RLE coded (a byte alone, or the byte twice and a run count of 2 to
// 250). FE-RLE rows with no dot to send are skipped and the next row sent is
// placed with a vertical position; every hundredth row resets the
// horizontal position. A plain row with no dot to send is an empty row. The
// first write that fails stops the page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Selvoran/Other/SelvoranError.h"

class CommPort;

class RasterPage {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A page of `rows` rows in row coding 0 (plain) or 1 (FE-RLE); a
    // negative top margin is the default one.
    RasterPage(CommPort* port, int compression, int resolution, int leftMargin, int rows, int pageWidth,
               bool addPageWidth, int topMargin);

    // Adds the next row: `ink` holds one byte a dot, 0xFF black and 0 white,
    // readable up to a multiple of 8 dots; `width` dots; `lastBlack` the
    // column of its last black dot (0 without one). False when a write
    // failed: the page is stopped and the error set.
    bool addRow(const std::uint8_t* ink, int width, int lastBlack, SelvoranLibError* error);
    // Ends the page with the print command and sends what is left.
    bool finish(SelvoranLibError* error);

    // The margin bits and the dots that go out of one row, packed eight to a
    // byte with the first dot in the high bit; false when no dot fits.
    static bool PackRow(const std::uint8_t* ink, int width, int lastBlack, int pageWidth, int leftMargin,
                        Bytes& packed);
    // FE-RLE coding of n bytes into `out`, which has room for n * 3 / 2 + 1
    // bytes; answers the coded length.
    static std::size_t EncodeFERLE(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
    // ESC <a> <b> {n} <c>, the number in decimal digits.
    static void Command(Bytes& out, std::uint8_t a, std::uint8_t b, long long n, std::uint8_t c);

private:
    bool flush(bool last, SelvoranLibError* error);

    CommPort* port_;
    bool ferle_;
    int leftMargin_;
    int pageWidth_;
    int topMargin_;
    std::size_t packet_;
    int row_ = 0;
    bool skipped_ = false;
    Bytes buffer_;
    Bytes packed_;
    Bytes coded_;
};
