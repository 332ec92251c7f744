// Raster page commands, row codings and the barcode bars page.
#include <algorithm>

#include "Selvoran/Barcode/BarcodeTypes.h"
#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Graphics/Graphics.h"
#include "Selvoran/Graphics/RasterPage.h"
#include "Selvoran/Log/LibLog.h"

namespace {

using Bytes = Graphics::Bytes;

// The ink of one row of a page (0xFF where a dot is black), padded with white
// to a multiple of 8 dots.
const std::uint8_t* inkOf(const BitmapIntData& page, int row, Bytes& ink) {
    ink.assign((static_cast<std::size_t>(page.imgWidth) + 7) / 8 * 8, 0);
    const std::uint8_t* dots = page.Row(row);
    for (int x = 0; x < page.imgWidth; ++x) ink[static_cast<std::size_t>(x)] = dots[x] == 0 ? 0xFF : 0;
    return ink.data();
}

// The rows of a page, one after the other from row 0.
auto rowsOf(const BitmapIntData& page, Bytes& ink) {
    return [&page, &ink, row = 0](int& lastBlack) mutable -> const std::uint8_t* {
        if (row >= page.imgHeight) return nullptr;
        lastBlack = page.bitmapLastByteWrote[static_cast<std::size_t>(row)];
        return inkOf(page, row++, ink);
    };
}

// Row `row` packed, or nothing when no dot of it is sent.
std::optional<Bytes> packed(const BitmapIntData& page, int row, int pageWidth, int leftMargin) {
    Bytes ink, out;
    const int lastBlack = page.bitmapLastByteWrote[static_cast<std::size_t>(row)];
    if (!RasterPage::PackRow(inkOf(page, row, ink), page.imgWidth, lastBlack, pageWidth, leftMargin, out))
        return std::nullopt;
    return out;
}

// The ink of the bar row (0xFF where bit x, most significant bit of byte 0
// first, is 1); answers the last black dot.
int barInk(std::span<const std::uint8_t> row, Bytes& ink) {
    const int width = static_cast<int>(row.size()) * 8;
    ink.assign(static_cast<std::size_t>(width), 0);
    int lastBlack = 0;
    for (int x = 0; x < width; ++x) {
        if (row[static_cast<std::size_t>(x >> 3)] & (0x80 >> (x & 7))) {
            ink[static_cast<std::size_t>(x)] = 0xFF;
            lastBlack = x;
        }
    }
    return lastBlack;
}

}  // namespace

void Graphics::EncodeFERLE(std::span<const std::uint8_t> bytes, Bytes& out) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 3 / 2 + 1);
    out.resize(at + RasterPage::EncodeFERLE(bytes.data(), bytes.size(), out.data() + at));
}

std::optional<Bytes> Graphics::GetGraphicLine_NONE(const BitmapIntData& page, int row, int pageWidth, int leftMargin) {
    const std::optional<Bytes> dots = packed(page, row, pageWidth, leftMargin);
    if (!dots) return std::nullopt;
    Bytes out;
    RasterPage::Command(out, '*', 'b', static_cast<long long>(dots->size()), 'W');
    out.insert(out.end(), dots->begin(), dots->end());
    return out;
}

