// NDEF records into NDEF record dictionaries, and the URI prefix table.
//
// Readings of bytes as text: ASCII accepts only bytes 0x00 to 0x7F, UTF-8
// only well-formed UTF-8. A reading that does not accept the bytes gives no
// text; for most fields that makes the record unreadable.
#include "Sources/Nfc/CustomNdef.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "Platform/Foundation/NSDataBase64.h"
#include "Sources/Common/Utilities.h"

namespace {

using Bytes = CustomNdef::Bytes;

std::optional<std::string> asciiText(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        if (b > 0x7F) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

// Standard alphabet, "=" padding, no line breaks.
std::string base64(const Bytes& bytes) { return Foundation::base64EncodedString(bytes); }

// A record for a diagnostic line: its TNF and its type, as text when it is
// printable ASCII, else in hexadecimal.
std::string describe(const CustomNdef::NFCNDEFPayload& record) {
    static const char* const formats[] = {"empty",    "well-known", "media",    "absolute-URI",
                                          "external", "unknown",    "unchanged"};
    std::string out = "the ";
    out += formats[CustomNdef::rawValue(record.typeNameFormat) % 7];
    out += " record of type ";
    bool printable = true;
    for (std::uint8_t b : record.type) printable = printable && b >= 0x20 && b < 0x7F;
    if (printable) {
        out += '"';
        out.append(record.type.begin(), record.type.end());
        out += '"';
    } else {
        static const char* const digits = "0123456789ABCDEF";
        for (std::uint8_t b : record.type) {
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return out;
}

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
    // ICU's "UTF-16" converter reads the byte order from a leading FE FF or
    // FF FE and drops that mark; without one it reads big-endian. A
    // surrogate pair is one character; a lone surrogate and an odd last byte
    // are skipped.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("UTF-16", &status), ucnv_close);
    if (U_FAILURE(status)) return "";
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    const std::size_t length = std::min<std::size_t>(end - begin, std::numeric_limits<std::int32_t>::max());
    const icu::UnicodeString text(reinterpret_cast<const char*>(data.data() + begin), static_cast<std::int32_t>(length),
                                  converter.get(), status);
    if (U_FAILURE(status)) return "";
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

std::optional<PayloadDictionary> CustomNdef::processRecord(const NFCNDEFPayload& record) {
    switch (record.typeNameFormat) {
    case NFCTypeNameFormat::nfcWellKnown: return processWellKnown(record);
    case NFCTypeNameFormat::media: {
        std::optional<std::string> mimeType = asciiText(record.type);
        if (!mimeType) return std::nullopt;
        // Exactly the four lower-case letters: "Text/..." and "image/..."
        // are given as Base64.
        if (mimeType->compare(0, 4, "text") == 0) {
            std::optional<std::string> text = utf8Text(record.payload);
            if (!text) return std::nullopt;
            return PayloadDictionary{{"type", *mimeType}, {"data", std::move(*text)}};
        }
        return PayloadDictionary{{"type", *mimeType}, {"base64Data", base64(record.payload)}};
    }
    case NFCTypeNameFormat::absoluteURI: {
        std::optional<std::string> uri = asciiText(record.type);
        if (!uri) return std::nullopt;
        return PayloadDictionary{{"type", "ndefUri"}, {"data", std::move(*uri)}};
    }
    default: return std::nullopt;
    }
}

std::optional<std::vector<PayloadDictionary>> CustomNdef::getReturnStrings(const Records& records) {
    const auto continues = [&](std::size_t i) {
        return i < records.size() && records[i]->typeNameFormat == NFCTypeNameFormat::unchanged;
    };
    std::vector<PayloadDictionary> dictionaries;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A record followed by records of TNF unchanged is the first chunk of
        // a chunked record: its payload goes on in them, so it is not read
        // on its own, which would give a cut value.
        std::size_t last = i;
        while (continues(last + 1)) ++last;
        std::optional<PayloadDictionary> dictionary;
        if (last == i) dictionary = processRecord(*records[i]);
        if (!dictionary) {
            // Tags often carry records of their own kinds (an Android
            // Application Record, a Smart Poster's size, a handover record)
            // beside the ones that matter: only this record is left out.
            if (last == i)
                std::fprintf(stderr, "Orvitane: NDEF record %zu of %zu left out: %s cannot be converted\n", i + 1,
                             records.size(), describe(*records[i]).c_str());
            else
                std::fprintf(stderr, "Orvitane: NDEF records %zu to %zu of %zu left out: %s is chunked\n", i + 1,
                             last + 1, records.size(), describe(*records[i]).c_str());
            i = last;
            continue;
        }
        dictionaries.push_back(std::move(*dictionary));
    }
    // Records none of which converts read as nothing at all.
    if (!records.empty() && dictionaries.empty()) return std::nullopt;
    return dictionaries;
}
