/*
 * Stores printed dots and writes a receipt out as PNG sheets and a transcript. Drawing goes
 * through rowToDraw, which makes or inflates the block a row lies in; finish deflates blocks that
 * are done, and reads reach their dots through blockDots, from the block itself or from the
 * one-block cache. plainFrom_ and cached_ have to follow when a block is drawn on again, or finish
 * would pass it over and reads would give old dots. writeReceipt has encodePng read the rows back
 * sheet by sheet, top to bottom, which suits that cache.
 */
#include "Simulator/Printer/Receipt.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace sim {

bool Paper::black(int x, int y) const {
    if (x < 0 || x >= width_) return false;
    const auto dots = row(y);
    // Dot 10 lies in byte 1 under the mask 0x80 >> 2 = 0x20.
    return !dots.empty() && (dots[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
}

// Row 5000 is row 904 of block 1 (5000 - 4096). The span points into the block or into cache_, so
// use it before reading a row of another block, drawing or calling finish().
std::span<const std::uint8_t> Paper::row(int y) const {
    if (y < 0 || y >= height()) return {};
    const std::uint8_t* block = blockDots(static_cast<std::size_t>(y / kBlockRows));
    if (!block) return {};
    const auto stride = static_cast<std::size_t>(this->stride());
    const std::uint8_t* dots = block + static_cast<std::size_t>(y % kBlockRows) * stride;
    if (std::all_of(dots, dots + stride, [](std::uint8_t b) { return b == 0; })) return {};
    return {dots, stride};
}

void Paper::set(int x, int y) {
    if (x < 0 || x >= width_) return;
    if (std::uint8_t* dots = rowToDraw(y)) dots[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

bool Paper::draw(int y, int x, const std::uint8_t* dots, int count) {
    std::uint8_t* packed = rowToDraw(y);
    if (!packed) return false;
    // Clips both sides: x = -3 skips the first three dots, and x = 570 on a paper 576 wide leaves
    // room for six.
    const int from = std::max(0, -x);
    const int to = std::min(count, width_ - x);
    for (int i = from; i < to; ++i)
        if (dots[i]) packed[(x + i) / 8] |= static_cast<std::uint8_t>(0x80 >> ((x + i) % 8));
    return true;
}

std::uint8_t* Paper::rowToDraw(int y) {
    if (y < 0 || y >= kMaxRows || width_ <= 0) return nullptr;
    extend(y + 1);
    const auto b = static_cast<std::size_t>(y / kBlockRows);
    if (blocks_.size() <= b) blocks_.resize(b + 1);
    Block& block = blocks_[b];
    if (block.bytes.empty()) {
        // A spare block saves an allocation but still holds its old dots, so it is zeroed before
        // use.
        if (spare_.size() == blockBytes()) {
            block.bytes = std::move(spare_);
            spare_ = {};
            std::fill(block.bytes.begin(), block.bytes.end(), std::uint8_t(0));
        } else {
            block.bytes.assign(blockBytes(), 0);
        }
    } else if (block.deflated) {
        std::vector<std::uint8_t> plain;
        inflate(block, plain);
        block.bytes = std::move(plain);
        block.deflated = false;
    }
    // The caller may change this block, so a copy in cache_ would be out of date once the block is
    // deflated again. plainFrom_ moves back too, because finish starts its search there.
    if (cached_ == b) cached_ = SIZE_MAX;
    plainFrom_ = std::min(plainFrom_, b);
    return block.bytes.data() + static_cast<std::size_t>(y % kBlockRows) * static_cast<std::size_t>(stride());
}

const std::uint8_t* Paper::blockDots(std::size_t b) const {
    if (b >= blocks_.size() || blocks_[b].bytes.empty()) return nullptr;
    const Block& block = blocks_[b];
    if (!block.deflated) return block.bytes.data();
    if (cached_ != b) {
        inflate(block, cache_);  // the cache's memory is reused
        cached_ = b;
    }
    return cache_.data();
}

void Paper::inflate(const Block& block, std::vector<std::uint8_t>& out) const {
    // The plain size is not stored but follows from width_, so clear() has to drop the blocks when
    // it sets a new width.
    out.resize(blockBytes());
    uLongf size = static_cast<uLongf>(out.size());
    // The block was deflated here from exactly this many bytes; a failure
    // would be a fault of this class, and leaves the block white.
    if (uncompress(out.data(), &size, block.bytes.data(), static_cast<uLong>(block.bytes.size())) != Z_OK ||
        size != out.size())
        std::fill(out.begin(), out.end(), std::uint8_t(0));
}

void Paper::finish(int rows) {
    // Rounds down to whole blocks: 10000 rows give 2, and block 2, which starts at row 8192, stays
    // plain for the lines to come.
    const auto end = std::min(blocks_.size(), static_cast<std::size_t>(std::max(rows, 0) / kBlockRows));
    for (std::size_t b = plainFrom_; b < end; ++b) {
        Block& block = blocks_[b];
        if (block.bytes.empty() || block.deflated) continue;
        uLongf size = compressBound(static_cast<uLong>(block.bytes.size()));
        scratch_.resize(static_cast<std::size_t>(size));
        if (compress2(scratch_.data(), &size, block.bytes.data(), static_cast<uLong>(block.bytes.size()),
                      Z_BEST_SPEED) != Z_OK)
            continue;  // kept as it is
        // Copies just the bytes used; scratch_ has the worst-case size from compressBound, and
        // keeping that for each block would undo the saving.
        std::vector<std::uint8_t> deflated(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(size));
        spare_ = std::move(block.bytes);
        block.bytes = std::move(deflated);
        block.deflated = true;
    }
    plainFrom_ = std::max(plainFrom_, end);
    if (plainFrom_ >= blocks_.size()) {
        // No plain block left to reuse them for.
        spare_ = {};
        scratch_ = {};
    }
}

void Paper::extend(int rows) {
    if (rows > kMaxRows) rows = kMaxRows;
    if (rows > height_) height_ = rows;
}

void Paper::clear(int width) {
    width_ = width;
    height_ = 0;
    blocks_.clear();
    plainFrom_ = 0;
    spare_ = {};
    scratch_ = {};
    cached_ = SIZE_MAX;
    cache_.clear();
}

std::size_t Paper::storedBytes() const {
    std::size_t total = 0;
    // Counts capacity, the memory held, but not spare_, scratch_ or cache_.
    for (const auto& block : blocks_) total += block.bytes.capacity();
    return total;
}

std::string TextStyle::words() const {
    std::string out;
    auto add = [&](const std::string& w) {
        if (!out.empty()) out += ' ';
        out += w;
    };
    if (fontB) add("font-b");
    if (bold) add("bold");
    if (italic) add("italic");
    if (underline) add("underline");
    if (width != 1) add("width " + std::to_string(width));
    if (height != 1) add("height " + std::to_string(height));
    return out;
}

std::string PrintedLine::text() const {
    std::string out;
    for (const auto& r : runs) out += r.text;
    return out;
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed in place of a null pointer, for which libpng would use its stdio flush and take the
// vector for a FILE.
void flushNothing(png_structp) {}

}  // namespace

namespace {

// The libpng calls. Kept apart from the setjmp below so no local of that
// frame changes after it.
[[gnu::noinline]] void writeImage(png_structp png, png_infop info, const Paper& paper, int dpi, int firstRow, int rows,
                                  png_bytep row) {
    const int width = paper.width() > 0 ? paper.width() : 1;
    // PNG allows no zero dimension, so an empty receipt becomes one row, which paper.row() answers
    // as blank.
    const int height = rows > 0 ? rows : 1;
    const std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (dpi > 0) {
        // PNG wants dots per metre: 300 dpi is 300 / 0.0254 = 11811.02, stored as 11811.
        auto perMetre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Grey 1 bit: 1 is white, 0 black (the paper's bits past its width
        // are 0, so they come out white).
        std::fill(row, row + rowBytes, png_byte(0xFF));
        auto dots = paper.row(firstRow + y);
        for (std::size_t i = 0; i < dots.size() && i < rowBytes; ++i) row[i] = static_cast<png_byte>(~dots[i]);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
}

// Answers false when libpng gave up.
bool writeGuarded(png_structp png, png_infop info, const Paper& paper, int dpi, int firstRow, int rows, png_bytep row) {
    // On an error libpng jumps back here and setjmp returns non-zero. The jump runs no
    // destructors, so the row buffer has to belong to encodePng, outside the frames that are
    // jumped over.
    if (setjmp(png_jmpbuf(png))) return false;
    writeImage(png, info, paper, dpi, firstRow, rows, row);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Receipt& receipt, int firstRow, int rows) {
    // Clamped first so that `available` cannot be negative. Of 1200000 rows, a sheet from row
    // 1000000 gets the last 200000.
    firstRow = std::clamp(firstRow, 0, receipt.paper.height());
    const int available = receipt.paper.height() - firstRow;
    rows = rows < 0 ? available : std::min(rows, available);
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    std::vector<png_byte> row(static_cast<std::size_t>((std::max(receipt.paper.width(), 1) + 7) / 8));
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    bool ok = writeGuarded(png, info, receipt.paper, receipt.dpi, firstRow, rows, row.data());
    png_destroy_write_struct(&png, &info);
    // A partly written image is dropped, so an empty result means failure; writeReceipt relies on
    // that.
    if (!ok) out.clear();
    return out;
}

int sheetCount(const Receipt& receipt) {
    // Rounds up: 500000 rows make one sheet, 500001 make two.
    return std::max(1, (receipt.paper.height() + Paper::kSheetRows - 1) / Paper::kSheetRows);
}

std::string sheetPath(const std::string& pngPath, int sheet) {
    if (sheet <= 1) return pngPath;
    const std::filesystem::path path(pngPath);
    std::filesystem::path other = path.parent_path() / path.stem();
    // += joins without a separator, where / would begin a new path component: sheet 2 of out/a.png
    // is out/a-2.png.
    other += "-";
    other += std::to_string(sheet);
    other += path.extension();
    return other.string();
}

bool writeReceipt(const Receipt& receipt, const std::string& pngPath, const std::string& transcriptPath) {
    for (int sheet = 1; sheet <= sheetCount(receipt); ++sheet) {
        auto png = encodePng(receipt, (sheet - 1) * Paper::kSheetRows, Paper::kSheetRows);
        // A failure ends the work at once: sheets already written stay on disk, and the
        // transcript, which comes last, is not written.
        if (png.empty()) return false;
        std::ofstream image(sheetPath(pngPath, sheet), std::ios::binary | std::ios::trunc);
        image.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!image) return false;
    }
    std::ofstream text(transcriptPath, std::ios::binary | std::ios::trunc);
    text << receipt.transcript;
    return static_cast<bool>(text);
}

}  // namespace sim