std::optional<Bytes> Graphics::GetGraphicLine_FERLE(const BitmapIntData& page, int row, int pageWidth, int leftMargin) {
    const std::optional<Bytes> dots = packed(page, row, pageWidth, leftMargin);
    if (!dots) return std::nullopt;
    Bytes coded;
    EncodeFERLE(*dots, coded);
    Bytes out;
    RasterPage::Command(out, '*', 'b', static_cast<long long>(coded.size()), 'W');
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

bool Graphics::SendRows(CommPort* port, int compression, int resolution, int leftMargin, int rows, int width,
                        int pageWidth, bool addPageWidth, int topMargin, const NextRow& nextRow,
                        SelvoranLibError* error) {
    RasterPage page(port, compression, resolution, leftMargin, rows, pageWidth, addPageWidth, topMargin);
    for (int r = 0; r < rows; ++r) {
        int lastBlack = 0;
        const std::uint8_t* ink = nextRow(lastBlack);
        if (!ink) break;
        if (!page.addRow(ink, width, lastBlack, error)) return false;
    }
    return page.finish(error);
}

bool Graphics::SendRowsLogged(CommPort* port, int compression, int resolution, int leftMargin, int rows, int width,
                              int pageWidth, bool addPageWidth, int topMargin, const NextRow& nextRow,
                              SelvoranLibError* error) {
    LibLog::LogInfo("SendPage", "Converted to BW");
    LibLog::LogInfo("SendPage", "Start send data to printer");
    bool sent = true;
    if (compression == kCompressionFERLE || compression == kCompressionNone) {
        LibLog::LogInfo("SendPage", compression == kCompressionFERLE ? "Compression FE-RLE" : "Compression NONE");
        sent = SendRows(port, compression, resolution, leftMargin, rows, width, pageWidth, addPageWidth, topMargin,
                        nextRow, error);
    }
    LibLog::LogInfo("SendPage", "End send data to printer");
    return sent;
}

bool Graphics::SendPage(CommPort* port, int compression, const BitmapIntData& page, int resolution, int leftMargin,
                        int rows, int pageWidth, bool addPageWidth, int topMargin, SelvoranLibError* error) {
    Bytes ink;
    return SendRowsLogged(port, compression, resolution, leftMargin, rows, page.imgWidth, pageWidth, addPageWidth,
                          topMargin, rowsOf(page, ink), error);
}

bool Graphics::CompressBitmap_FERLE(CommPort* port, const BitmapIntData& page, int resolution, int leftMargin, int rows,
                                    int pageWidth, bool addPageWidth, int topMargin, SelvoranLibError* error) {
    Bytes ink;
    return SendRows(port, kCompressionFERLE, resolution, leftMargin, rows, page.imgWidth, pageWidth, addPageWidth,
                    topMargin, rowsOf(page, ink), error);
}

bool Graphics::CompressBitmap_NONE(CommPort* port, const BitmapIntData& page, int resolution, int leftMargin, int rows,
                                   int pageWidth, bool addPageWidth, int topMargin, SelvoranLibError* error) {
    Bytes ink;
    return SendRows(port, kCompressionNone, resolution, leftMargin, rows, page.imgWidth, pageWidth, addPageWidth,
                    topMargin, rowsOf(page, ink), error);
}

BitmapIntData Graphics::ditherBarcode(std::span<const std::uint8_t> row, int height) {
    LibLog::LogInfo(__func__, "Create imageOutColors");
    const int width = static_cast<int>(row.size()) * 8;
    BitmapIntData page = BitmapIntData::initWithSize(width, height);
    Bytes ink;
    const int lastBlack = barInk(row, ink);
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) dots[static_cast<std::size_t>(x)] = ink[static_cast<std::size_t>(x)] ? 0 : 1;
    for (int y = 0; y < page.imgHeight; ++y) {
        std::copy(dots.begin(), dots.end(), page.bitmapIntData.begin() + static_cast<std::ptrdiff_t>(y) * width);
        page.bitmapLastByteWrote[static_cast<std::size_t>(y)] = lastBlack;
    }
    LibLog::LogInfo(__func__, "Create imageOutColors End");
    LibLog::LogInfo(__func__, "End Dithering");
    return page;
}

bool Graphics::BarcodeToBuffer(CommPort* port, int compression, std::span<const std::uint8_t> row, int resolution,
                               int alignment, int height, int pageWidth, bool addPageWidth, SelvoranLibError* error) {
    if (row.empty()) {
        SelvoranError::Create(error, 2, "Barcode Data Null");
        return false;
    }
    const int width = static_cast<int>(row.size()) * 8;
    const int m = AlignedMargin(alignment, width, pageWidth);
    LogForcedMargin(__func__, alignment, m);
    if (m < 0 || m >= pageWidth) {
        SelvoranError::Create(error, 2);
        return false;
    }
    if (height < 1 || height > kMaxPageRows) {
        SelvoranError::Create(error, 2, "Barcode height out of range");
        return false;
    }
    // Every row of the page is the bar row: its ink is made once and sent
    // `height` times, so the page is never held whole.
    LibLog::LogInfo("ditherBarcode", "Create imageOutColors");
    Bytes ink;
    const int lastBlack = barInk(row, ink);
    LibLog::LogInfo("ditherBarcode", "Create imageOutColors End");
    LibLog::LogInfo("ditherBarcode", "End Dithering");
    LibLog::LogInfo(__func__, "New Output Image : %d x %d", width, height);
    LibLog::LogInfo(__func__, "Left Margin: %d", m);
    return SendRowsLogged(
        port, compression, resolution, m, height, width, pageWidth, addPageWidth, 0,
        [&ink, lastBlack](int& last) {
            last = lastBlack;
            return ink.data();
        },
        error);
}
