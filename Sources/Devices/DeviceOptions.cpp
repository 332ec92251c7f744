#include "Sources/Devices/DeviceOptions.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <utility>

namespace {

// One table per enum, in declaration order: (case, text).
template <typename E, std::size_t N>
using TextTable = std::array<std::pair<E, std::string>, N>;

const TextTable<DeviceType, 6>& deviceTypeTexts() {
    static const TextTable<DeviceType, 6> table{{
        {DeviceType::All, ""},
        {DeviceType::SelvoranPrinter, "SelvoranPrinter"},
        {DeviceType::BlueSnapSmart, "BlueSnapAdapter"},
        {DeviceType::QRFMini, "QRFMini"},
        {DeviceType::VardaOmnira, "VardaOmnira"},
        {DeviceType::iPhone, "iPhone"},
    }};
    return table;
}

const TextTable<ReadType, 4>& readTypeTexts() {
    static const TextTable<ReadType, 4> table{{
        {ReadType::None, ""},
        {ReadType::RFID, "RfidCard"},
        {ReadType::Barcode, "Barcode"},
        {ReadType::Magnetic, "Stripe"},
    }};
    return table;
}

const TextTable<ReadMode, 6>& readModeTexts() {
    static const TextTable<ReadMode, 6> table{{
        {ReadMode::None, ""},
        {ReadMode::Single, "Single"},
        {ReadMode::Multiple, "Multiple"},
        {ReadMode::Unique, "Unique"},
        {ReadMode::Last, "Last"},
        {ReadMode::Write, "Write"},
    }};
    return table;
}

const TextTable<WriteType, 5>& writeTypeTexts() {
    static const TextTable<WriteType, 5> table{{
        {WriteType::None, ""},
        {WriteType::RawData, "rawData"},
        {WriteType::NDEFText, "ndefText"},
        {WriteType::NDEFUri, "ndefUri"},
        {WriteType::NDEFMime, "ndefMime"},
    }};
    return table;
}

const TextTable<PrintMode, 3>& printModeTexts() {
    static const TextTable<PrintMode, 3> table{{
        {PrintMode::Default, ""},
        {PrintMode::Immediate, "immediate"},
        {PrintMode::Buffer, "buffer"},
    }};
    return table;
}

const TextTable<LockOptions, 2>& lockOptionTexts() {
    static const TextTable<LockOptions, 2> table{{
        {LockOptions::None, ""},
        {LockOptions::Lock, "lock"},
    }};
    return table;
}

const TextTable<ScriptEventTypes, 8>& scriptEventTexts() {
    static const TextTable<ScriptEventTypes, 8> table{{
        {ScriptEventTypes::removeAll, ""},
        {ScriptEventTypes::onWeightReceived, "onWeightReceived"},
        {ScriptEventTypes::onDataReceived, "onDataReceived"},
        {ScriptEventTypes::onTagAttached, "onTagAttach"},
        {ScriptEventTypes::onTagDeattached, "onTagDetach"},
        {ScriptEventTypes::onBarcodeRead, "onBarcodeRead"},
        {ScriptEventTypes::onStripeRead, "onStripeRead"},
        {ScriptEventTypes::onCardRead, "onCardRead"},
    }};
    return table;
}

template <typename Table, typename E>
const std::string& textOf(const Table& table, E value) {
    for (const auto& [c, text] : table)
        if (c == value) return text;
    return table.front().second;  // unreachable: every case is in its table
}

template <typename Table>
auto caseOf(const Table& table, const std::string& text) -> std::optional<typename Table::value_type::first_type> {
    for (const auto& [c, candidate] : table)
        if (textsCanonicallyEqual(candidate, text)) return c;
    return std::nullopt;
}

bool isWellFormedUTF8(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool isASCII(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

icu::UnicodeString nfc(const std::string& text, bool& ok) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        ok = false;
        return {};
    }
    icu::UnicodeString normalized = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
    ok = U_SUCCESS(status);
    return normalized;
}

}  // namespace

bool textsCanonicallyEqual(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // ASCII texts are their own normal form. (One ASCII side alone decides
    // nothing: the Kelvin sign normalises to "K".)
    if (isASCII(a) && isASCII(b)) return false;
    if (!isWellFormedUTF8(a) || !isWellFormedUTF8(b)) return false;
    bool ok_a = false, ok_b = false;
    const icu::UnicodeString na = nfc(a, ok_a);
    const icu::UnicodeString nb = nfc(b, ok_b);
    return ok_a && ok_b && na == nb;
}

std::string lowercasedText(const std::string& text) {
    if (isASCII(text)) {
        std::string lowered = text;
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lowered;
    }
    if (!isWellFormedUTF8(text)) return text;
    std::string lowered;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

const std::string& rawValue(DeviceType v) { return textOf(deviceTypeTexts(), v); }
const std::string& rawValue(ReadType v) { return textOf(readTypeTexts(), v); }
const std::string& rawValue(ReadMode v) { return textOf(readModeTexts(), v); }
const std::string& rawValue(WriteType v) { return textOf(writeTypeTexts(), v); }
const std::string& rawValue(PrintMode v) { return textOf(printModeTexts(), v); }
const std::string& rawValue(LockOptions v) { return textOf(lockOptionTexts(), v); }
const std::string& rawValue(ScriptEventTypes v) { return textOf(scriptEventTexts(), v); }

template <>
std::optional<DeviceType> fromRawValue<DeviceType>(const std::string& text) {
    return caseOf(deviceTypeTexts(), text);
}
template <>
std::optional<ReadType> fromRawValue<ReadType>(const std::string& text) {
    return caseOf(readTypeTexts(), text);
}
template <>
std::optional<ReadMode> fromRawValue<ReadMode>(const std::string& text) {
    return caseOf(readModeTexts(), text);
}
template <>
std::optional<WriteType> fromRawValue<WriteType>(const std::string& text) {
    return caseOf(writeTypeTexts(), text);
}
template <>
std::optional<PrintMode> fromRawValue<PrintMode>(const std::string& text) {
    return caseOf(printModeTexts(), text);
}
template <>
std::optional<LockOptions> fromRawValue<LockOptions>(const std::string& text) {
    return caseOf(lockOptionTexts(), text);
}
template <>
std::optional<ScriptEventTypes> fromRawValue<ScriptEventTypes>(const std::string& text) {
    return caseOf(scriptEventTexts(), text);
}
