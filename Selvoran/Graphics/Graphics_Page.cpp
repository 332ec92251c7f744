// Raster page commands, row codings and the barcode bars page.
#include <algorithm>
#include <cstdio>

#include "Selvoran/Barcode/BarcodeTypes.h"
#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Graphics/Graphics.h"
#include "Selvoran/Log/LibLog.h"
#include "Selvoran/Printers/PrnGenericCommands.h"

namespace {

using Bytes = Graphics::Bytes;

// ESC <a> <b> {n} <c>, the number in ASCII decimal digits.
void command(Bytes& out, std::uint8_t a, std::uint8_t b, long long n, std::uint8_t c) {
    char digits[24];
    const int k = std::snprintf(digits, sizeof digits, "%lld", n < 0 ? 0 : n);
    out.push_back(0x1B);
    out.push_back(a);
    out.push_back(b);
    out.insert(out.end(), digits, digits + k);
    out.push_back(c);
}

void header(Bytes& out, int resolution, int rows, int pageWidth, bool addPageWidth, int topMargin, bool ferle) {
    const Bytes start = PrnGenericCommands::GetCMD_ESCPOSANDCAN();
    out.insert(out.end(), start.begin(), start.end());
    command(out, '*', 't', resolution, 'R');
    command(out, '&', 'l', static_cast<long long>(rows) + topMargin, 'P');
    if (addPageWidth) command(out, '&', 'l', static_cast<long long>(pageWidth) + 16, 'T');
    command(out, '*', 'b', ferle ? 2 : 0, 'M');
    command(out, '*', 'p', topMargin, 'Y');
    command(out, '*', 'p', 0, 'X');
}

// The packed dots of one row (margin bits first), or false when none fits.
bool packRow(const BitmapIntData& page, int row, int pageWidth, int leftMargin, Bytes& packed) {
    const int n = std::min({page.GetLastByteWrote(row), page.imgWidth, pageWidth - leftMargin});
    if (n <= 0) return false;
    const int bits = leftMargin + n;
    packed.assign(static_cast<std::size_t>((bits + 7) / 8), 0);
    const std::uint8_t* dots = page.Row(row);
    // Bits gathered eight at a time, without branches on the dots.
    std::uint8_t* out = packed.data() + (leftMargin >> 3);
    unsigned acc = 0;
    int filled = leftMargin & 7;
    for (int x = 0; x < n; ++x) {
        acc = (acc << 1) | (dots[x] == 0 ? 1u : 0u);
        if (++filled == 8) {
            *out++ = static_cast<std::uint8_t>(acc);
            acc = 0;
            filled = 0;
        }
    }
    if (filled) *out = static_cast<std::uint8_t>(acc << (8 - filled));
    return true;
}

int packetSize(CommPort* port) {
    const int size = port ? port->GetPortMaxPacketSize() : 0;
    return size > 0 ? size : 5120;
}

bool write(CommPort* port, const Bytes& bytes, bool intermediate, SelvoranLibError* error) {
    if (!port) {
        SelvoranError::Create(error, 3);
        return false;
    }
    return intermediate ? port->WriteDataToDeviceGR(bytes, error) : port->WriteDataToDevice(bytes, error);
}

}  // namespace

void Graphics::EncodeFERLE(std::span<const std::uint8_t> bytes, Bytes& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t b = bytes[i];
        std::size_t run = 1;
        while (i + run < bytes.size() && run < static_cast<std::size_t>(kMaxRun) && bytes[i + run] == b) ++run;
        out.push_back(b);
        if (run > 1) {
            out.push_back(b);
            out.push_back(static_cast<std::uint8_t>(run));
        }
        i += run;
    }
}

