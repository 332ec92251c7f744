#pragma once
// A bitmap image, made from pixels or from file bytes (PNG or JPEG here).
//
// As on the phone, an image made from file bytes keeps the bytes and is
// decoded when it is drawn: imageWithData reads the whole file once to make
// sure it decodes, without keeping its pixels, and a drawing reads the rows
// again one at a time (rows()). Only rgba() keeps every pixel, the first
// time it is asked.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace UIKit {

class UIImage {
public:
    // The rows of one image, top to bottom.
    class Rows {
    public:
        virtual ~Rows() = default;
        // Row y, four bytes a pixel (red, green, blue, alpha, not
        // premultiplied), valid until the next call; `pixels` is how many of
        // the row's pixels it holds (fewer than the width when an image made
        // from pixels has fewer). Rows are asked top to bottom, each at most
        // once; nullptr for a row that cannot be had.
        virtual const uint8_t* row(int y, int& pixels) = 0;
    };

    // PNG or JPEG bytes; nullptr when they are not an image that decodes whole.
    static std::shared_ptr<UIImage> imageWithData(std::span<const uint8_t> bytes);

    UIImage(int width, int height, std::vector<uint8_t> rgba);
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixels row by row, four bytes each: red, green, blue, alpha.
    const std::vector<uint8_t>& rgba() const;
    // A reader of the rows that holds about one row at a time (an interlaced
    // PNG, whose rows come in passes, the whole image); nullptr when there is
    // no memory for it.
    std::unique_ptr<Rows> rows() const;

private:
    struct Encoded;
    UIImage(int width, int height, std::shared_ptr<Encoded> encoded);

    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
    std::shared_ptr<Encoded> encoded_;  // only for an image made from file bytes
};

}  // namespace UIKit
