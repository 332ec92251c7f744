// Image decoding of the UIKit stand-in: PNG through libpng and JPEG through
// libjpeg-turbo, both expanded to 8-bit RGBA, one row at a time.
//
// Both libraries report errors by longjmp. Each decoder object owns the
// library's state and its row buffers; the member functions that call setjmp
// hold nothing with a destructor, so a jump skips no C++ destructor and
// leaks nothing.
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include <jpeglib.h>
// After jpeglib.h, whose types it uses.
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

// One decoder of one file: the rows in order, then the end of the file.
class Decoder : public UIImage::Rows {
public:
    int width = 0;
    int height = 0;
    // Keeps the bytes being decoded alive as long as the decoder.
    std::shared_ptr<const void> owner;

    // Reads every row not read yet and what follows them: true when the
    // whole file decoded.
    virtual bool finish() = 0;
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

// The functions that call into libpng hold only plain data in their frames
// (the buffers are members), so a jump skips no destructor.
class PngRows final : public Decoder {
public:
    explicit PngRows(std::span<const uint8_t> bytes) : source_{bytes.data(), bytes.size(), 0} {}
    ~PngRows() override {
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Reads the header: false when the file is not a PNG to decode.
    bool open() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (!png_) return false;
        info_ = png_create_info_struct(png_);
        if (!info_) return false;
        png_set_read_fn(png_, &source_, pngRead);
        if (!readHeader()) return false;
        // Rows that come in passes are only whole at the end: the image is
        // read whole at the first row.
        if (!interlaced_) pixels_.resize(static_cast<size_t>(width) * 4);
        return true;
    }

    const uint8_t* row(int y, int& pixels) override {
        pixels = 0;
        if (failed_ || y < 0 || y >= height) return nullptr;
        if (interlaced_) {
            if (!imageRead_) {
                pixels_.assign(static_cast<size_t>(width) * height * 4, 0);
                rowPointers_.resize(static_cast<size_t>(height));
                for (int r = 0; r < height; ++r)
                    rowPointers_[static_cast<size_t>(r)] = pixels_.data() + static_cast<size_t>(r) * width * 4;
                imageRead_ = true;
                if (!readImage()) failed_ = true;
            }
            if (failed_) return nullptr;
            pixels = width;
            return pixels_.data() + static_cast<size_t>(y) * width * 4;
        }
        if (y < next_ - 1) return nullptr;
        if (!readRows(y)) {
            failed_ = true;
            return nullptr;
        }
        pixels = width;
        return pixels_.data();
    }

    bool finish() override {
        if (failed_) return false;
        if (interlaced_ && !imageRead_) {
            // Every pass into one scratch row: what it holds does not matter,
            // only that every row of every pass decodes.
            pixels_.resize(static_cast<size_t>(width) * 4);
            imageRead_ = true;
            if (!readPasses()) return false;
        } else if (!interlaced_ && !readRows(height - 1)) {
            return false;
        }
        return readEnd();
    }

private:
    bool readHeader() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_read_info(png_, info_);
        png_uint_32 w = 0, h = 0;
        int bitDepth = 0, colorType = 0, interlace = 0;
        png_get_IHDR(png_, info_, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
        if (!sizeAcceptable(w, h)) return false;

        // Palette and low-bit grey to 8 bits, tRNS to an alpha channel.
        png_set_expand(png_);
        if (bitDepth == 16) png_set_scale_16(png_);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png_);
        if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png_, info_, PNG_INFO_tRNS))
            png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
        passes_ = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        if (png_get_rowbytes(png_, info_) != static_cast<size_t>(w) * 4) return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        interlaced_ = interlace != PNG_INTERLACE_NONE;
        return true;
    }

    // Reads rows up to row y; the last one read stays in pixels_.
    bool readRows(int y) {
        if (setjmp(png_jmpbuf(png_))) return false;
        while (next_ <= y) {
            png_read_row(png_, pixels_.data(), nullptr);
            ++next_;
        }
        return true;
    }

    bool readImage() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_read_image(png_, rowPointers_.data());
        return true;
    }

    bool readPasses() {
        if (setjmp(png_jmpbuf(png_))) return false;
        for (pass_ = 0; pass_ < passes_; ++pass_)
            for (next_ = 0; next_ < height; ++next_) png_read_row(png_, pixels_.data(), nullptr);
        return true;
    }

    bool readEnd() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_read_end(png_, nullptr);
        return true;
    }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngSource source_;
    bool interlaced_ = false;
    bool imageRead_ = false;
    bool failed_ = false;
    int passes_ = 1;
    int pass_ = 0;
    int next_ = 0;                 // the next row to read
    std::vector<uint8_t> pixels_;  // one row; an interlaced image whole
    std::vector<png_bytep> rowPointers_;
};

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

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

