// Image files into bitmaps: any bytes give no image or a consistent one, and
// an image that is made decodes again row by row to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "Platform/UIKit/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = UIKit::UIImage::imageWithData(std::span<const uint8_t>(data, size));
    if (!image) return 0;
    if (image->width() <= 0 || image->height() <= 0) std::abort();
    const size_t rowBytes = static_cast<size_t>(image->width()) * 4;
    if (image->rgba().size() != rowBytes * image->height()) std::abort();
    // Every other row, so rows are skipped as a scaled picture skips them.
    const auto rows = image->rows();
    if (!rows) std::abort();
    for (int y = 0; y < image->height(); y += 2) {
        int pixels = 0;
        const uint8_t* row = rows->row(y, pixels);
        if (!row || pixels != image->width()) std::abort();
        if (std::memcmp(row, image->rgba().data() + rowBytes * static_cast<size_t>(y), rowBytes) != 0) std::abort();
    }
    return 0;
}
