#include "Sources/Sled/CardText.h"

#include <openssl/evp.h>
#include <unicode/utf8.h>

std::string cardBase64(std::span<const std::uint8_t> bytes) {
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return text;
}

std::optional<std::string> cardUtf8(std::span<const std::uint8_t> bytes) {
    const char* s = reinterpret_cast<const char*>(bytes.data());
    const std::int64_t n = static_cast<std::int64_t>(bytes.size());
    std::int64_t i = 0;
    while (i < n) {
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        if (c < 0) return std::nullopt;
    }
    return std::string(s, bytes.size());
}