// As with PNG, the frames that call into libjpeg hold only plain data.
class JpegRows final : public Decoder {
public:
    explicit JpegRows(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    ~JpegRows() override {
        if (created_) jpeg_destroy_decompress(&cinfo_);
    }
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Reads the header and starts decompressing (which takes in every scan
    // of a progressive file): false when the file is not a JPEG to decode.
    bool open() {
        cinfo_.err = jpeg_std_error(&error_.manager);
        error_.manager.error_exit = jpegFail;
        error_.manager.emit_message = jpegMessage;
        error_.manager.output_message = [](j_common_ptr) {};
        progress_.progress_monitor = jpegProgress;
        if (!create()) return false;
        if (!start()) return false;
        pixels_.resize(static_cast<size_t>(width) * 4);
        if (cmyk_) scanline_.resize(static_cast<size_t>(width) * 4);
        return true;
    }

    const uint8_t* row(int y, int& pixels) override {
        pixels = 0;
        if (failed_ || y < 0 || y >= height || y < next_ - 1) return nullptr;
        if (!readRows(y)) {
            failed_ = true;
            return nullptr;
        }
        if (cmyk_ && converted_ != y) {
            // CMYK JPEGs are stored inverted (the Adobe convention), so each
            // stored value is the amount of white left by that ink.
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = scanline_.data() + static_cast<size_t>(x) * 4;
                uint8_t* q = pixels_.data() + static_cast<size_t>(x) * 4;
                const unsigned k = p[3];
                q[0] = static_cast<uint8_t>((p[0] * k + 127) / 255);
                q[1] = static_cast<uint8_t>((p[1] * k + 127) / 255);
                q[2] = static_cast<uint8_t>((p[2] * k + 127) / 255);
                q[3] = 0xFF;
            }
            converted_ = y;
        }
        pixels = width;
        return pixels_.data();
    }

    bool finish() override {
        if (failed_ || !readRows(height - 1)) return false;
        return readEnd();
    }

private:
    // jpeg_create_decompress can fail too (out of memory).
    bool create() {
        if (setjmp(error_.jump)) return false;
        jpeg_create_decompress(&cinfo_);
        created_ = true;
        cinfo_.progress = &progress_;
        return true;
    }

    bool start() {
        if (setjmp(error_.jump)) return false;
        jpeg_mem_src(&cinfo_, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
        if (jpeg_read_header(&cinfo_, TRUE) != JPEG_HEADER_OK) return false;
        if (!sizeAcceptable(cinfo_.image_width, cinfo_.image_height)) return false;
        cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo_);
        if (!sizeAcceptable(cinfo_.output_width, cinfo_.output_height) || cinfo_.output_components != 4) return false;
        width = static_cast<int>(cinfo_.output_width);
        height = static_cast<int>(cinfo_.output_height);
        return true;
    }

    // Reads rows up to row y; the last one read stays in its buffer.
    bool readRows(int y) {
        if (setjmp(error_.jump)) return false;
        while (next_ <= y) {
            JSAMPROW target = cmyk_ ? scanline_.data() : pixels_.data();
            if (jpeg_read_scanlines(&cinfo_, &target, 1) != 1) return false;
            ++next_;
        }
        return true;
    }

    bool readEnd() {
        if (setjmp(error_.jump)) return false;
        jpeg_finish_decompress(&cinfo_);
        return true;
    }

    std::span<const uint8_t> bytes_;
    jpeg_decompress_struct cinfo_{};
    JpegError error_{};
    jpeg_progress_mgr progress_{};
    bool created_ = false;
    bool cmyk_ = false;
    bool failed_ = false;
    int next_ = 0;                   // the next row to read
    int converted_ = -1;             // the CMYK row last converted
    std::vector<uint8_t> pixels_;    // the last row read, RGBA
    std::vector<uint8_t> scanline_;  // CMYK: the row as the library writes it
};

// ---- Pixels ----

// The rows of an image made from pixels, read in place.
class PixelRows final : public UIImage::Rows {
public:
    PixelRows(const std::vector<uint8_t>& rgba, int width, int height) : rgba_(rgba), width_(width), height_(height) {}
    const uint8_t* row(int y, int& pixels) override {
        pixels = 0;
        if (y < 0 || y >= height_ || width_ <= 0) return nullptr;
        const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width_) * 4;
        if (start >= rgba_.size()) return nullptr;
        pixels = static_cast<int>(std::min<size_t>(static_cast<size_t>(width_), (rgba_.size() - start) / 4));
        return pixels > 0 ? rgba_.data() + start : nullptr;
    }

private:
    const std::vector<uint8_t>& rgba_;
    int width_;
    int height_;
};

