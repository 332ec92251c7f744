/*
 * Draws characters into one-byte-per-dot bitmaps and shares them between callers. A request looks
 * up character and style in a process-wide cache; on a miss the glyph is rendered with one of four
 * shared font faces, stored and returned. The cache's mutex is held through the rendering too, so
 * cairo and the faces are used by one glyph request at a time.
 */
#include "Simulator/Printer/GlyphCache.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "Simulator/Printer/CodePages.h"

namespace sim {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
// The order is the index computed in Faces::face: bit 0 is bold, bit 1 is oblique.
constexpr const char* kFaceFiles[4] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                                       "DejaVuSansMono-BoldOblique.ttf"};

// The four faces (regular, bold, oblique, bold oblique), made once and kept
// for the life of the process, as cairo expects of FreeType faces.
class Faces {
public:
    static Faces& shared() {
        static Faces faces;
        return faces;
    }
    cairo_font_face_t* face(bool bold, bool italic) const { return faces_[(bold ? 1 : 0) + (italic ? 2 : 0)]; }
    bool fromFiles() const { return fromFiles_; }

private:
    // All or nothing: the first file that fails ends the loop, and all four faces then come from
    // cairo's toy API, so styles never mix two font families.
    Faces() {
        bool ok = FT_Init_FreeType(&library_) == 0;
        for (int i = 0; i < 4 && ok; ++i) {
            std::string path = kFontDir;
            path += kFaceFiles[i];
            ok = FT_New_Face(library_, path.c_str(), 0, &ft_[i]) == 0;
        }
        fromFiles_ = ok;
        for (int i = 0; i < 4; ++i) {
            if (ok) {
                faces_[i] = cairo_ft_font_face_create_for_ft_face(ft_[i], 0);
            } else {
                faces_[i] = cairo_toy_font_face_create("monospace",
                                                       (i & 2) ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                                                       (i & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            }
        }
    }
    FT_Library library_ = nullptr;
    FT_Face ft_[4] = {};
    cairo_font_face_t* faces_[4] = {};
    bool fromFiles_ = false;
};

// Draws one character on a canvas two cells wide, with half a cell of margin on the left. A 12-dot
// cell gives 24 columns with the cell at columns 6 to 17.
GlyphBitmap render(char32_t c, const GlyphStyle& style) {
    const int w = std::max(1, style.cellWidth);
    const int h = std::max(1, style.cellHeight);
    GlyphBitmap glyph;
    glyph.originX = w / 2;
    glyph.width = w * 2;
    glyph.height = h;
    glyph.dots.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height), 0);
    // A space has no ink, so the zeroed bitmap is already its glyph.
    if (c == U' ') return glyph;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, glyph.width, glyph.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, Faces::shared().face(style.bold, style.italic));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    // Size the face so that one advance fills the cell's width and ascent
    // plus descent its height.
    cairo_set_font_size(cr, 100.0);
    // Measured at size 100 and divided by 100, the metrics become fractions of the font size; the
    // fallbacks cover a face that reports none.
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "M", &te);
    double advance = te.x_advance > 0 ? te.x_advance / 100.0 : 0.6;
    double tall = (fe.ascent + fe.descent) > 0 ? (fe.ascent + fe.descent) / 100.0 : 1.2;
    double ascent = fe.ascent / 100.0;
    cairo_matrix_t m;
    // Width and height scale separately, which is how stretched cells work. With advance 0.6 and
    // height 1.2, a 12 x 24 cell gives scales 20 and 20, a 24 x 24 cell 40 and 20. This matrix
    // replaces the size of 100.
    cairo_matrix_init_scale(&m, w / advance, h / tall);
    cairo_set_font_matrix(cr, &m);

    std::string text;
    appendUtf8(text, c);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Cairo places text by its baseline, so y is the scaled ascent; that puts the top of the
    // font's box at row 0.
    cairo_move_to(cr, glyph.originX, ascent * (h / tall));
    cairo_show_text(cr, text.c_str());
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so reads step by the stride while the dots are packed by width.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            if (data[y * stride + x] >= 128) glyph.dots[static_cast<std::size_t>(y * glyph.width + x)] = 1;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return glyph;
}

using Key = std::tuple<char32_t, int, int, bool, bool>;

struct Cache {
    std::mutex m;
    std::map<Key, std::shared_ptr<const GlyphBitmap>> glyphs;
};

Cache& cache() {
    static Cache c;
    return c;
}

}  // namespace

std::shared_ptr<const GlyphBitmap> glyphFor(char32_t c, const GlyphStyle& style) {
    constexpr std::size_t kMaxGlyphs = 1024;
    Cache& cc = cache();
    Key key{c, style.cellWidth, style.cellHeight, style.bold, style.italic};
    std::lock_guard<std::mutex> g(cc.m);
    auto it = cc.glyphs.find(key);
    if (it != cc.glyphs.end()) return it->second;
    // A full cache is emptied at once instead of evicting single entries. Callers keep their
    // bitmaps, as they hold shared pointers.
    if (cc.glyphs.size() >= kMaxGlyphs) cc.glyphs.clear();
    auto glyph = std::make_shared<const GlyphBitmap>(render(c, style));
    cc.glyphs.emplace(key, glyph);
    return glyph;
}

bool dejaVuLoaded() { return Faces::shared().fromFiles(); }

}  // namespace sim
