#pragma once
// Stand-in of the platform data class's Base64 encoding: the standard
// alphabet with "=" padding and no line breaks (OpenSSL's encoder).
#include <cstdint>
#include <span>
#include <string>

namespace Foundation {
std::string base64EncodedString(std::span<const std::uint8_t> bytes);
}  // namespace Foundation
