#pragma once
// What a printer has printed: the paper as dots (one pixel per dot at the
// model's page width), the text lines and raster pages on it, and a text
// transcript; written out as a 1-bit PNG and a text file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The paper: `width` dots across, rows top to bottom, one bit a dot, 8 dots
// a byte with the leftmost in the high bit (1 black). Rows are kept in
// blocks of kBlockRows rows; a block nothing is drawn on takes no memory,
// and a block the printer has moved past (finish()) is kept deflated, since
// printed paper is mostly white and a long receipt would otherwise hold
// megabytes of zeros. Reading a row of a deflated block inflates that block
// into a cache one block large: a Paper is not for concurrent readers.
class Paper {
public:
    explicit Paper(int width = 0) : width_(width) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes a printed row takes.
    int stride() const { return (width_ + 7) / 8; }
    bool black(int x, int y) const;
    // The packed dots of row `y` (stride() bytes; empty for a blank row).
    // Bits past the width are 0.
    std::span<const std::uint8_t> row(int y) const;
    // Marks a dot; dots outside the width, or below `kMaxRows`, are dropped.
    void set(int x, int y);
    // Marks the dots of row `y` from `x` on where `dots` (`count` of them,
    // one byte a dot, non-zero black) is black; dots past the width are
    // dropped. False (nothing drawn) for a row outside the paper's reach
    // (above the top or below `kMaxRows`).
    bool draw(int y, int x, const std::uint8_t* dots, int count);
    // Grows the paper to at least `rows` rows.
    void extend(int rows);
    // The rows above `rows` are printed: each block wholly above it is
    // deflated. Drawing there later still works (the block is inflated
    // again), only slower.
    void finish(int rows);
    void clear(int width);
    // Bytes the dots take now (deflated blocks at their deflated size).
    std::size_t storedBytes() const;

    // Longest receipt the paper takes (rows beyond are dropped): 4 000 000
    // rows, some 500 m of paper at 204 dpi, far past any roll. It is written
    // out in PNG sheets of at most kSheetRows rows each.
    static constexpr int kMaxRows = 4000000;
    static constexpr int kSheetRows = 500000;
    static constexpr int kBlockRows = 4096;

private:
    struct Block {
        std::vector<std::uint8_t> bytes;  // empty: blank
        bool deflated = false;
    };
    // The row `y` to draw into (its block made or inflated), or nullptr
    // outside the paper's reach.
    std::uint8_t* rowToDraw(int y);
    // The dots of block `b` (kBlockRows rows), nullptr when it is blank.
    const std::uint8_t* blockDots(std::size_t b) const;
    void inflate(const Block& block, std::vector<std::uint8_t>& out) const;
    std::size_t blockBytes() const { return static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(stride()); }

    int width_;
    int height_ = 0;
    std::vector<Block> blocks_;
    std::size_t plainFrom_ = 0;  // blocks before it are blank or deflated
    // A plain block's memory kept for the next block, and the deflate
    // buffer: a long receipt reuses them rather than allocating and freeing
    // a block's worth for every block.
    std::vector<std::uint8_t> spare_;
    std::vector<std::uint8_t> scratch_;
    mutable std::size_t cached_ = SIZE_MAX;
    mutable std::vector<std::uint8_t> cache_;
};

struct TextStyle {
    bool fontB = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int width = 1;  // multipliers 1..8
    int height = 1;
    bool operator==(const TextStyle&) const = default;
    // "font-b bold width 2" ...; "" for the default style.
    std::string words() const;
};

struct PrintedRun {
    std::string text;  // UTF-8
    TextStyle style;
    int x = 0;      // left edge of the run's first cell
    int width = 0;  // dots
};

struct PrintedLine {
    int top = 0;            // first row of the line
    int height = 0;         // rows the line takes (text and spacing)
    int textHeight = 0;     // rows of its tallest character cell
    int justification = 0;  // 0 left, 1 centre, 2 right
    int leftMargin = 0;
    int areaWidth = 0;  // dots of the printing area
    std::vector<PrintedRun> runs;
    std::string text() const;
};

struct RasterPage {
    int top = 0;                     // first row on the paper
    int resolution = 0;              // as the page stated (0: not stated)
    int pageLength = 0;              // as stated (0: not stated)
    std::optional<int> statedWidth;  // ESC & l {n} T, when sent
    bool compressed = false;         // the rows came FE-RLE coded
    int rowCommands = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dots;  // width x height, 1 black
    bool black(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && dots[static_cast<std::size_t>(y * width + x)];
    }
};

struct Receipt {
    Paper paper;
    int dpi = 0;
    std::vector<PrintedLine> lines;
    std::vector<RasterPage> pages;
    std::string transcript;
    bool empty() const { return paper.height() == 0; }
};

// The receipt's rows from `firstRow`, at most `rows` of them (all by
// default), as a 1-bit greyscale PNG (at least one row: an empty receipt is
// one white row).
std::vector<std::uint8_t> encodePng(const Receipt& receipt, int firstRow = 0, int rows = -1);
// The sheets a receipt is written in: 1, or more when it is longer than
// Paper::kSheetRows.
int sheetCount(const Receipt& receipt);
// The file of sheet `sheet` (from 1): the path itself for the first,
// "<stem>-<sheet><extension>" beside it for the others (PRN-0001-3-2.png).
std::string sheetPath(const std::string& pngPath, int sheet);
// Writes the PNG sheets and the transcript; answers false when a file
// cannot be written.
bool writeReceipt(const Receipt& receipt, const std::string& pngPath, const std::string& transcriptPath);

}  // namespace sim
