#pragma once
// Floyd-Steinberg error diffusion of a picture, one output row at a time.
//
// Each output dot samples its source pixel by nearest neighbour, takes the
// pixel's grey value over white paper (a transparent pixel reads as white)
// and is black below the threshold 128. The error goes 7/16 to the right,
// 3/16 below left, 5/16 below and 1/16 below right, each share shifted right
// by 4 (rounding down); pure black and white pixels neither take nor pass
// on an error. Only two rows of errors are kept, so a tall picture never
// needs a page of its own size.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class ErrorDiffusion {
public:
    // RGBA pixels, rows top to bottom, handed out one row at a time: each
    // source row is made grey as it comes and not kept.
    struct Source {
        int width = 0;
        int height = 0;
        bool premultiplied = false;  // colours already multiplied by alpha
        // Row y (asked top to bottom, each at most once) and how many of its
        // pixels it holds; the pixels a row lacks, or a row given as nullptr,
        // read as transparent.
        std::function<const std::uint8_t*(int y, int& pixels)> row;
    };

    // Both sizes at least 1.
    ErrorDiffusion(const Source& source, int outWidth, int outHeight);

    // Dithers the next row into ink() and answers the column of its last
    // black dot, or -1 when it has none.
    int nextRow();
    // The row last dithered: one byte a dot, 0xFF black and 0 white,
    // followed by white up to a multiple of 8 dots.
    const std::uint8_t* ink() const { return ink_[current_].data(); }

    // The grey value of one opaque pixel.
    static std::uint8_t Grey(unsigned r, unsigned g, unsigned b);
    // The grey value of a pixel whose colours carry alpha already, laid on
    // white paper: 255 - alpha is added to each colour first.
    static std::uint8_t GreyOverPaper(unsigned r, unsigned g, unsigned b, unsigned a);

private:
    // The grey values of output row y: a buffer that holds them already, or
    // the one other than `busy` (0, 1, or -1 for neither) sampled anew.
    const std::uint8_t* greyRow(int y, int busy);
    void sampleRow(int sourceY, std::uint8_t* out);
    void ditherOne(const std::uint8_t* grey);
    void ditherPair(const std::uint8_t* top, const std::uint8_t* bottom);

    static constexpr int kColourRows = 15;

    Source source_;
    int outWidth_;
    int outHeight_;
    double ry_;
    int y_ = 0;                 // the next row to hand out
    bool pending_ = false;      // row y_ is done: the second of a pair
    int current_ = 0;           // the buffer of the row last handed out
    std::vector<int> sourceX_;  // source column of each dot
    std::vector<std::uint8_t> grey_[2];
    int sampledY_[2] = {-1, -1};  // the source row each grey buffer holds
    int colourRows_ = 0;          // rows left to sample as colour at once
    std::vector<int> value_;      // grey plus the errors from the row above
    std::vector<int> errors_;     // the last row's errors, a zero on either side
    std::vector<std::uint8_t> ink_[2];
    int lastBlack_[2] = {-1, -1};
};
