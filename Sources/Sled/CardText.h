#pragma once
// Card bytes as the texts the payloads carry.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Standard Base64 (RFC 4648 alphabet, padding, no line breaks).
std::string cardBase64(std::span<const std::uint8_t> bytes);
// The bytes as text when they are well-formed UTF-8 (zero bytes included).
std::optional<std::string> cardUtf8(std::span<const std::uint8_t> bytes);
