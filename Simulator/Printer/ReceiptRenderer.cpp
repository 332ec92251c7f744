/*
 * Turns parsed printer commands into a receipt. apply() either changes the print settings, adds
 * cells to the line being built, or adds rows to the raster page being built; printLine and
 * printPage then draw the result at paperY_, record it in lines_ or pages_ and the transcript, and
 * move on through feed(). paperY_ only grows within a receipt, which lets feed() hand the rows
 * above it to Paper::finish. take() gives the receipt away and starts a new paper, and only there
 * does a geometry that had to wait take effect.
 */
#include "Simulator/Printer/ReceiptRenderer.h"

#include <algorithm>
#include <cmath>

#include "Simulator/Printer/CodePages.h"
#include "Simulator/Printer/GlyphCache.h"

namespace sim {

namespace {

bool highResolution(const PrinterGeometry& g) { return g.dpi >= 300; }

int scaled(int dots, const PrinterGeometry& g) {
    // Halves round up: 9 dots become 13.5 and so 14, 17 become 26, while 12 and 24 give 18 and 36
    // exactly.
    return highResolution(g) ? static_cast<int>(std::lround(dots * 1.5)) : dots;
}

constexpr int kTabColumns = 8;
constexpr int kUnderlineRows = 2;

}  // namespace

ReceiptRenderer::ReceiptRenderer(PrinterGeometry geometry) : geometry_(geometry), paper_(geometry.dots) {}

void ReceiptRenderer::setGeometry(PrinterGeometry geometry) {
    // A receipt under way keeps the geometry it began with, as its rows must all have one width.
    // The new geometry waits for take().
    if (hasOutput()) {
        nextGeometry_ = geometry;
        return;
    }
    geometry_ = geometry;
    nextGeometry_.reset();
    paper_.clear(geometry_.dots);
}

CellSize ReceiptRenderer::cellSize(const TextStyle& style) const {
    int w = style.fontB ? 9 : 12;
    int h = style.fontB ? 17 : 24;
    // Scaled first, multiplied after: a double-width font B cell at high resolution is 14 * 2 = 28
    // dots, not 27.
    return {scaled(w, geometry_) * style.width, scaled(h, geometry_) * style.height};
}

// Puts the settings back and drops an unprinted line and raster page. What is already on the
// paper, in lines_, pages_ and the transcript stays.
void ReceiptRenderer::reset() {
    style_ = TextStyle{};
    justification_ = 0;
    leftMargin_ = 0;
    areaWidth_ = 0;
    codeTable_ = 0;
    line_.clear();
    lineWidth_ = 0;
    page_.reset();
}

// Answers true only for the command that prints a raster page, ESC * r B; carriage returns, status
// requests and the like fall to the default and change nothing.
bool ReceiptRenderer::apply(const PrinterCommand& c) {
    switch (c.op) {
    case PrinterOp::Text: addText(c.data); break;
    case PrinterOp::LineFeed: lineFeed(); break;
    case PrinterOp::Tab: tab(); break;
    case PrinterOp::PrintMode:
        // One byte sets all four flags, so a bit that is 0 switches its style off: 0x88 means bold
        // and underline without italic or font B. Width and height are left to CharSize.
        style_.fontB = (c.arg & 0x01) != 0;
        style_.bold = (c.arg & 0x08) != 0;
        style_.italic = (c.arg & 0x40) != 0;
        style_.underline = (c.arg & 0x80) != 0;
        break;
    case PrinterOp::Justify:
        // Takes the number or its digit character, so 1 and '1' both centre; other values leave
        // the setting alone.
        if (c.arg <= 2) justification_ = c.arg;
        if (c.arg >= '0' && c.arg <= '2') justification_ = c.arg - '0';
        break;
    case PrinterOp::CharSize:
        // The high half holds the width less one, the low half the height less one: 0x10 is double
        // width at normal height.
        style_.width = ((c.arg >> 4) & 0x07) + 1;
        style_.height = (c.arg & 0x07) + 1;
        break;
    case PrinterOp::LeftMargin: leftMargin_ = c.arg; break;
    case PrinterOp::PrintWidth: areaWidth_ = c.arg; break;
    case PrinterOp::CodeTable:
        // An unknown table number is ignored and the table in use stays.
        if (codeTableForNumber(c.arg)) codeTable_ = c.arg;
        break;
    case PrinterOp::Initialize: reset(); break;
    case PrinterOp::Raster: raster(c); return c.family == '*' && c.group == 'r' && c.terminator == 'B';
    default: break;
    }
    return false;
}

// ---- text ---------------------------------------------------------------------

void ReceiptRenderer::addText(const std::vector<std::uint8_t>& bytes) {
    const CodeTable* table = codeTableForNumber(codeTable_);
    const UpperHalf* upper = table ? &upperHalf(*table) : nullptr;
    for (std::uint8_t b : bytes) {
        char32_t c = b;
        // The table covers only 0x80 to 0xFF, so byte 0xE9 is entry 0x69. Lower bytes are their
        // own code points.
        if (b >= 0x80) c = upper ? (*upper)[b - 0x80] : U'?';
        addCell(c);
    }
}

int ReceiptRenderer::lineWidth() const { return lineWidth_; }

// Dots from the line's left margin to the end of its printing area.
int ReceiptRenderer::printArea() const {
    // With 576 dots and a margin of 40, an area of 400 stays 400 and an unset area gives 536. A
    // margin of 600 leaves nothing, so the full 576 is used and the width stays positive.
    int rest = geometry_.dots - lineMargin_;
    int area = lineArea_ > 0 ? std::min(lineArea_, rest) : rest;
    return area > 0 ? area : geometry_.dots;
}

void ReceiptRenderer::addCell(char32_t c) {
    if (line_.empty()) {
        // Justification, margin and area take effect at the start of a line.
        lineJustification_ = justification_;
        lineMargin_ = leftMargin_;
        lineArea_ = areaWidth_;
    } else if (lineWidth() + cellSize(style_).width > printArea()) {
        printLine();  // a full line is printed and the text goes on below
        // printLine has emptied line_, so this call takes the first branch and goes no deeper. A
        // cell wider than the whole area is thus still placed, alone at the start of a line.
        addCell(c);
        return;
    }
    line_.push_back({c, style_});
    lineWidth_ += cellSize(style_).width;
}

void ReceiptRenderer::tab() {
    // Tab stops every eight columns of font A; spaces in the current style
    // fill up to the next one.
    const int stop = cellSize(TextStyle{}).width * kTabColumns;
    // A tab on a stop moves to the next one: with stops every 96 dots, 96 leads to 192, and so
    // does 108.
    const int next = (lineWidth_ / stop + 1) * stop;
    if (next > printArea()) return;
    const int space = cellSize(style_).width;
    // Rounds up to whole cells: from 108 to 192, cells of 24 dots need 4, which end at 204.
    const int count = (next - lineWidth_ + space - 1) / space;
    for (int i = 0; i < count; ++i) addCell(U' ');
}

void ReceiptRenderer::lineFeed() {
    if (!line_.empty()) {
        printLine();
        return;
    }
    // An empty line feeds one line of the current size.
    int height = cellSize(style_).height;
    // Normal text of 24 rows gets a pitch of 30, double height 48 + 6 = 54. printLine uses the
    // same rule.
    int pitch = std::max(scaled(30, geometry_), height + scaled(6, geometry_));
    feed(pitch);
    transcript_ += '\n';
}

void ReceiptRenderer::startPaper() {
    // Clearing loses the dots, so it is done only while nothing has been fed yet.
    if (paperY_ == 0 && paper_.width() != geometry_.dots) paper_.clear(geometry_.dots);
}

void ReceiptRenderer::feed(int rows) {
    startPaper();
    // At the limit paperY_ stays at kMaxRows, where Paper::draw refuses rows; lines and transcript
    // still go on growing.
    paperY_ = std::min(paperY_ + rows, Paper::kMaxRows);
    paper_.extend(paperY_);
    paper_.finish(paperY_);  // nothing is drawn above the next line
}

void ReceiptRenderer::printLine() {
    startPaper();
    int textHeight = 0;
    for (const auto& cell : line_) textHeight = std::max(textHeight, cellSize(cell.style).height);
    const int pitch = std::max(scaled(30, geometry_), textHeight + scaled(6, geometry_));
    const int width = lineWidth();
    const int area = printArea();
    int x = lineMargin_;
    // In an area of 576 a line of 120 dots moves 228 when centred and 456 when set right. max()
    // keeps a line wider than the area at the margin.
    if (lineJustification_ == 1) x += std::max(0, (area - width) / 2);
    if (lineJustification_ == 2) x += std::max(0, area - width);

    PrintedLine printed;
    printed.top = paperY_;
    printed.height = pitch;
    printed.textHeight = textHeight;
    printed.justification = lineJustification_;
    printed.leftMargin = lineMargin_;
    printed.areaWidth = area;

    const int top = paperY_;
    for (const auto& cell : line_) {
        CellSize size = cellSize(cell.style);
        const int cellTop = top + textHeight - size.height;  // cells share their bottom line
        // A run lasts as long as the style does; x is the left edge of its first cell, and its
        // width grows below with each cell.
        if (printed.runs.empty() || !(printed.runs.back().style == cell.style)) {
            printed.runs.push_back({"", cell.style, x, 0});
        }
        appendUtf8(printed.runs.back().text, cell.c);
        printed.runs.back().width += size.width;
        auto glyph = glyphFor(cell.c, GlyphStyle{size.width, size.height, cell.style.bold, cell.style.italic});
        const int left = x - glyph->originX;
        // A glyph can reach left of its cell by originX, so its columns are cut at both paper
        // edges before drawing.
        const int from = std::max(0, -left);
        const int to = std::min(glyph->width, paper_.width() - left);
        for (int gy = 0; gy < glyph->height && from < to; ++gy) {
            const std::uint8_t* dots = glyph->dots.data() + static_cast<std::size_t>(gy * glyph->width);
            // Blank glyph rows are skipped, which also spares Paper making or inflating a block
            // for them.
            if (std::find(dots + from, dots + to, 1) == dots + to) continue;
            // cellTop is not negative, so a refused row lies past the paper's end, and so do the
            // rows below it.
            if (!paper_.draw(cellTop + gy, left + from, dots + from, to - from)) break;
        }
        if (cell.style.underline)
            for (int uy = 0; uy < kUnderlineRows; ++uy)
                for (int ux = 0; ux < size.width; ++ux) paper_.set(x + ux, top + textHeight - 1 - uy);
        x += size.width;
    }
    feed(pitch);
    line_.clear();
    lineWidth_ = 0;

    // Transcript: the text, then its layout when it is not plain.
    transcript_ += printed.text();
    std::vector<std::string> notes;
    if (printed.justification == 1) notes.push_back("center");
    if (printed.justification == 2) notes.push_back("right");
    if (printed.leftMargin > 0) notes.push_back("margin " + std::to_string(printed.leftMargin));
    // front() is read only inside the test of a run, so an empty list is not touched.
    bool oneStyle = std::all_of(printed.runs.begin(), printed.runs.end(),
                                [&](const PrintedRun& r) { return r.style == printed.runs.front().style; });
    if (oneStyle) {
        if (!printed.runs.empty() && !printed.runs.front().style.words().empty())
            notes.push_back(printed.runs.front().style.words());
    } else {
        for (const auto& r : printed.runs) {
            std::string words = r.style.words();
            notes.push_back("\"" + r.text + "\" " + (words.empty() ? std::string("plain") : words));
        }
    }
    // A centred bold line "Total" is written as the text, a tab and [center; bold]. Lines of mixed
    // style get one note for each run.
    if (!notes.empty()) {
        transcript_ += "\t[";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (i) transcript_ += "; ";
            transcript_ += notes[i];
        }
        transcript_ += ']';
    }
    transcript_ += '\n';
    lines_.push_back(std::move(printed));
}

