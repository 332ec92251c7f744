// Picture geometry, grey values and error diffusion.
#include "Selvoran/Graphics/Graphics.h"

#include <algorithm>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Log/LibLog.h"

int Graphics::AlignedMargin(int alignment, int width, int pageWidth) {
    switch (alignment) {
    case IMAGE_ALIGN_TO_RIGHT: return pageWidth - width;
    case IMAGE_ALIGN_TO_CENTER: return (pageWidth - width) / 2 - ((pageWidth - width) % 2 < 0 ? 1 : 0);
    case IMAGE_ALIGN_TO_LEFT: return 0;
    default: return alignment;
    }
}

void Graphics::LogForcedMargin(const char* function, int alignment, int margin) {
    if (alignment == IMAGE_ALIGN_TO_RIGHT)
        LibLog::LogInfo(function, "leftMargin = IMAGE_ALIGN_TO_RIGHT. Forced to Left Margin: %d", margin);
    else if (alignment == IMAGE_ALIGN_TO_CENTER)
        LibLog::LogInfo(function, "leftMargin = IMAGE_ALIGN_TO_CENTER. Forced to Left Margin: %d", margin);
    else if (alignment == IMAGE_ALIGN_TO_LEFT)
        LibLog::LogInfo(function, "leftMargin = IMAGE_ALIGN_TO_LEFT. Forced to Left Margin: %d", margin);
}

std::optional<Graphics::Placement> Graphics::ImagePlacement(int w, int h, ImageJustification alignment,
                                                            ImageScale scaling, int width, int pageWidth,
                                                            SelvoranLibError* error) {
    if (static_cast<unsigned>(scaling) >= 3) {
        SelvoranError::Create(error, 2);
        return std::nullopt;
    }
    if (w < 1 || h < 1) {
        // Nothing to print, and every scale would divide by it.
        SelvoranError::Create(error, 1, "Picture has no pixels");
        return std::nullopt;
    }
    const int P = pageWidth;
    int W = width;
    if (scaling == IMAGE_SCALE_TO_WIDTH) {
        if (W < 1) {
            W = w;
            LibLog::LogInfo(__func__, "imgWidth = 0. Forced to Image Width: %d", W);
        }
        if (W < 1 || W > P) {
            SelvoranError::Create(error, 2);
            return std::nullopt;
        }
    }
    int m = alignment;
    switch (scaling) {
    case IMAGE_SCALE_NONE: m = AlignedMargin(alignment, w, P); break;
    case IMAGE_SCALE_TO_FIT: m = (alignment == IMAGE_ALIGN_TO_RIGHT || alignment == IMAGE_ALIGN_TO_CENTER ||
                                  alignment == IMAGE_ALIGN_TO_LEFT)
                                     ? 0
                                     : alignment;
        break;
    default: m = AlignedMargin(alignment, W, P); break;
    }
    LogForcedMargin(__func__, alignment, m);
    if (m < 0 || m >= P || (scaling == IMAGE_SCALE_TO_WIDTH && static_cast<long long>(m) + W > P)) {
        SelvoranError::Create(error, 2);
        return std::nullopt;
    }
    long long outWidth = w, outHeight = h;
    if (scaling == IMAGE_SCALE_TO_WIDTH) {
        outWidth = W;
        outHeight = static_cast<long long>(h) * W / w;
    } else if (scaling == IMAGE_SCALE_TO_FIT) {
        outWidth = P - m;
        outHeight = static_cast<long long>(h) * (P - m) / w;
    }
    if (outHeight < 1) {
        SelvoranError::Create(error, 2, "Image is too flat to print");
        return std::nullopt;
    }
    if (outHeight > kMaxPageRows) {
        SelvoranError::Create(error, 2, "Image is too tall to print");
        return std::nullopt;
    }
    return Placement{m, static_cast<int>(outWidth), static_cast<int>(outHeight)};
}

std::uint8_t Graphics::CalcGreyColor(const BitmapData& data, int x, int y) {
    const std::uint32_t rgb = data.GetPixel(x, y);
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (r == g && g == b) return static_cast<std::uint8_t>(r);
    const double grey = (r * 0.3 + g * 0.59) + b * 0.11;
    return static_cast<std::uint8_t>(static_cast<unsigned>(grey) & 0xFF);
}

