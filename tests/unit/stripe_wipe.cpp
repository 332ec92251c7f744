// Freed memory holds no stripe key and no card number: this test replaces the
// global allocation functions with ones that look at every block freed while
// a key is made or a swipe is decoded, for a run of 16 decimal digits (a
// random key is 32 of them, the test card's account number 16).
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Sources/Sled/StripeKeyBlock.h"
#include "Sources/Sled/cVardaOmnira.h"
#include "Sources/Sled/cVardaOmniraDelegate.h"
#include "tests/support/CipherOracle.h"

namespace {

std::atomic<bool> gWatching{false};
std::atomic<int> gDigitBlocks{0};

// Each block carries its size in front, so that a freed block is read only
// within what was asked for.
constexpr std::size_t kHeader = alignof(std::max_align_t);

bool holdsDigitRun(const unsigned char* bytes, std::size_t size) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        run = bytes[i] >= '0' && bytes[i] <= '9' ? run + 1 : 0;
        if (run >= 16) return true;
    }
    return false;
}

void* allocate(std::size_t size) {
    auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!base) return nullptr;
    std::memcpy(base, &size, sizeof size);
    return base + kHeader;
}

void release(void* p) noexcept {
    if (!p) return;
    auto* base = static_cast<unsigned char*>(p) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, base, sizeof size);
    if (gWatching && holdsDigitRun(static_cast<unsigned char*>(p), size)) ++gDigitBlocks;
    std::free(base);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

// Counts the freed blocks holding 16 digits in a row while `work` runs.
template <typename Work>
int digitBlocksFreedBy(Work&& work) {
    gDigitBlocks = 0;
    gWatching = true;
    work();
    gWatching = false;
    return gDigitBlocks;
}

TEST(StripeWipe, TheDetectorSeesAFreedCardNumber) {
    EXPECT_EQ(digitBlocksFreedBy([] { delete new std::string("4111111111111111 left behind"); }), 1);
}

TEST(StripeWipe, NoCopyOfARandomKeyOrOfASwipesCardDataIsFreedUnwiped) {
    auto device = cVardaOmnira::init("VardaOmnira", DeviceType::VardaOmnira);
    auto delegate = device->delegate();
    ASSERT_TRUE(delegate);

    Result key;
    EXPECT_EQ(digitBlocksFreedBy([&] { key = device->getRandomKey(); }), 0);
    EXPECT_EQ(key.text.size(), 32u);
    const std::vector<std::uint8_t> keyBytes(key.text.begin(), key.text.end());
    std::optional<std::vector<std::uint8_t>> keyBlock;
    EXPECT_EQ(digitBlocksFreedBy([&] { keyBlock = emsrGenerateKeyData(1, 2, keyBytes, std::nullopt); }), 0);
    ASSERT_TRUE(keyBlock);
    EXPECT_EQ(keyBlock->size(), 71u);

    // A payment card's swipe, decrypted and taken apart into its fields.
    const std::vector<std::uint8_t> sessionKey(32, 0x4B);
    delegate->setAesSessionKey(sessionKey);
    const std::string area = "\xF1%B4111111111111111^DOE/JOHN^25121011234000?\xF2;4111111111111111=25121011234567890?";
    std::vector<std::uint8_t> plain(128, 0x00);  // 20 bytes not read, the tracks, zeros
    std::copy(area.begin(), area.end(), plain.begin() + 20);
    const auto block = oracleCbc(EVP_aes_256_cbc(), true, sessionKey, plain);
    std::string text;
    EXPECT_EQ(digitBlocksFreedBy([&] { text = delegate->processMagneticCard(2, 3, block); }), 0);
    EXPECT_EQ(text, "DOE/JOHN\rJohn\rDoe\r4111111111111111\r101\r1234567890\r12\r2025");
    device->disconnect();
}

}  // namespace