// ---- raster pages -------------------------------------------------------------

void ReceiptRenderer::raster(const PrinterCommand& c) {
    // The first raster command of whatever kind opens a page, which then gathers state until ESC *
    // r B prints it. `p` refers into page_, so it must not be used after printPage.
    if (!page_) page_.emplace();
    PageBuild& p = *page_;
    const int value = static_cast<int>(std::min<long>(c.value, 1000000000L));
    if (c.family == '*') {
        switch (c.group) {
        case 't':
            if (c.terminator == 'R') p.resolution = value;
            return;
        case 'b':
            if (c.terminator == 'M') {
                // compress holds for the rows that follow, while anyCompressed stays set for the
                // page's record.
                p.compress = value == 2;
                if (p.compress) p.anyCompressed = true;
            }
            if (c.terminator == 'W') rasterRow(c.data);
            return;
        case 'p':
            if (c.terminator == 'Y') p.y = value;
            if (c.terminator == 'X') p.xMargin = value;
            return;
        case 'r':
            if (c.terminator == 'B') printPage();
            return;
        default: return;
        }
    }
    if (c.family == '&' && c.group == 'l') {
        if (c.terminator == 'P') {
            p.pageLength = value;
            // The rows fill the page as stated: room for them at once, not
            // by doubling as they come.
            const std::size_t stated = static_cast<std::size_t>(std::clamp(value, 0, kMaxPageRows)) *
                                       static_cast<std::size_t>(std::max(geometry_.dots, 0));
            // reserve() changes only the capacity; the size still tells how far rows were
            // received. The clamp limits what a stated length can ask for.
            if (stated > p.dots.capacity()) p.dots.reserve(stated);
        }
        if (c.terminator == 'T') p.statedWidth = value;
    }
}

