// Image files into bitmaps: any bytes give no image or a consistent one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Platform/UIKit/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = UIKit::UIImage::imageWithData(std::span<const uint8_t>(data, size));
    if (!image) return 0;
    if (image->width() <= 0 || image->height() <= 0) std::abort();
    if (image->rgba().size() != static_cast<size_t>(image->width()) * image->height() * 4) std::abort();
    return 0;
}
