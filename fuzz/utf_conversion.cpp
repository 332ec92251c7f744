// UTF-8 to host text and back, and arbitrary UTF-16 units to UTF-8: the
// output is always well-formed and as complete as the input allows.
#include <unicode/ustring.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/FMX/FMX.h"
#include "Sources/Frame/ParametersUtilities.h"
#include "Sources/Frame/iOS_SupportFunctions.h"

namespace {

bool wellFormedUTF8(const std::string& s) {
    if (s.empty()) return true;
    std::u16string units(s.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, s.data(), static_cast<int32_t>(s.size()),
                  &status);
    return U_SUCCESS(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as UTF-8.
    const std::string utf8(reinterpret_cast<const char*>(data), size);
    fmx::TextUniquePtr text = ParametersUtilities::getUTF16data(utf8);
    const std::string back = fmlib::StringFromFmText(*text);
    if (!wellFormedUTF8(back)) std::abort();
    const std::string prefix(utf8.c_str());  // up to the first zero byte
    if (wellFormedUTF8(prefix) && back != prefix) std::abort();

    // The bytes as UTF-16 units.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    fmx::Text raw;
    raw.setUnits(units);
    const std::string converted = fmlib::StringFromFmText(raw);
    if (!wellFormedUTF8(converted) || converted.find('\0') != std::string::npos) std::abort();
    // Back to UTF-16: the input up to its first NUL, lone surrogates replaced.
    const std::u16string again = ParametersUtilities::getUTF16data(converted)->units();
    const std::u16string head = units.substr(0, units.find(u'\0'));
    if (again.size() != head.size()) std::abort();
    for (size_t i = 0; i < head.size(); ++i)
        if (again[i] != head[i] && again[i] != 0xFFFD) std::abort();
    return 0;
}
