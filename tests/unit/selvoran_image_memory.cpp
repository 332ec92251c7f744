// The memory a tall picture costs on its way from file bytes to a raster
// page, counted by this program's own malloc (every allocation of the
// process, libpng's and zlib's included), and the page it gives, which must
// be the page of the same pixels handed over decoded.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Graphics/Graphics.h"
#include "tests/support/SinkPort.h"
#include "tests/support/TestPictures.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVITANE_OWN_MALLOC 0
#endif
#endif
#if !defined(ORVITANE_OWN_MALLOC) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define ORVITANE_OWN_MALLOC 0
#endif
#ifndef ORVITANE_OWN_MALLOC
#define ORVITANE_OWN_MALLOC 1
#endif

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

}  // namespace

#if ORVITANE_OWN_MALLOC
namespace {

void counted(void* p) {
    if (!p) return;
    const std::size_t now = live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void released(void* p) {
    if (p) live.fetch_sub(malloc_usable_size(p));
}

}  // namespace

// glibc's allocator underneath, counted. The sanitizers bring their own.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size) {
    void* p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void* realloc(void* old, std::size_t n) {
    released(old);
    void* p = __libc_realloc(old, n);
    counted(p ? p : (n ? old : nullptr));
    return p;
}
void* memalign(std::size_t align, std::size_t n) {
    void* p = __libc_memalign(align, n);
    counted(p);
    return p;
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = memalign(align, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    released(p);
    __libc_free(p);
}
}
#endif

namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 20000;

std::vector<std::uint8_t> pixels() { return test_pictures::tallRamp(kWidth, kHeight); }

std::vector<std::uint8_t> pngOf(const std::vector<std::uint8_t>& rgba) {
    return test_pictures::pngOf(rgba, kWidth, kHeight);
}

// A port that keeps an FNV-1a hash of everything written and its length.
class HashPort : public SinkPort {
public:
    std::uint64_t hash = 1469598103934665603ull;
    bool WriteDataToDevice(std::span<const std::uint8_t> bytes, SelvoranLibError* error) override {
        for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
        return SinkPort::WriteDataToDevice(bytes, error);
    }
    bool WriteDataToDeviceGR(std::span<const std::uint8_t> bytes, SelvoranLibError* error) override {
        return WriteDataToDevice(bytes, error);
    }
};

bool print(const UIKit::UIImage& image, ImageScale scaling, HashPort& port) {
    SelvoranLibError error;
    return Graphics::ImageToBuffer(&port, Graphics::kCompressionFERLE, &image, 204, IMAGE_ALIGN_TO_LEFT, scaling, 0,
                                   kWidth, false, -1, &error);
}

}  // namespace

// A 576 x 20000 picture (46 MB as RGBA) from its PNG file to its page costs
// the image's copy of the file and about a row more: at most 2 bytes a
// pixel, the file included, and under 1 MB beside the file. The page is
// the one its pixels give when handed over decoded, at its own size and
// scaled.
TEST(PictureMemory, TallPngPrintsRowByRow) {
#if !ORVITANE_OWN_MALLOC
    GTEST_SKIP() << "the sanitizers bring their own malloc";
#endif
    const std::vector<std::uint8_t> file = pngOf(pixels());
    ASSERT_FALSE(file.empty());
    const std::size_t pixelCount = static_cast<std::size_t>(kWidth) * kHeight;

    HashPort fromFile;
    const std::size_t before = live.load();
    peak.store(before);
    {
        const auto image = UIKit::UIImage::imageWithData(file);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(print(*image, IMAGE_SCALE_NONE, fromFile));
    }
    const std::size_t cost = peak.load() - before;
    std::printf("picture %d x %d, file %zu bytes: peak %zu bytes (%.2f a pixel), %zu beside the file\n", kWidth,
                kHeight, file.size(), cost, static_cast<double>(cost) / static_cast<double>(pixelCount),
                cost - std::min(cost, file.size()));
    EXPECT_LE(cost, 2 * pixelCount);
    EXPECT_LE(cost, file.size() + (1u << 20));

    const UIKit::UIImage decoded(kWidth, kHeight, pixels());
    HashPort fromPixels;
    ASSERT_TRUE(print(decoded, IMAGE_SCALE_NONE, fromPixels));
    EXPECT_EQ(fromFile.hash, fromPixels.hash);
    EXPECT_EQ(fromFile.written, fromPixels.written);

    // Scaled to fit a narrower page's worth, rows are skipped and repeated.
    const auto image = UIKit::UIImage::imageWithData(file);
    HashPort scaledFile, scaledPixels;
    SelvoranLibError e1, e2;
    ASSERT_TRUE(Graphics::ImageToBuffer(&scaledFile, Graphics::kCompressionFERLE, image.get(), 204, 100,
                                        IMAGE_SCALE_TO_FIT, 0, kWidth, false, -1, &e1));
    ASSERT_TRUE(Graphics::ImageToBuffer(&scaledPixels, Graphics::kCompressionFERLE, &decoded, 204, 100,
                                        IMAGE_SCALE_TO_FIT, 0, kWidth, false, -1, &e2));
    EXPECT_EQ(scaledFile.hash, scaledPixels.hash);
}