BitmapIntData Graphics::ditherImageFloydSteinberg(const BitmapData& data, int outWidth, int outHeight) {
    BitmapIntData page = BitmapIntData::initWithSize(outWidth, outHeight);
    if (outWidth <= 0 || outHeight <= 0 || data.Width <= 0 || data.Height <= 0) return page;
    const double rx = static_cast<double>(data.Width) / outWidth;
    const double ry = static_cast<double>(data.Height) / outHeight;
    LibLog::LogInfo(__func__, "Threshold: %d", kThreshold);
    LibLog::LogInfo(__func__, "rapX: %f", rx);
    LibLog::LogInfo(__func__, "rapY: %f", ry);

    std::vector<int> sourceX(static_cast<std::size_t>(outWidth));
    for (int x = 0; x < outWidth; ++x) sourceX[static_cast<std::size_t>(x)] = std::min(data.Width - 1, static_cast<int>(x * rx));
    std::vector<int> current(static_cast<std::size_t>(outWidth), 0), next(static_cast<std::size_t>(outWidth), 0);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(outWidth));
    int lastSourceY = -1;
    for (int y = 0; y < outHeight; ++y) {
        // The next row of errors becomes the current one; every entry of the
        // new next row is written before it is read.
        current.swap(next);
        const int sy = std::min(data.Height - 1, static_cast<int>(y * ry));
        if (sy != lastSourceY) {
            const std::uint8_t* source = data.rawData.data() + static_cast<std::size_t>(sy) * data.Width * 4;
            const int* sx = sourceX.data();
            std::uint8_t* out = grey.data();
            for (int x = 0; x < outWidth; ++x) {
                const std::uint8_t* p = source + static_cast<std::size_t>(sx[x]) * 4;
                out[x] = (p[0] == p[1] && p[1] == p[2]) ? p[0] : CalcGreyColor(data, sx[x], sy);
            }
            lastSourceY = sy;
        }
        std::uint8_t* out = page.bitmapIntData.data() + static_cast<std::size_t>(y) * outWidth;
        const int* cur = current.data();
        int* below = next.data();
        const std::uint8_t* g = grey.data();
        int lastBlack = -1;
        const bool hasBelow = y < outHeight - 1;
        // The error to the right and the three below are carried in
        // registers: the next row's entry for x - 1 is complete once dot x is
        // done.
        int right = 0, belowLeft = 0, belowHere = 0;
        for (int x = 0; x < outWidth; ++x) {
            const int v = g[x];
            // Pure black and white take no error.
            const bool pure = v == 0 || v == 255;
            const int value = pure ? v : v + cur[x] + right;
            // All ones for black (below the threshold), 0 for white. The
            // error to the right is worked out for both outcomes and one is
            // selected, which keeps the chain from dot to dot short and free
            // of branches a dithered area would make unpredictable.
            const int black = (value - kThreshold) >> 31;
            const int e = (value & black) | ((value - 255) & ~black);
            right = (((value * 7) >> 4) & black) | ((((value - 255) * 7) >> 4) & ~black);
            out[x] = static_cast<std::uint8_t>(black + 1);
            lastBlack = (x & black) | (lastBlack & ~black);
            if (hasBelow) {
                belowLeft += (e * 3) >> 4;
                belowHere += (e * 5) >> 4;
                if (x > 0) below[x - 1] = belowLeft;
                belowLeft = belowHere;
                belowHere = e >> 4;
            }
        }
        if (hasBelow) below[outWidth - 1] = belowLeft;
        page.bitmapLastByteWrote[static_cast<std::size_t>(y)] = lastBlack < 0 ? 0 : lastBlack;
    }
    return page;
}

bool Graphics::ImageToBuffer(CommPort* port, int compression, const UIKit::UIImage* image, int resolution,
                             ImageJustification alignment, ImageScale scaling, int width, int pageWidth,
                             bool addPageWidth, int topMargin, SelvoranLibError* error) {
    if (!image) {
        SelvoranError::Create(error, 1, "image Null");
        return false;
    }
    const auto placement = ImagePlacement(image->width(), image->height(), alignment, scaling, width, pageWidth, error);
    if (!placement) return false;
    const BitmapData colours = BitmapData::initWithImage(*image);
    const BitmapIntData page = ditherImageFloydSteinberg(colours, placement->width, placement->height);
    LibLog::LogInfo(__func__, "New Output Image : %d x %d", placement->width, placement->height);
    LibLog::LogInfo(__func__, "Left Margin: %d", placement->leftMargin);
    return SendPage(port, compression, page, resolution, placement->leftMargin, placement->height, pageWidth,
                    addPageWidth, topMargin, error);
}