void ReceiptRenderer::rasterRow(const std::vector<std::uint8_t>& data) {
    PageBuild& p = *page_;
    ++p.rowCommands;
    // The position moves on even when the row is then skipped, so later rows keep their places.
    const int y = p.y++;
    if (y < 0 || y >= kMaxPageRows) return;
    const int width = geometry_.dots;
    if (p.xMargin >= width) return;
    // Only the bytes that reach onto the page are decoded.
    const std::size_t wanted = static_cast<std::size_t>((width - p.xMargin + 7) / 8);
    std::vector<std::uint8_t> row;
    if (p.compress) {
        // FE-RLE: a byte alone, or the byte twice and a count.
        for (std::size_t i = 0; i < data.size() && row.size() < wanted;) {
            std::uint8_t b = data[i];
            if (i + 1 < data.size() && data[i + 1] == b) {
                if (i + 2 < data.size()) {
                    // The count is the whole run, not the repeats after the pair: AA AA 05 gives
                    // five bytes AA, and a count of 0 gives none.
                    row.insert(row.end(), static_cast<std::size_t>(data[i + 2]), b);
                    i += 3;
                } else {  // a pair cut short of its count
                    row.push_back(b);
                    row.push_back(b);
                    i += 2;
                }
            } else {
                row.push_back(b);
                i += 1;
            }
        }
    } else {
        row.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, data.size())));
    }
    // The last run may go past `wanted`, as the loop looks at the size only between runs.
    if (row.size() > wanted) row.resize(wanted);
    const std::size_t need = static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(width);
    // Rows jumped over by ESC * p Y are filled with white. This has to come before `out` is taken,
    // since resizing may move the dots.
    if (p.dots.size() < need) p.dots.resize(need, 0);
    std::uint8_t* out = p.dots.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (!row[i]) continue;
        for (int bit = 0; bit < 8; ++bit) {
            int x = p.xMargin + static_cast<int>(i) * 8 + bit;
            // Only black is written, so a second row sent to the same position adds to the first.
            if (x < width && (row[i] & (0x80 >> bit))) out[x] = 1;
        }
    }
    p.rows = std::max(p.rows, y + 1);
}