bool isPng(std::span<const uint8_t> bytes) { return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0; }

bool isJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::unique_ptr<Decoder> openDecoder(bool png, std::span<const uint8_t> bytes) {
    if (png) {
        auto decoder = std::make_unique<PngRows>(bytes);
        if (!decoder->open()) return nullptr;
        return decoder;
    }
    auto decoder = std::make_unique<JpegRows>(bytes);
    if (!decoder->open()) return nullptr;
    return decoder;
}

}  // namespace

struct UIImage::Encoded {
    std::vector<uint8_t> bytes;
    bool png = false;
    std::once_flag decoded;
    std::vector<uint8_t> rgba;  // only once rgba() is asked
};

UIImage::UIImage(int width, int height, std::vector<uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {}

UIImage::UIImage(int width, int height, std::shared_ptr<Encoded> encoded)
    : width_(width), height_(height), encoded_(std::move(encoded)) {}

std::shared_ptr<UIImage> UIImage::imageWithData(std::span<const uint8_t> bytes) {
    try {
        const bool png = isPng(bytes);
        if (!png && !isJpeg(bytes)) return nullptr;
        // The whole file is decoded once, row by row, so an image that is
        // made is one that draws; its pixels are not kept.
        const std::unique_ptr<Decoder> decoder = openDecoder(png, bytes);
        if (!decoder || !decoder->finish()) return nullptr;
        auto encoded = std::make_shared<Encoded>();
        encoded->bytes.assign(bytes.begin(), bytes.end());
        encoded->png = png;
        return std::shared_ptr<UIImage>(new UIImage(decoder->width, decoder->height, std::move(encoded)));
    } catch (...) {
        // Out of memory: not an image we can use.
    }
    return nullptr;
}

const std::vector<uint8_t>& UIImage::rgba() const {
    if (!encoded_) return rgba_;
    Encoded& encoded = *encoded_;
    std::call_once(encoded.decoded, [this, &encoded] {
        try {
            encoded.rgba.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
            const std::unique_ptr<Rows> reader = rows();
            for (int y = 0; reader && y < height_; ++y) {
                int pixels = 0;
                const uint8_t* row = reader->row(y, pixels);
                if (row)
                    std::memcpy(encoded.rgba.data() + static_cast<size_t>(y) * width_ * 4, row,
                                static_cast<size_t>(pixels) * 4);
            }
        } catch (...) {
            encoded.rgba.clear();
        }
    });
    return encoded.rgba;
}

std::unique_ptr<UIImage::Rows> UIImage::rows() const {
    try {
        if (!encoded_) return std::make_unique<PixelRows>(rgba_, width_, height_);
        std::unique_ptr<Decoder> decoder = openDecoder(encoded_->png, encoded_->bytes);
        if (!decoder) return nullptr;
        decoder->owner = encoded_;
        return decoder;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace UIKit
