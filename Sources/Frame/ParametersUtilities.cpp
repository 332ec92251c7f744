#include "Sources/Frame/ParametersUtilities.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Sources/Frame/MimeTypes.h"
#include "Sources/Frame/iOS_SupportFunctions.h"

std::optional<CommandDict> ParametersUtilities::convertFMParametersToObjC(const fmx::DataVect& parameters) {
    // The dictionary is built where the caller receives it: every return
    // names `converted`, so it is never moved.
    std::optional<CommandDict> converted(std::in_place);
    CommandDict& dict = *converted;
    for (uint32_t i = 0; i < parameters.Size(); ++i) {
        const int32_t type = parameters.At(i).GetNativeType();
        switch (type) {
        case fmx::Data::kDTText:
            if (auto text = getNSStringFromFMText(parameters, i))
                dict.try_emplace(paramKey(static_cast<long>(i)), std::move(*text));
            break;
        case fmx::Data::kDTNumber:
            dict.try_emplace(paramKey(static_cast<long>(i)), getNSNumberFromFMNumber(parameters, i));
            break;
        case fmx::Data::kDTBoolean:
            dict.try_emplace(paramKey(static_cast<long>(i)), getNSBooleanFromFMBoolean(parameters, i));
            break;
        case fmx::Data::kDTBinary: {
            // A container whose bytes cannot be read fails the call rather
            // than passing on a buffer of zeros as its data.
            auto container = getNSDataFromFMBinaryData(parameters, i);
            if (!container) {
                converted.reset();
                return converted;
            }
            dict.try_emplace(paramKey(static_cast<long>(i)), std::move(*container));
            break;
        }
        default:
            // Dates, times, timestamps and anything unknown are not taken.
            converted.reset();
            return converted;
        }
    }
    return converted;
}

std::optional<std::string> ParametersUtilities::getNSStringFromFMText(const fmx::DataVect& parameters, uint32_t index) {
    return fmlib::StringFromFmText(parameters.AtAsText(index));
}

Number ParametersUtilities::getNSNumberFromFMNumber(const fmx::DataVect& parameters, uint32_t index) {
    return Number{parameters.AtAsNumber(index).AsFloat(), false};
}

Number ParametersUtilities::getNSBooleanFromFMBoolean(const fmx::DataVect& parameters, uint32_t index) {
    return Number::fromBool(parameters.AtAsBoolean(index));
}

std::optional<ContainerDict> ParametersUtilities::getNSDataFromFMBinaryData(const fmx::DataVect& parameters,
                                                                            uint32_t index) {
    const fmx::BinaryData& container = parameters.AtAsBinaryData(index);
    std::vector<uint8_t> bytes;
    const int32_t stream = fmlib::findDataStream(container);
    if (stream >= 0) {
        uint32_t size = container.GetSize(stream);
        bytes.assign(size, 0);
        uint8_t* buffer = bytes.data();
        if (fmlib::GetBinaryDataFromFMBinary(&buffer, size, container, stream) != 0) return std::nullopt;
    }
    ContainerDict dict;
    dict.mime_type = getMIMETypeFromBinaryData(container);
    dict.data = std::move(bytes);
    return dict;
}

fmx::TextUniquePtr ParametersUtilities::getUTF16data(const std::string& utf8) {
    auto text = std::make_unique<fmx::Text>();
    assignUTF8(*text, utf8);
    return text;
}

void ParametersUtilities::assignUTF8(fmx::Text& text, const std::string& utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    // ASCII, the usual reply, is one unit a byte; short texts are widened on
    // the stack. The text ends at the first zero byte.
    constexpr size_t kShort = 128;
    if (utf8.size() <= kShort) {
        char16_t units[kShort];
        size_t n = 0;
        for (; n < utf8.size() && bytes[n] != 0 && bytes[n] < 0x80; ++n) units[n] = bytes[n];
        if (n == utf8.size() || bytes[n] == 0) {
            text.AssignUnicodeWithLength(units, static_cast<uint32_t>(n));
            return;
        }
    }
    const size_t length = std::strlen(utf8.c_str());
    if (std::all_of(bytes, bytes + length, [](unsigned char c) { return c < 0x80; })) {
        const std::u16string units(bytes, bytes + length);
        text.AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
        return;
    }
    const int32_t capacity = static_cast<int32_t>(std::min<size_t>(length, std::numeric_limits<int32_t>::max()));
    std::u16string units(static_cast<size_t>(capacity), u'\0');
    int32_t produced = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Device texts need not be well-formed: malformed sequences become
    // U+FFFD rather than failing the reply.
    u_strFromUTF8WithSub(units.data(), capacity, &produced, utf8.data(), capacity, 0xFFFD, nullptr, &status);
    units.resize(U_SUCCESS(status) ? static_cast<size_t>(produced) : 0);
    text.AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
}

std::string ParametersUtilities::getFileExtensionFromString(const std::string& fileName) {
    const std::string name(fileName.c_str());
    const size_t slash = name.rfind('/');
    const std::string component = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return component.substr(dot + 1);
}

std::string ParametersUtilities::getMIMETypeFromBinaryData(const fmx::BinaryData& data) {
    fmx::Text name;
    data.GetFNAMData(name);  // without a name the text stays empty
    const std::string extension = getFileExtensionFromString(fmlib::StringFromFmText(name));
    std::string lower;
    icu::UnicodeString::fromUTF8(extension).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return MimeTypes::mimeTypeForExtension(lower);
}