void ReceiptRenderer::printPage() {
    // Moved out and reset, so the next raster command starts a page with default settings.
    PageBuild p = std::move(*page_);
    page_.reset();
    startPaper();
    RasterPage page;
    page.top = paperY_;
    page.resolution = p.resolution;
    page.pageLength = p.pageLength;
    page.statedWidth = p.statedWidth;
    page.compressed = p.anyCompressed;
    page.rowCommands = p.rowCommands;
    page.width = geometry_.dots;
    // The larger of stated and received: 800 stated with 300 received gives 800, with 1200
    // received 1200.
    page.height = std::min(std::max(p.pageLength, p.rows), kMaxPageRows);
    // The rows received become the page (cut or padded with white to its height).
    page.dots = std::move(p.dots);
    page.dots.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height), 0);
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* dots =
            page.dots.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width);
        const int width = std::min(page.width, paper_.width());
        if (std::find(dots, dots + width, 1) == dots + width) continue;
        if (!paper_.draw(page.top + y, 0, dots, width)) break;
    }
    feed(page.height);
    transcript_ += "[raster " + std::to_string(page.width) + "x" + std::to_string(page.height) + "]\n";
    pages_.push_back(std::move(page));
}

Receipt ReceiptRenderer::take() {
    Receipt r;
    paper_.extend(paperY_);
    // Deflates whole blocks only; a last block that is partly filled stays plain.
    paper_.finish(paper_.height());
    r.paper = std::move(paper_);
    r.dpi = geometry_.dpi;
    r.lines = std::move(lines_);
    r.pages = std::move(pages_);
    r.transcript = std::move(transcript_);
    // A moved-from container has no promised content, so each is cleared before the next receipt.
    // Print settings and an unprinted line or page carry over.
    lines_.clear();
    pages_.clear();
    transcript_.clear();
    paperY_ = 0;
    if (nextGeometry_) {
        geometry_ = *nextGeometry_;
        nextGeometry_.reset();
    }
    // Made after the geometry switch so that it has the new width; the moved-from paper would also
    // keep its old height.
    paper_ = Paper(geometry_.dots);
    return r;
}

}  // namespace sim
