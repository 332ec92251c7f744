#pragma once
// Character glyphs as the printer's dots: each character drawn once per
// style with cairo from the DejaVu Sans Mono faces (through FreeType),
// without smoothing, and kept for reuse. Thread-safe.
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

struct GlyphStyle {
    int cellWidth = 12;  // dots, multipliers applied
    int cellHeight = 24;
    bool bold = false;
    bool italic = false;
    bool operator==(const GlyphStyle&) const = default;
};

// A glyph's dots (1 black), `width` x `height`, row after row; the cell's
// left edge is at column `originX` (a slanted glyph may reach past the cell).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int originX = 0;
    std::vector<std::uint8_t> dots;
};

// The glyph of `c` in `style`.
std::shared_ptr<const GlyphBitmap> glyphFor(char32_t c, const GlyphStyle& style);

// True when the DejaVu Sans Mono faces were loaded from their files
// (otherwise cairo's own monospace face stands in).
bool dejaVuLoaded();

}  // namespace sim
