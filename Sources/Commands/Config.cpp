#include "Sources/Commands/Config.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace Config {
namespace {

template <typename Key>
struct KeyText {
    Key key;
    std::string text;
};

const std::array<KeyText<GetableKeys>, 31>& getableTable() {
    static const std::array<KeyText<GetableKeys>, 31> table{{
        {GetableKeys::lastError, "lastError"},
        {GetableKeys::lastErrorMessage, "lastErrorMessage"},
        {GetableKeys::firmwareVersion, "firmwareVersion"},
        {GetableKeys::softwareVersion, "softwareVersion"},
        {GetableKeys::status, "status"},
        {GetableKeys::availableDevices, "devices"},
        {GetableKeys::connectedDevices, "connectedDevices"},
        {GetableKeys::inlineDocumentation, "inlineDocumentation"},
        {GetableKeys::desktopIntegrationSetup, "desktopIntegrationSetup"},
        {GetableKeys::fontType, "fontType"},
        {GetableKeys::fontWidth, "fontWidth"},
        {GetableKeys::fontHeight, "fontHeight"},
        {GetableKeys::fontSize, "fontSize"},
        {GetableKeys::fontAligment, "fontAlignment"},
        {GetableKeys::fontBold, "fontBold"},
        {GetableKeys::fontUnderline, "fontUnderline"},
        {GetableKeys::fontItalic, "fontItalic"},
        {GetableKeys::imageAlignment, "imageAlignment"},
        {GetableKeys::imageScaling, "imageScaling"},
        {GetableKeys::imageWidth, "imageWidth"},
        {GetableKeys::reportDuplicates, "reportDuplicates"},
        {GetableKeys::randomKey, "randomKey"},
        {GetableKeys::barcode1dWidth, "barcode1dWidth"},
        {GetableKeys::barcode2dWidth, "barcode2dWidth"},
        {GetableKeys::barcodeHeight, "barcodeHeight"},
        {GetableKeys::barcodeHRI, "barcodeHRI"},
        {GetableKeys::barcodeAlignment, "barcodeAlignment"},
        {GetableKeys::scaleReadCommand, "scaleReadCommand"},
        {GetableKeys::scaleWeightPattern, "scaleWeightPattern"},
        {GetableKeys::urlScheme, "urlScheme"},
        {GetableKeys::nfcCardUid, "nfcCardUid"},
    }};
    return table;
}

const std::array<KeyText<SetableKeys>, 29>& setableTable() {
    static const std::array<KeyText<SetableKeys>, 29> table{{
        {SetableKeys::inlineDocumentation, "inlineDocumentation"},
        {SetableKeys::desktopIntegrationSetup, "desktopIntegrationSetup"},
        {SetableKeys::fontType, "fontType"},
        {SetableKeys::fontWidth, "fontWidth"},
        {SetableKeys::fontHeight, "fontHeight"},
        {SetableKeys::fontSize, "fontSize"},
        {SetableKeys::fontAlignment, "fontAlignment"},
        {SetableKeys::fontBold, "fontBold"},
        {SetableKeys::fontUnderline, "fontUnderline"},
        {SetableKeys::fontItalic, "fontItalic"},
        {SetableKeys::fontReset, "fontReset"},
        {SetableKeys::imageAlignment, "imageAlignment"},
        {SetableKeys::imageScaling, "imageScaling"},
        {SetableKeys::imageWidth, "imageWidth"},
        {SetableKeys::imageReset, "imageReset"},
        {SetableKeys::reportDuplicates, "reportDuplicates"},
        {SetableKeys::resetQRFMini, "resetQRFMini"},
        {SetableKeys::stripeKey, "connectionStripeKey"},
        {SetableKeys::newStripeKey, "deviceStripeKey"},
        {SetableKeys::barcode1dWidth, "barcode1dWidth"},
        {SetableKeys::barcode2dWidth, "barcode2dWidth"},
        {SetableKeys::barcodeHeight, "barcodeHeight"},
        {SetableKeys::barcodeHRI, "barcodeHRI"},
        {SetableKeys::barcodeAlignment, "barcodeAlignment"},
        {SetableKeys::barcodeReset, "barcodeReset"},
        {SetableKeys::baudrate, "baudrate"},
        {SetableKeys::scaleReadCommand, "scaleReadCommand"},
        {SetableKeys::scaleWeightPattern, "scaleWeightPattern"},
        {SetableKeys::urlScheme, "urlScheme"},
    }};
    return table;
}

template <typename Key, size_t N>
const std::string& textOf(const std::array<KeyText<Key>, N>& table, Key key) {
    for (const auto& row : table)
        if (row.key == key) return row.text;
    static const std::string none;
    return none;
}

// The folded texts of a table, computed once.
template <typename Key, size_t N>
std::vector<std::pair<std::string, Key>> foldTable(const std::array<KeyText<Key>, N>& table) {
    std::vector<std::pair<std::string, Key>> folded;
    folded.reserve(N);
    for (const auto& row : table) folded.emplace_back(foldedSelector(row.text), row.key);
    return folded;
}

template <typename Key>
std::optional<Key> lookUp(const std::vector<std::pair<std::string, Key>>& folded, const std::string& selector) {
    const std::string wanted = foldedSelector(selector);
    for (const auto& [text, key] : folded)
        if (text == wanted) return key;
    return std::nullopt;
}

}  // namespace

std::string foldedSelector(const std::string& text) {
    // ASCII, as every selector is: its lower case is the ASCII one and it is
    // already in composed form.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string folded = text;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString normalized = nfc->normalize(unicode, status);
        if (U_SUCCESS(status)) unicode = normalized;
    }
    std::string folded;
    unicode.toUTF8String(folded);
    return folded;
}

const std::string& rawValue(GetableKeys key) { return textOf(getableTable(), key); }
const std::string& rawValue(SetableKeys key) { return textOf(setableTable(), key); }

std::optional<GetableKeys> getableKeyForSelector(const std::string& selector) {
    static const auto folded = foldTable(getableTable());
    return lookUp(folded, selector);
}

std::optional<SetableKeys> setableKeyForSelector(const std::string& selector) {
    static const auto folded = foldTable(setableTable());
    return lookUp(folded, selector);
}

}  // namespace Config
