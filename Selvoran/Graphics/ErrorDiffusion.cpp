#include "Selvoran/Graphics/ErrorDiffusion.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Selvoran/Graphics/Graphics.h"

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

namespace {

// The three terms of the grey formula, r * 0.3, g * 0.59 and b * 0.11, for
// every value: looked up, they are the very doubles the products give,
// without converting and multiplying for each pixel.
struct GreyTerms {
    double r[256], g[256], b[256];
};

const GreyTerms& greyTerms() {
    static const GreyTerms terms = [] {
        GreyTerms t{};
        for (unsigned v = 0; v < 256; ++v) {
            t.r[v] = v * 0.3;
            t.g[v] = v * 0.59;
            t.b[v] = v * 0.11;
        }
        return t;
    }();
    return terms;
}

// The grey of the pixel at p; one the source lacks is transparent.
std::uint8_t pixelGrey(const std::uint8_t* p, bool present, bool premultiplied) {
    if (!present) return 255;
    unsigned r = p[0], g = p[1], b = p[2];
    const unsigned a = p[3];
    if (a == 255) return ErrorDiffusion::Grey(r, g, b);
    if (!premultiplied) {
        // Drawn into a premultiplied context: each colour times alpha.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return ErrorDiffusion::GreyOverPaper(r, g, b, a);
}

// One row being dithered, left to right.
struct RowDither {
    const std::uint8_t* grey;
    std::uint8_t* ink;
    int right = 0;  // the error the last dot passed to its right

    // Dot x, whose grey plus the errors from the row above make `fromAbove`:
    // writes its ink and answers the error it leaves. The dots of a dithered
    // area fall either way at random, so the choice is made with masks
    // rather than branches the processor would have to guess.
    int dot(int x, int fromAbove) {
        const int g = grey[x];
        const int v = (g == 0 || g == 255) ? g : fromAbove + right;
        const int black = (v - Graphics::kThreshold) >> 31;  // all ones below the threshold
        const int e = v - 255 + (black & 255);
        right = (e * 7) >> 4;
        ink[x] = static_cast<std::uint8_t>(black);
        return e;
    }
};

// The column of the last black dot of a row of w dots padded with white to
// a multiple of 8, or -1.
int lastBlackOf(const std::uint8_t* ink, int w) {
    for (int word = (w + 7) / 8 - 1; word >= 0; --word) {
        std::uint64_t dots;
        std::memcpy(&dots, ink + static_cast<std::size_t>(word) * 8, sizeof dots);
        // The last dot of the word is its highest byte.
        if (dots) return word * 8 + 7 - std::countl_zero(dots) / 8;
    }
    return -1;
}

}  // namespace

std::uint8_t ErrorDiffusion::GreyOverPaper(unsigned r, unsigned g, unsigned b, unsigned a) {
    // What alpha leaves uncovered is the white of the paper.
    const unsigned paper = 255 - (a & 0xFF);
    return Grey(std::min(r + paper, 255u), std::min(g + paper, 255u), std::min(b + paper, 255u));
}

std::uint8_t ErrorDiffusion::Grey(unsigned r, unsigned g, unsigned b) {
    if (r == g && g == b) return static_cast<std::uint8_t>(r);
    // (r * 0.3 + g * 0.59) + b * 0.11 in double precision, truncated.
    const GreyTerms& terms = greyTerms();
    const double grey = (terms.r[r & 0xFF] + terms.g[g & 0xFF]) + terms.b[b & 0xFF];
    return static_cast<std::uint8_t>(static_cast<unsigned>(grey) & 0xFF);
}

ErrorDiffusion::ErrorDiffusion(const Source& source, int outWidth, int outHeight)
    : source_(source), outWidth_(outWidth), outHeight_(outHeight), ry_(static_cast<double>(source.height) / outHeight) {
    const auto w = static_cast<std::size_t>(outWidth);
    const double rx = static_cast<double>(source.width) / outWidth;
    sourceX_.resize(w);
    for (int x = 0; x < outWidth; ++x)
        sourceX_[static_cast<std::size_t>(x)] = std::min(source.width - 1, static_cast<int>(x * rx));
    for (int i = 0; i < 2; ++i) {
        grey_[i].resize(w);
        ink_[i].assign((w + 7) / 8 * 8, 0);
    }
    value_.resize(w);
    errors_.assign(w + 2, 0);
}

const std::uint8_t* ErrorDiffusion::greyRow(int y, int busy) {
    const int sourceY = std::min(source_.height - 1, static_cast<int>(y * ry_));
    for (int slot = 0; slot < 2; ++slot)
        if (sampledY_[slot] == sourceY) return grey_[slot].data();
    const int slot = busy == 0 ? 1 : 0;
    sampleRow(sourceY, grey_[slot].data());
    sampledY_[slot] = sourceY;
    return grey_[slot].data();
}

void ErrorDiffusion::sampleRow(int sourceY, std::uint8_t* out) {
    int pixels = 0;
    const std::uint8_t* row = source_.row ? source_.row(sourceY, pixels) : nullptr;
    const int w = outWidth_;
    if (!row || pixels <= 0) {
        // Transparent over white paper.
        std::memset(out, 255, static_cast<std::size_t>(w));
        return;
    }
    const auto present = static_cast<std::size_t>(pixels);
    const int* sx = sourceX_.data();
    // A row with colour is mostly followed by more: after one, the next
    // kColourRows rows go the long way at once.
    const bool tryGrey = colourRows_ == 0;
    if (colourRows_ > 0) --colourRows_;
    if (present >= static_cast<std::size_t>(source_.width) && tryGrey) {
        // Most pictures are opaque grey, or mostly so: take the red of every
        // pixel without branches and note whether any pixel was otherwise.
        // A pixel read as a word is R | G << 8 | B << 16 | A << 24.
        const std::uint32_t checked = 0xFFFFFFFFu;
        const auto reds = [&](auto column) {
            std::uint32_t other = 0;
            for (int x = 0; x < w; ++x) {
                std::uint32_t px;
                std::memcpy(&px, row + static_cast<std::size_t>(column(x)) * 4, sizeof px);
                const std::uint32_t red = px & 0xFF;
                out[x] = static_cast<std::uint8_t>(red);
                other |= (px ^ (red * 0x010101u | 0xFF000000u)) & checked;
            }
            return other;
        };
        // At its own size every dot is the pixel below it, in order, and the
        // loop works on several at once.
        const std::uint32_t other =
            w == source_.width ? reds([](int x) { return x; }) : reds([sx](int x) { return sx[x]; });
        if (!other) return;
    }
    if (tryGrey) colourRows_ = kColourRows;
    const bool premultiplied = source_.premultiplied;
    for (int x = 0; x < w; ++x) {
        const auto column = static_cast<std::size_t>(sx[x]);
        out[x] = pixelGrey(row + column * 4, column < present, premultiplied);
    }
}

int ErrorDiffusion::nextRow() {
    if (pending_) {
        pending_ = false;
        current_ = 1;
        ++y_;
        return lastBlack_[1];
    }
    const std::uint8_t* top = greyRow(y_, -1);
    // What the last row left below each dot: 1/16 of the error above left,
    // 5/16 of the one above and 3/16 of the one above right.
    const int w = outWidth_;
    int* value = value_.data();
    const int* error = errors_.data() + 1;  // error[-1] and error[w] stay 0
    for (int x = 0; x < w; ++x)
        value[x] = top[x] + (error[x - 1] >> 4) + ((error[x] * 5) >> 4) + ((error[x + 1] * 3) >> 4);
    if (y_ + 1 < outHeight_) {
        ditherPair(top, greyRow(y_ + 1, top == grey_[0].data() ? 0 : 1));
        pending_ = true;
    } else {
        ditherOne(top);
    }
    current_ = 0;
    ++y_;
    return lastBlack_[0];
}

void ErrorDiffusion::ditherOne(const std::uint8_t* grey) {
    const int w = outWidth_;
    const int* value = value_.data();
    int* error = errors_.data() + 1;
    RowDither row{grey, ink_[0].data()};
    for (int x = 0; x < w; ++x) error[x] = row.dot(x, value[x]);
    lastBlack_[0] = lastBlackOf(ink_[0].data(), w);
}

// Two rows at once. Each dot waits for the error of the dot on its left, a
// chain the processor cannot shorten; the second row's chain is independent
// of the first's, so the two run side by side. The top row runs one dot
// ahead: the errors it leaves below dot x come from its dots x - 1, x and
// x + 1, all done when the bottom row reaches x.
void ErrorDiffusion::ditherPair(const std::uint8_t* top, const std::uint8_t* bottom) {
    const int w = outWidth_;
    const int* value = value_.data();
    int* error = errors_.data() + 1;
    RowDither upper{top, ink_[0].data()};
    RowDither lower{bottom, ink_[1].data()};
    int left = 0;
    int here = upper.dot(0, value[0]);
    for (int x = 0; x + 1 < w; ++x) {
        const int next = upper.dot(x + 1, value[x + 1]);
        error[x] = lower.dot(x, bottom[x] + (left >> 4) + ((here * 5) >> 4) + ((next * 3) >> 4));
        left = here;
        here = next;
    }
    error[w - 1] = lower.dot(w - 1, bottom[w - 1] + (left >> 4) + ((here * 5) >> 4));
    lastBlack_[0] = lastBlackOf(ink_[0].data(), w);
    lastBlack_[1] = lastBlackOf(ink_[1].data(), w);
}