std::optional<Bytes> Graphics::GetGraphicLine_NONE(const BitmapIntData& page, int row, int pageWidth, int leftMargin) {
    Bytes packed;
    if (!packRow(page, row, pageWidth, leftMargin, packed)) return std::nullopt;
    Bytes out;
    command(out, '*', 'b', static_cast<long long>(packed.size()), 'W');
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::optional<Bytes> Graphics::GetGraphicLine_FERLE(const BitmapIntData& page, int row, int pageWidth,
                                                    int leftMargin) {
    Bytes packed;
    if (!packRow(page, row, pageWidth, leftMargin, packed)) return std::nullopt;
    Bytes coded;
    EncodeFERLE(packed, coded);
    Bytes out;
    command(out, '*', 'b', static_cast<long long>(coded.size()), 'W');
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

bool Graphics::SendPage(CommPort* port, int compression, const BitmapIntData& page, int resolution, int leftMargin,
                        int rows, int pageWidth, bool addPageWidth, int topMargin, SelvoranLibError* error) {
    LibLog::LogInfo(__func__, "Converted to BW");
    LibLog::LogInfo(__func__, "Start send data to printer");
    bool sent = true;
    if (compression == kCompressionFERLE) {
        LibLog::LogInfo(__func__, "Compression FE-RLE");
        sent = CompressBitmap_FERLE(port, page, resolution, leftMargin, rows, pageWidth, addPageWidth, topMargin, error);
    } else if (compression == kCompressionNone) {
        LibLog::LogInfo(__func__, "Compression NONE");
        sent = CompressBitmap_NONE(port, page, resolution, leftMargin, rows, pageWidth, addPageWidth, topMargin, error);
    }
    LibLog::LogInfo(__func__, "End send data to printer");
    return sent;
}

bool Graphics::CompressBitmap_FERLE(CommPort* port, const BitmapIntData& page, int resolution, int leftMargin,
                                    int rows, int pageWidth, bool addPageWidth, int topMargin,
                                    SelvoranLibError* error) {
    if (topMargin < 0) topMargin = kDefaultTopMargin;
    const std::size_t packet = static_cast<std::size_t>(packetSize(port));
    Bytes buffer;
    buffer.reserve(packet + 1024);
    header(buffer, resolution, rows, pageWidth, addPageWidth, topMargin, true);
    LibLog::LogInfo(__func__, "Send GAM Page");
    Bytes packed, coded;
    bool skipped = false;
    for (int r = 0; r < rows && r < page.imgHeight; ++r) {
        if (!packRow(page, r, pageWidth, leftMargin, packed)) {
            skipped = true;
            continue;
        }
        if (skipped) command(buffer, '*', 'p', static_cast<long long>(topMargin) + r, 'Y');
        skipped = false;
        if (r % 100 == 0) command(buffer, '*', 'p', 0, 'X');
        coded.clear();
        EncodeFERLE(packed, coded);
        command(buffer, '*', 'b', static_cast<long long>(coded.size()), 'W');
        buffer.insert(buffer.end(), coded.begin(), coded.end());
        if (buffer.size() >= packet) {
            if (!write(port, buffer, true, error)) return false;
            buffer.clear();
        }
    }
    LibLog::LogInfo(__func__, "Send GAM Page End");
    command(buffer, '*', 'b', 0, 'M');
    buffer.insert(buffer.end(), {0x1B, 0x2A, 0x72, 0x42});
    return write(port, buffer, false, error);
}

bool Graphics::CompressBitmap_NONE(CommPort* port, const BitmapIntData& page, int resolution, int leftMargin, int rows,
                                   int pageWidth, bool addPageWidth, int topMargin, SelvoranLibError* error) {
    if (topMargin < 0) topMargin = kDefaultTopMargin;
    const std::size_t packet = static_cast<std::size_t>(packetSize(port));
    Bytes buffer;
    buffer.reserve(packet + 1024);
    header(buffer, resolution, rows, pageWidth, addPageWidth, topMargin, false);
    Bytes packed;
    for (int r = 0; r < rows && r < page.imgHeight; ++r) {
        if (packRow(page, r, pageWidth, leftMargin, packed)) {
            command(buffer, '*', 'b', static_cast<long long>(packed.size()), 'W');
            buffer.insert(buffer.end(), packed.begin(), packed.end());
        } else {
            buffer.insert(buffer.end(), {0x1B, 0x2A, 0x62, 0x31, 0x57, 0x00});
        }
        if (buffer.size() >= packet) {
            if (!write(port, buffer, false, error)) return false;
            buffer.clear();
        }
    }
    buffer.insert(buffer.end(), {0x1B, 0x2A, 0x72, 0x42});
    return write(port, buffer, false, error);
}

BitmapIntData Graphics::ditherBarcode(std::span<const std::uint8_t> row, int height) {
    LibLog::LogInfo(__func__, "Create imageOutColors");
    const int width = static_cast<int>(row.size()) * 8;
    BitmapIntData page = BitmapIntData::initWithSize(width, height);
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(width), 1);
    int lastBlack = 0;
    for (int x = 0; x < width; ++x) {
        if (row[static_cast<std::size_t>(x >> 3)] & (0x80 >> (x & 7))) {
            dots[static_cast<std::size_t>(x)] = 0;
            lastBlack = x;
        }
    }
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
    const BitmapIntData page = ditherBarcode(row, height);
    LibLog::LogInfo(__func__, "New Output Image : %d x %d", width, height);
    LibLog::LogInfo(__func__, "Left Margin: %d", m);
    return SendPage(port, compression, page, resolution, m, height, pageWidth, addPageWidth, 0, error);
}
