#pragma once
// The pixel containers of a raster page.
//
// BitmapData: the colour source of one picture, premultiplied RGBA rows top
// to bottom, as a picture drawn into a zeroed RGBA bitmap comes out (fully
// transparent pixels hold 0 in every channel; their grey is taken over
// white paper, see Graphics::CalcGreyColor).
//
// BitmapIntData: the one-bit page being built, one byte per dot (0 black, a
// printed dot; anything else white), with the column of the last black dot
// of each row. A new one is all black.
#include <cstdint>
#include <memory>
#include <vector>

#include "Selvoran/Graphics/ImageTypes.h"

class BitmapData {
public:
    // The picture's pixels, premultiplied. An empty picture gives 0 x 0.
    static BitmapData initWithImage(const UIKit::UIImage& image);

    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> rawData;  // Width x Height x 4: R, G, B, A

    // R x 65536 + G x 256 + B of the pixel (alpha ignored).
    std::uint32_t GetPixel(int x, int y) const {
        const std::uint8_t* p = rawData.data() + (static_cast<std::size_t>(y) * Width + x) * 4;
        return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    }
    std::uint8_t GetAlpha(int x, int y) const { return rawData[(static_cast<std::size_t>(y) * Width + x) * 4 + 3]; }
};

class BitmapIntData {
public:
    static BitmapIntData initWithSize(int width, int height);

    // Every dot black, every row without a black dot written.
    void Fill();
    // Stores the colour; a 0 (black) also records x as the row's last black
    // column (rows are written left to right).
    void SetColor(int x, int y, std::uint8_t colour) {
        bitmapIntData[static_cast<std::size_t>(y) * imgWidth + x] = colour;
        if (colour == 0) bitmapLastByteWrote[static_cast<std::size_t>(y)] = x;
    }
    // The stored byte, or 1 (white) outside the page.
    std::uint8_t GetColor(int x, int y) const {
        if (x < 0 || y < 0 || x >= imgWidth || y >= imgHeight) return 1;
        return bitmapIntData[static_cast<std::size_t>(y) * imgWidth + x];
    }
    // The row's last black column + 1: 1 for a row without black dots.
    int GetLastByteWrote(int row) const { return bitmapLastByteWrote[static_cast<std::size_t>(row)] + 1; }
    const std::uint8_t* Row(int y) const { return bitmapIntData.data() + static_cast<std::size_t>(y) * imgWidth; }

    std::vector<std::uint8_t> bitmapIntData;
    std::vector<std::int32_t> bitmapLastByteWrote;
    int imgWidth = 0;
    int imgHeight = 0;
};
