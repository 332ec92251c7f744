#pragma once
// The printer's mechanism: applies print commands (text with ESC !, ESC a,
// GS !, GS L, GS W, ESC t, line feeds and tabs; the raster page commands)
// to the paper. Text is laid out in character cells (font A 12 x 24 dots,
// font B 9 x 17, times the size multipliers; half as large again on a
// 300-dpi mechanism) and printed a line at a time; a raster page is printed
// dot for dot when its print command comes. Not thread-safe.
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Printer/PrinterModels.h"
#include "Simulator/Printer/PrinterWire.h"
#include "Simulator/Printer/Receipt.h"

namespace sim {

struct CellSize {
    int width;
    int height;
};

// The renderer's own: a character of the line being built, and a raster
// page being received.
struct RendererCell {
    char32_t c;
    TextStyle style;
};
struct RasterPageBuild {
    int resolution = 0;
    int pageLength = 0;
    std::optional<int> statedWidth;
    bool compress = false;
    bool anyCompressed = false;
    int y = 0;
    int xMargin = 0;
    int rowCommands = 0;
    int rows = 0;  // rows holding data
    std::vector<std::uint8_t> dots;
};

class ReceiptRenderer {
public:
    explicit ReceiptRenderer(PrinterGeometry geometry = {});

    // The geometry of the paper: at once while nothing is printed, else from
    // the next receipt on.
    void setGeometry(PrinterGeometry geometry);
    PrinterGeometry geometry() const { return geometry_; }

    // Applies one command; answers true when it printed a raster page.
    // Commands that do not print (requests, unknown ones) change nothing.
    bool apply(const PrinterCommand& command);

    // Tears off what has been printed; the settings and a line not yet ended
    // by a line feed stay for the next receipt.
    Receipt take();
    bool hasOutput() const { return paperY_ > 0; }

    // Settings in force.
    const TextStyle& style() const { return style_; }
    int justification() const { return justification_; }
    int codeTable() const { return codeTable_; }
    int leftMargin() const { return leftMargin_; }
    int areaWidth() const { return areaWidth_; }
    std::size_t pendingCharacters() const { return line_.size(); }

    // Cell of a character in `style` (multipliers applied) on this geometry.
    CellSize cellSize(const TextStyle& style) const;

    // Tallest raster page and the rows a page may place (more are dropped).
    static constexpr int kMaxPageRows = 70000;

private:
    using Cell = RendererCell;
    using PageBuild = RasterPageBuild;

    void reset();
    void addText(const std::vector<std::uint8_t>& bytes);
    void addCell(char32_t c);
    void tab();
    void lineFeed();
    void printLine();
    void feed(int rows);
    int lineWidth() const;
    int printArea() const;
    void raster(const PrinterCommand& command);
    void rasterRow(const std::vector<std::uint8_t>& data);
    void printPage();
    void startPaper();

    PrinterGeometry geometry_;
    std::optional<PrinterGeometry> nextGeometry_;
    Paper paper_;
    int paperY_ = 0;
    std::vector<PrintedLine> lines_;
    std::vector<RasterPage> pages_;
    std::string transcript_;

    TextStyle style_;
    int justification_ = 0;
    int leftMargin_ = 0;
    int areaWidth_ = 0;
    int codeTable_ = 0;

    std::vector<Cell> line_;
    int lineWidth_ = 0;
    int lineJustification_ = 0;
    int lineMargin_ = 0;
    int lineArea_ = 0;

    std::optional<PageBuild> page_;
};

}  // namespace sim
