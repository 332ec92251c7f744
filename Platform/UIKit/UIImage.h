#pragma once
// A decoded bitmap image, as the platform's image decoder makes it from
// file bytes (PNG or JPEG here).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace UIKit {

class UIImage {
public:
    // Decodes PNG or JPEG bytes; nullptr when they are not an image.
    static std::shared_ptr<UIImage> imageWithData(std::span<const uint8_t> bytes);

    UIImage(int width, int height, std::vector<uint8_t> rgba);
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixels row by row, four bytes each: red, green, blue, alpha.
    const std::vector<uint8_t>& rgba() const { return rgba_; }
private:
    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
};

}  // namespace UIKit
