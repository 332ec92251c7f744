/*
 * Encodes bytes in one OpenSSL call into a string sized beforehand.
 */
#include "Platform/Foundation/NSDataBase64.h"

#include <openssl/evp.h>

#include <climits>

namespace Foundation {

std::string base64EncodedString(std::span<const std::uint8_t> bytes) {
    // The limit keeps the encoded length within the int that EVP_EncodeBlock returns; larger input
    // gives "", just as empty input does.
    if (bytes.empty() || bytes.size() > INT_MAX / 4 * 3) return "";
    // Each started group of 3 bytes takes 4 characters: 4 bytes give 4 * (6 / 3) = 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

}  // namespace Foundation
