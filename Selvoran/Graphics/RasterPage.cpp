#include "Selvoran/Graphics/RasterPage.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "Selvoran/Communication/CommPort.h"
#include "Selvoran/Graphics/Graphics.h"
#include "Selvoran/Log/LibLog.h"
#include "Selvoran/Printers/PrnGenericCommands.h"

// Eight dot bytes are packed with one multiplication of the word they make
// in memory, which takes the first byte as the lowest.
static_assert(std::endian::native == std::endian::little, "row packing reads dot bytes as a little-endian word");

namespace {

constexpr std::uint8_t kEmptyRow[] = {0x1B, 0x2A, 0x62, 0x31, 0x57, 0x00};
constexpr std::uint8_t kPrint[] = {0x1B, 0x2A, 0x72, 0x42};

int packetSize(CommPort* port) {
    const int size = port ? port->GetPortMaxPacketSize() : 0;
    return size > 0 ? size : 5120;
}

void append(RasterPage::Bytes& out, const std::uint8_t* bytes, std::size_t n) {
    out.insert(out.end(), bytes, bytes + n);
}

}  // namespace

void RasterPage::Command(Bytes& out, std::uint8_t a, std::uint8_t b, long long n, std::uint8_t c) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n < 0 ? 0 : n).ptr;
    out.push_back(0x1B);
    out.push_back(a);
    out.push_back(b);
    out.insert(out.end(), digits, end);
    out.push_back(c);
}

bool RasterPage::PackRow(const std::uint8_t* ink, int width, int lastBlack, int pageWidth, int leftMargin,
                         Bytes& packed) {
    const int n = std::min({lastBlack + 1, width, pageWidth - leftMargin});
    if (n <= 0) return false;
    const auto bytes = static_cast<std::size_t>((leftMargin + n + 7) / 8);
    // One byte more for the low bits of the last group when the margin is
    // not a whole number of bytes.
    packed.assign(bytes + 1, 0);
    std::uint8_t* out = packed.data() + (leftMargin >> 3);
    const int shift = leftMargin & 7;
    for (int x = 0; x < n; x += 8, ++out) {
        std::uint64_t dots;
        std::memcpy(&dots, ink + x, sizeof dots);
        // The low bit of byte k of the word lands on bit 7 - k of the top byte.
        dots &= 0x0101010101010101ULL;
        auto group = static_cast<std::uint8_t>((dots * 0x8040201008040201ULL) >> 56);
        if (n - x < 8) group &= static_cast<std::uint8_t>(0xFF << (8 - (n - x)));
        out[0] |= static_cast<std::uint8_t>(group >> shift);
        out[1] |= static_cast<std::uint8_t>(group << (8 - shift));
    }
    packed.resize(bytes);
    return true;
}

std::size_t RasterPage::EncodeFERLE(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    constexpr std::uint64_t kLow = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    const std::uint8_t* const end = in + n;
    std::uint8_t* o = out;
    while (in < end) {
        // Dithered rows are mostly bytes unlike the next: eight at a time go
        // out as they are while no byte of the eight equals the one after it.
        while (end - in > 8) {
            std::uint64_t these, following;
            std::memcpy(&these, in, sizeof these);
            std::memcpy(&following, in + 1, sizeof following);
            const std::uint64_t same = these ^ following;  // a zero byte where two neighbours are equal
            if ((same - kLow) & ~same & kHigh) break;
            std::memcpy(o, in, sizeof these);
            o += sizeof these;
            in += sizeof these;
        }
        const std::uint8_t b = *in;
        const std::size_t left = static_cast<std::size_t>(end - in);
        const std::uint8_t* const limit = in + std::min<std::size_t>(left, Graphics::kMaxRun);
        const std::uint8_t* p = in + 1;
        while (p < limit && *p == b) ++p;
        *o++ = b;
        if (p - in > 1) {
            *o++ = b;
            *o++ = static_cast<std::uint8_t>(p - in);
        }
        in = p;
    }
    return static_cast<std::size_t>(o - out);
}

RasterPage::RasterPage(CommPort* port, int compression, int resolution, int leftMargin, int rows, int pageWidth,
                       bool addPageWidth, int topMargin)
    : port_(port),
      ferle_(compression == Graphics::kCompressionFERLE),
      leftMargin_(leftMargin),
      pageWidth_(pageWidth),
      topMargin_(topMargin < 0 ? Graphics::kDefaultTopMargin : topMargin),
      packet_(static_cast<std::size_t>(packetSize(port))) {
    buffer_.reserve(packet_ + 1024);
    const Bytes start = PrnGenericCommands::GetCMD_ESCPOSANDCAN();
    buffer_.insert(buffer_.end(), start.begin(), start.end());
    Command(buffer_, '*', 't', resolution, 'R');
    Command(buffer_, '&', 'l', static_cast<long long>(rows) + topMargin_, 'P');
    if (addPageWidth) Command(buffer_, '&', 'l', static_cast<long long>(pageWidth) + 16, 'T');
    Command(buffer_, '*', 'b', ferle_ ? 2 : 0, 'M');
    Command(buffer_, '*', 'p', topMargin_, 'Y');
    Command(buffer_, '*', 'p', 0, 'X');
    if (ferle_) LibLog::LogInfo(__func__, "Send GAM Page");
}

bool RasterPage::addRow(const std::uint8_t* ink, int width, int lastBlack, SelvoranLibError* error) {
    const int r = row_++;
    const bool sent = PackRow(ink, width, lastBlack, pageWidth_, leftMargin_, packed_);
    if (!ferle_) {
        if (sent) {
            Command(buffer_, '*', 'b', static_cast<long long>(packed_.size()), 'W');
            append(buffer_, packed_.data(), packed_.size());
        } else {
            append(buffer_, kEmptyRow, sizeof kEmptyRow);
        }
        return flush(false, error);
    }
    if (!sent) {
        skipped_ = true;
        return true;
    }
    if (skipped_) Command(buffer_, '*', 'p', static_cast<long long>(topMargin_) + r, 'Y');
    skipped_ = false;
    if (r % 100 == 0) Command(buffer_, '*', 'p', 0, 'X');
    coded_.resize(packed_.size() * 3 / 2 + 1);
    const std::size_t coded = EncodeFERLE(packed_.data(), packed_.size(), coded_.data());
    Command(buffer_, '*', 'b', static_cast<long long>(coded), 'W');
    append(buffer_, coded_.data(), coded);
    return flush(false, error);
}

bool RasterPage::finish(SelvoranLibError* error) {
    if (ferle_) {
        LibLog::LogInfo(__func__, "Send GAM Page End");
        Command(buffer_, '*', 'b', 0, 'M');
    }
    append(buffer_, kPrint, sizeof kPrint);
    return flush(true, error);
}

bool RasterPage::flush(bool last, SelvoranLibError* error) {
    if (!last && buffer_.size() < packet_) return true;
    if (!port_) {
        SelvoranError::Create(error, 3);
        return false;
    }
    // FE-RLE pages go out through the raster writer's intermediate writes
    // until their last packet; plain pages through ordinary writes.
    const bool sent =
        ferle_ && !last ? port_->WriteDataToDeviceGR(buffer_, error) : port_->WriteDataToDevice(buffer_, error);
    buffer_.clear();
    return sent;
}
