// Picture geometry, grey values and error diffusion.
#include "Selvoran/Graphics/Graphics.h"

#include <algorithm>
#include <memory>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Graphics/ErrorDiffusion.h"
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
    case IMAGE_SCALE_TO_FIT:
        m = (alignment == IMAGE_ALIGN_TO_RIGHT || alignment == IMAGE_ALIGN_TO_CENTER ||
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
    return ErrorDiffusion::GreyOverPaper((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, data.GetAlpha(x, y));
}

namespace {

void logRatios(int width, int height, int outWidth, int outHeight) {
    LibLog::LogInfo("ditherImageFloydSteinberg", "Threshold: %d", Graphics::kThreshold);
    LibLog::LogInfo("ditherImageFloydSteinberg", "rapX: %f", static_cast<double>(width) / outWidth);
    LibLog::LogInfo("ditherImageFloydSteinberg", "rapY: %f", static_cast<double>(height) / outHeight);
}

}  // namespace

BitmapIntData Graphics::ditherImageFloydSteinberg(const BitmapData& data, int outWidth, int outHeight) {
    BitmapIntData page = BitmapIntData::initWithSize(outWidth, outHeight);
    if (outWidth <= 0 || outHeight <= 0 || data.Width <= 0 || data.Height <= 0) return page;
    logRatios(data.Width, data.Height, outWidth, outHeight);
    const auto rowOf = [&data](int y, int& pixels) -> const std::uint8_t* {
        pixels = data.Width;
        return data.rawData.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(data.Width) * 4;
    };
    ErrorDiffusion dither({data.Width, data.Height, true, rowOf}, outWidth, outHeight);
    for (int y = 0; y < outHeight; ++y) {
        const int lastBlack = dither.nextRow();
        const std::uint8_t* ink = dither.ink();
        std::uint8_t* dots = page.bitmapIntData.data() + static_cast<std::size_t>(y) * outWidth;
        for (int x = 0; x < outWidth; ++x) dots[x] = ink[x] ? 0 : 1;
        page.bitmapLastByteWrote[static_cast<std::size_t>(y)] = std::max(lastBlack, 0);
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
    // The picture is decoded a row at a time as it is dithered, each row made
    // grey as it comes, and each page row goes out as soon as it is done: a
    // tall picture is never held whole, in colour or in grey.
    const std::unique_ptr<UIKit::UIImage::Rows> rows = image->rows();
    if (!rows) {
        SelvoranError::Create(error, 1, "Picture cannot be read");
        return false;
    }
    logRatios(image->width(), image->height(), placement->width, placement->height);
    const auto rowOf = [&rows](int y, int& pixels) { return rows->row(y, pixels); };
    ErrorDiffusion dither({image->width(), image->height(), false, rowOf}, placement->width, placement->height);
    LibLog::LogInfo(__func__, "New Output Image : %d x %d", placement->width, placement->height);
    LibLog::LogInfo(__func__, "Left Margin: %d", placement->leftMargin);
    return SendRowsLogged(
        port, compression, resolution, placement->leftMargin, placement->height, placement->width, pageWidth,
        addPageWidth, topMargin,
        [&dither](int& lastBlack) {
            lastBlack = std::max(dither.nextRow(), 0);
            return dither.ink();
        },
        error);
}
