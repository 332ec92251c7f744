// NDEF records into NDEF record dictionaries, and the URI prefix table.
//
// Readings of bytes as text: ASCII accepts only bytes 0x00 to 0x7F, UTF-8
// only well-formed UTF-8. A reading that does not accept the bytes gives no
// text; for most fields that makes the whole list unreadable.
#include "Sources/Nfc/CustomNdef.h"

#include <unicode/unistr.h>

#include "Platform/Foundation/NSDataBase64.h"
#include "Sources/Commands/Utilities.h"

namespace {

using Bytes = CustomNdef::Bytes;

std::optional<std::string> asciiText(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        if (b > 0x7F) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

// Standard alphabet, "=" padding, no line breaks.
std::string base64(const Bytes& bytes) { return Foundation::base64EncodedString(bytes); }

}  // namespace

const std::vector<CustomNdef::UriEnum>& CustomNdef::uriEnum() {
    // The abbreviations of the NFC Forum URI record type, codes 0x00 to 0x23.
    static const std::vector<UriEnum> table = [] {
        static const char* const prefixes[] = {
            "",
            "http://www.",
            "https://www.",
            "http://",
            "https://",
            "tel:",
            "mailto:",
            "ftp://anonymous:anonymous@",
            "ftp://ftp.",
            "ftps://",
            "sftp://",
            "smb://",
            "nfs://",
            "ftp://",
            "dav://",
            "news:",
            "telnet://",
            "imap:",
            "rtsp://",
            "urn:",
            "pop:",
            "sip:",
            "sips:",
            "tftp:",
            "btspp://",
            "btl2cap://",
            "btgoep://",
            "tcpobex://",
            "irdaobex://",
            "file://",
            "urn:epc:id:",
            "urn:epc:tag:",
            "urn:epc:pat:",
            "urn:epc:raw:",
            "urn:epc:",
            "urn:nfc:",
        };
        std::vector<UriEnum> rows;
        std::uint8_t code = 0;
        for (const char* prefix : prefixes) rows.push_back(UriEnum{code++, prefix});
        return rows;
    }();
    return table;
}

std::string CustomNdef::getStringFromHex(std::uint8_t byte) {
    for (const UriEnum& row : uriEnum())
        if (row.hex == byte) return row.protocolString;
    return "";
}

std::optional<std::string> CustomNdef::processWellKnownUri(const Bytes& data) {
    if (data.empty()) return std::string();
    const std::optional<std::string> rest = asciiText(std::span(data).subspan(1));
    if (!rest) return std::nullopt;
    std::string uri = getStringFromHex(data[0]);
    uri.append(*rest);
    return uri;
}

std::string CustomNdef::getUtf16Text(const Bytes& data, std::size_t begin, std::size_t end) {
    if (end > data.size()) end = data.size();
    if (begin >= end) return "";
    icu::UnicodeString text;
    for (std::size_t i = begin; i + 1 < end; i += 2) {
        const auto unit = static_cast<char16_t>((data[i] << 8) | data[i + 1]);
        // Surrogates are left out, paired or not.
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        text.append(unit);
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::pair<std::string, std::string> CustomNdef::processWellKnownText(const Bytes& data) {
    if (data.empty()) return {"", ""};
    const std::uint8_t status = data[0];
    const bool utf16 = status & 0x80;
    const std::size_t languageLength = status & 0x3F;
    if (1 + languageLength > data.size()) return {"", ""};

    const std::span<const std::uint8_t> bytes(data);
    std::string language = utf8Text(bytes.subspan(1, languageLength)).value_or("");
    std::string text = utf16 ? getUtf16Text(data, 1 + languageLength, data.size())
                             : utf8Text(bytes.subspan(1 + languageLength)).value_or("");
    return {std::move(language), std::move(text)};
}

std::optional<PayloadDictionary> CustomNdef::processWellKnown(const NFCNDEFPayload& record) {
    const std::optional<std::string> type = asciiText(record.type);
    if (!type) return std::nullopt;
    if (*type == "U") {
        std::optional<std::string> uri = processWellKnownUri(record.payload);
        if (!uri) return std::nullopt;
        return PayloadDictionary{{"type", "ndefUri"}, {"data", std::move(*uri)}};
    }
    if (*type == "T") {
        auto [language, text] = processWellKnownText(record.payload);
        return PayloadDictionary{{"type", "ndefText"}, {"language", std::move(language)}, {"data", std::move(text)}};
    }
    if (*type == "Sig") return PayloadDictionary{{"type", "signature"}, {"base64Data", base64(record.payload)}};
    std::optional<std::string> text = utf8Text(record.payload);
    if (!text) return std::nullopt;
    return PayloadDictionary{{"type", "unknown"}, {"data", std::move(*text)}};
}

std::optional<std::vector<PayloadDictionary>> CustomNdef::getReturnStrings(const Records& records) {
    std::vector<PayloadDictionary> dictionaries;
    for (const Record& record : records) {
        switch (record->typeNameFormat) {
        case NFCTypeNameFormat::nfcWellKnown: {
            std::optional<PayloadDictionary> dictionary = processWellKnown(*record);
            if (!dictionary) return std::nullopt;
            dictionaries.push_back(std::move(*dictionary));
            break;
        }
        case NFCTypeNameFormat::media: {
            std::optional<std::string> mimeType = asciiText(record->type);
            if (!mimeType) return std::nullopt;
            // Exactly the four lower-case letters: "Text/..." and
            // "image/..." are given as Base64.
            if (mimeType->compare(0, 4, "text") == 0) {
                std::optional<std::string> text = utf8Text(record->payload);
                if (!text) return std::nullopt;
                dictionaries.push_back({{"type", *mimeType}, {"data", std::move(*text)}});
            } else {
                dictionaries.push_back({{"type", *mimeType}, {"base64Data", base64(record->payload)}});
            }
            break;
        }
        case NFCTypeNameFormat::absoluteURI: {
            std::optional<std::string> uri = asciiText(record->type);
            if (!uri) return std::nullopt;
            dictionaries.push_back({{"type", "ndefUri"}, {"data", std::move(*uri)}});
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return dictionaries;
}
