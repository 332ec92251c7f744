/*
 * Copies a picture's RGBA bytes and premultiplies them in place, and sizes a one-bit page before
 * Fill allocates it from those sizes.
 */
#include "Selvoran/Graphics/BitmapData.h"

#include <algorithm>
#include <cstring>

#include "Platform/UIKit/UIImage.h"

BitmapData BitmapData::initWithImage(const UIKit::UIImage& image) {
    BitmapData data;
    // If either side is zero or negative both become 0, so the size product below cannot wrap.
    data.Width = image.width() > 0 && image.height() > 0 ? image.width() : 0;
    data.Height = data.Width > 0 ? image.height() : 0;
    const std::vector<std::uint8_t>& rgba = image.rgba();
    const std::size_t bytes = static_cast<std::size_t>(data.Width) * static_cast<std::size_t>(data.Height) * 4;
    data.rawData.assign(bytes, 0);
    // Whole pixels only: those a short buffer lacks stay zero, thus transparent.
    const std::size_t available = std::min(bytes, rgba.size() - rgba.size() % 4);
    std::memcpy(data.rawData.data(), rgba.data(), available);
    for (std::size_t i = 3; i < available; i += 4) {
        const unsigned a = data.rawData[i];
        // Rounded to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        if (a == 255) continue;
        // Drawing into a premultiplied context: each colour times alpha.
        for (std::size_t c = i - 3; c < i; ++c)
            data.rawData[c] = static_cast<std::uint8_t>((data.rawData[c] * a + 127) / 255);
    }
    return data;
}

BitmapIntData BitmapIntData::initWithSize(int width, int height) {
    BitmapIntData page;
    page.imgWidth = width > 0 ? width : 0;
    page.imgHeight = height > 0 ? height : 0;
    page.Fill();
    return page;
}

void BitmapIntData::Fill() {
    bitmapIntData.assign(static_cast<std::size_t>(imgWidth) * static_cast<std::size_t>(imgHeight), 0);
    // GetLastByteWrote answers 1 until SetColor stores black beyond column 0.
    bitmapLastByteWrote.assign(static_cast<std::size_t>(imgHeight), 0);
}
