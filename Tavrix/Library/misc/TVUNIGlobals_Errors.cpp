#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Tavrix/Library/misc/TVErrors.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"
#include "Tavrix/Library/misc/TavrixSettings.h"

LibError TVUNIGlobals::makeError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(needed));
    }
    va_end(args);
    return LibError{code, TavrixSettings::errorDomain(), std::move(text), std::nullopt};
}

LibError TVUNIGlobals::emsrError(int code) {
    return LibError{code, TavrixSettings::errorDomain(), TVErrors::getErrorDescription(code), std::nullopt};
}

std::optional<std::string> tvAsciiText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b > 0x7F) return std::nullopt;
        text.push_back(static_cast<char>(b));
    }
    return text;
}
