#pragma once
// Settings of the sled library: values that are configuration rather than
// code. Set them before the library is used (they are read without a lock).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TavrixSettings {
public:
    // The error domain of every error object the library makes.
    static const std::string& errorDomain();
    static void setErrorDomain(std::string domain);

    // The AES key with which the sled's encrypted head encrypts stripe data
    // while no key of the application is loaded (32 bytes). Absent by
    // default: no key is built into the library; without one, the default-key
    // check is skipped and encrypted swipes are handed on as they came.
    static const std::optional<std::vector<std::uint8_t>>& defaultStripeKeyAES256();
    static void setDefaultStripeKeyAES256(std::optional<std::vector<std::uint8_t>> key);
    // The same for heads that encrypt with triple DES: a 16-byte two-key
    // triple-DES key. Absent by default.
    static const std::optional<std::vector<std::uint8_t>>& defaultStripeKeyTripleDES();
    static void setDefaultStripeKeyTripleDES(std::optional<std::vector<std::uint8_t>> key);
};
