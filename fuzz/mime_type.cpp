// File names of containers into MIME types: any name, well-formed UTF-8 or
// not, gives a type from the table or "unknown".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unicode/unistr.h>

#include "Platform/FMX/FMX.h"
#include "Sources/Frame/MimeTypes.h"
#include "Sources/Frame/ParametersUtilities.h"

namespace {

bool isTableType(const std::string& type) {
    for (const auto& entry : MimeTypes::entries())
        if (entry.mimeType == type) return true;
    return false;
}

void check(const std::string& name) {
    const std::string type = ParametersUtilities::getMIMETypeFromBinaryData(fmx::BinaryData::fromFile(name, {0x00}));
    if (type != "unknown" && !isTableType(type)) std::abort();
    // The type follows from the extension alone.
    const std::string extension = ParametersUtilities::getFileExtensionFromString(name);
    if (extension.find('.') != std::string::npos || extension.find('/') != std::string::npos) std::abort();
    if (extension.empty() && type != "unknown") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    check(raw);
    // The same bytes as well-formed UTF-8, malformed sequences replaced.
    std::string repaired;
    icu::UnicodeString::fromUTF8(raw).toUTF8String(repaired);
    check(repaired);
    return 0;
}
