// Image decoding of the UIKit stand-in: PNG through libpng and JPEG through
// libjpeg-turbo, both expanded to 8-bit RGBA.
//
// Both libraries report errors by longjmp. Each decoder keeps everything
// with a destructor outside the function that calls setjmp (the libraries'
// own state is released by a guard in the caller), so a jump skips no C++
// destructor and leaks nothing.
#include "Platform/UIKit/UIImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace UIKit {

namespace {

// Decompression bombs: a small file can claim an enormous canvas. Nothing
// the plug-in prints or shows needs more than this many pixels.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
// Progressive JPEGs can carry any number of scans, each costing a pass over
// the whole image; real encoders write a dozen or so.
constexpr int kMaxJpegScans = 500;

bool sizeAcceptable(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= std::numeric_limits<int>::max() &&
           height <= std::numeric_limits<int>::max() && width * height <= kMaxPixels;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t*> rows;  // PNG: one pointer per row of rgba
    std::vector<uint8_t> scanline;  // JPEG: one row as the library writes it
};

// ---- PNG ----

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

struct PngGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngGuard() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Only plain data lives in this frame; the buffers belong to the caller.
bool readPng(png_structp png, png_infop info, Decoded* out) {
    if (setjmp(png_jmpbuf(png))) return false;

    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!sizeAcceptable(width, height)) return false;

    // Palette and low-bit grey to 8 bits, tRNS to an alpha channel.
    png_set_expand(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;

    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    out->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) out->rows[y] = out->rgba.data() + static_cast<size_t>(y) * width * 4;
    png_read_image(png, out->rows.data());
    png_read_end(png, nullptr);
    return true;
}

std::shared_ptr<UIImage> decodePng(std::span<const uint8_t> bytes) {
    PngGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!guard.png) return nullptr;
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info) return nullptr;

    PngSource source{bytes.data(), bytes.size(), 0};
    png_set_read_fn(guard.png, &source, pngRead);
    Decoded decoded;
    if (!readPng(guard.png, guard.info, &decoded)) return nullptr;
    return std::make_shared<UIImage>(decoded.width, decoded.height, std::move(decoded.rgba));
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Warnings are quiet, except those that mean the picture cannot be decoded
// as it was made: running out of data, and damaged scan data (a code the
// tables do not have, a marker inside the data, a lost restart marker). The
// library would go on and print grey or shifted blocks in their place.
// Harmless ones, such as stray bytes before a marker that some cameras
// write, still decode.
void jpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC: jpegFail(cinfo); break;
    default: break;
    }
}

void jpegProgress(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->is_decompressor && dinfo->input_scan_number > kMaxJpegScans) jpegFail(cinfo);
}

struct JpegGuard {
    jpeg_decompress_struct cinfo{};
    bool created = false;
    ~JpegGuard() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

bool readJpeg(jpeg_decompress_struct* cinfo, JpegError* error, std::span<const uint8_t> bytes,
              Decoded* out) {
    if (setjmp(error->jump)) return false;

    jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!sizeAcceptable(cinfo->image_width, cinfo->image_height)) return false;

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(cinfo);
    const unsigned width = cinfo->output_width;
    const unsigned height = cinfo->output_height;
    if (!sizeAcceptable(width, height) || cinfo->output_components != 4) return false;

    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    out->scanline.resize(static_cast<size_t>(width) * 4);
    while (cinfo->output_scanline < height) {
        const size_t y = cinfo->output_scanline;
        uint8_t* target = out->rgba.data() + y * width * 4;
        JSAMPROW row = cmyk ? out->scanline.data() : target;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
        if (!cmyk) continue;
        // CMYK JPEGs are stored inverted (the Adobe convention), so each
        // stored value is the amount of white left by that ink.
        for (unsigned x = 0; x < width; ++x) {
            const uint8_t* p = row + x * 4;
            const unsigned k = p[3];
            target[x * 4 + 0] = static_cast<uint8_t>((p[0] * k + 127) / 255);
            target[x * 4 + 1] = static_cast<uint8_t>((p[1] * k + 127) / 255);
            target[x * 4 + 2] = static_cast<uint8_t>((p[2] * k + 127) / 255);
            target[x * 4 + 3] = 0xFF;
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

std::shared_ptr<UIImage> decodeJpeg(std::span<const uint8_t> bytes) {
    JpegGuard guard;
    JpegError error;
    guard.cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegMessage;
    error.manager.output_message = [](j_common_ptr) {};
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegProgress;

    // jpeg_create_decompress can fail too (out of memory).
    if (setjmp(error.jump)) return nullptr;
    jpeg_create_decompress(&guard.cinfo);
    guard.created = true;
    guard.cinfo.progress = &progress;

    Decoded decoded;
    if (!readJpeg(&guard.cinfo, &error, bytes, &decoded)) return nullptr;
    return std::make_shared<UIImage>(decoded.width, decoded.height, std::move(decoded.rgba));
}

bool isPng(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool isJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

UIImage::UIImage(int width, int height, std::vector<uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {}

std::shared_ptr<UIImage> UIImage::imageWithData(std::span<const uint8_t> bytes) {
    try {
        if (isPng(bytes)) return decodePng(bytes);
        if (isJpeg(bytes)) return decodeJpeg(bytes);
    } catch (...) {
        // Out of memory while allocating the pixels: not an image we can use.
    }
    return nullptr;
}

}  // namespace UIKit
