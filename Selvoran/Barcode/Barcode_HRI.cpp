// The human-readable line of a one-dimensional barcode, drawn with cairo in
// the DejaVu Sans face, loaded once through FreeType.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <string_view>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Barcode/Barcode.h"

namespace {

constexpr const char* kFaceFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFaceName = "DejaVu Sans";
constexpr int kLargestSize = 199;

// The face for the life of the process, as cairo expects of FreeType faces;
// none when the font file is missing (cairo's own lookup is used then).
cairo_font_face_t* textFace() {
    static cairo_font_face_t* const face = []() -> cairo_font_face_t* {
        FT_Library library = nullptr;
        FT_Face ft = nullptr;
        if (FT_Init_FreeType(&library) != 0) return nullptr;
        if (FT_New_Face(library, kFaceFile, 0, &ft) != 0) {
            FT_Done_FreeType(library);
            return nullptr;
        }
        return cairo_ft_font_face_create_for_ft_face(ft, 0);
    }();
    return face;
}

void selectFace(cairo_t* cr) {
    if (cairo_font_face_t* face = textFace()) cairo_set_font_face(cr, face);
    else cairo_select_font_face(cr, kFaceName, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

struct Measure {
    double width = 0;
    double height = 0;  // one line
};

Measure measure(cairo_t* cr, const std::string& text, int size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    return {te.x_advance, fe.height};
}

// The text as the line shows it: Code 93's ESC framing, other control
// characters and the marker that stands for one (U+FFFD) have no glyph of
// their own, so they are left out rather than drawn as boxes.
// The line drawn is that text with one blank before and one after.
std::string drawable(const std::string& hri) {
    static constexpr std::string_view kMarker = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(hri.size() + 2);
    out.push_back(' ');
    for (std::size_t i = 0; i < hri.size(); ++i) {
        const auto c = static_cast<unsigned char>(hri[i]);
        if (c < 0x20 || c == 0x7F) continue;
        if (hri.compare(i, kMarker.size(), kMarker) == 0) {
            i += kMarker.size() - 1;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    out.push_back(' ');
    return out;
}

}  // namespace

std::shared_ptr<UIKit::UIImage> Barcode::GetHRIImage(const std::string& hri, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    const std::string text = drawable(hri);
    const double roomWidth = 2 * width / 3;
    const double roomHeight = height / 3;

    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(probe);
    selectFace(cr);
    // The largest size whose line fits the room (the sizes grow together
    // with the line, so the first that does not fit ends the search).
    int lo = 0, hi = kLargestSize;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        const Measure m = measure(cr, text, mid);
        if (m.width > roomWidth || m.height > roomHeight) hi = mid - 1;
        else lo = mid;
    }
    const int size = lo;
    const Measure line = size > 0 ? measure(cr, text, size) : Measure{};
    cairo_font_extents_t fe{};
    if (size > 0) cairo_font_extents(cr, &fe);
    cairo_destroy(cr);
    cairo_surface_destroy(probe);
    if (size < 1 || line.height < 1) return nullptr;

    const int pictureHeight = static_cast<int>(line.height + 0.999);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, pictureHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    selectFace(cr);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, (width - line.width) / 2, fe.ascent);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * pictureHeight * 4);
    for (int y = 0; y < pictureHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = row[x];
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(argb >> 16);
            p[1] = static_cast<std::uint8_t>(argb >> 8);
            p[2] = static_cast<std::uint8_t>(argb);
            p[3] = 0xFF;
        }
    }
    cairo_surface_destroy(surface);
    return std::make_shared<UIKit::UIImage>(width, pictureHeight, std::move(rgba));
}
