#include "Sources/Commands/Plugin.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <span>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include "Platform/Foundation/NSLocale.h"
#include "Platform/UIKit/UIImage.h"
#include "Sources/Commands/PluginCommon.h"
#include "Sources/Common/PluginErrors.h"
#include "Sources/Common/Utilities.h"
#include "Sources/Devices/DeviceManager.h"

namespace PluginCommon {

Reply replyFrom(const Result& result) { return Reply{result.code, result.text}; }

Reply replyFrom(PluginErrors error) { return replyFrom(PluginErrorsTable::Value(error)); }

Reply wrongParameters() { return replyFrom(PluginErrors::kWrongParameters); }

}  // namespace PluginCommon

using PluginCommon::replyFrom;
using PluginCommon::wrongParameters;

namespace {

// The text form of a number object: whole numbers without a decimal part,
// other values in the shortest form that reads back as the same number.
std::string numberText(const Number& number) {
    const double value = number.value;
    if (value == 0) return "0";
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

// A text read as a decimal number in the device's current locale; the whole
// text has to be the number.
std::optional<Number> numberFromText(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    if (unicode.isEmpty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(Foundation::currentLocaleIdentifier().c_str());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
    if (U_FAILURE(status) || !format) return std::nullopt;
    icu::Formattable parsed;
    icu::ParsePosition position(0);
    format->parse(unicode, parsed, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) return std::nullopt;
    const double value = parsed.getDouble(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Number{value, false};
}

// One type word tried on one value; the converted value when it accepts it.
std::optional<ConvertedValue> convert(const std::string& type_word, const Value& value) {
    const std::string* text = std::get_if<std::string>(&value);
    const Number* number = std::get_if<Number>(&value);
    const ContainerDict* container = std::get_if<ContainerDict>(&value);

    if (type_word == "string") {
        if (number) return ConvertedValue{numberText(*number)};
        if (text) return ConvertedValue{*text};
        return std::nullopt;
    }
    if (type_word == "data") {
        if (container && container->data && container->mime_type) return ConvertedValue{*container};
        return std::nullopt;
    }
    if (type_word == "image") {
        if (!container || !container->data) return std::nullopt;
        ImagePtr image = UIKit::UIImage::imageWithData(std::span<const uint8_t>(*container->data));
        if (!image) return std::nullopt;
        return ConvertedValue{image};
    }
    if (type_word == "bool") {
        if (text) {
            if (const std::optional<bool> flag = toBool(*text)) return ConvertedValue{*flag};
            return std::nullopt;
        }
        if (number) return ConvertedValue{number->value != 0};
        return std::nullopt;
    }
    if (type_word == "number") {
        if (number) return ConvertedValue{*number};
        if (text) {
            if (const std::optional<Number> read = numberFromText(*text)) return ConvertedValue{*read};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> alternativesOf(const std::string& entry) {
    std::vector<std::string> alternatives;
    size_t start = 0;
    while (true) {
        const size_t bar = entry.find('|', start);
        alternatives.push_back(entry.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return alternatives;
}

const std::string& textAt(const std::vector<ConvertedValue>& values, size_t index) {
    return std::get<std::string>(values[index]);
}

}  // namespace

// Instance and last error

Plugin& Plugin::shared() {
    static Plugin instance;
    return instance;
}

void Plugin::setLastError(long code, const std::optional<std::string>& message) {
    std::lock_guard lock(last_error_mutex_);
    last_error_ = code;
    last_error_message_ = message.value_or("");
}

long Plugin::last_error() const {
    std::lock_guard lock(last_error_mutex_);
    return last_error_;
}

std::string Plugin::last_error_message() const {
    std::lock_guard lock(last_error_mutex_);
    return last_error_message_;
}

// Parameter check and clean-up

std::pair<bool, std::vector<ConvertedValue>> Plugin::checkParameters(
    const CommandDict& parameters, long expected_count, const std::vector<std::string>& expected_types) const {
    const std::pair<bool, std::vector<ConvertedValue>> failed{false, {}};
    if (expected_count < 0 || static_cast<long>(parameters.size()) != expected_count) return failed;
    if (static_cast<long>(expected_types.size()) < expected_count) return failed;

    std::vector<ConvertedValue> converted;
    converted.reserve(static_cast<size_t>(expected_count));
    for (long i = 0; i < expected_count; ++i) {
        const auto found = parameters.find(paramKey(i));
        if (found == parameters.end()) return failed;
        std::optional<ConvertedValue> accepted;
        for (const std::string& alternative : alternativesOf(expected_types[static_cast<size_t>(i)])) {
            accepted = convert(alternative, found->second);
            if (accepted) break;
        }
        if (!accepted) return failed;
        converted.push_back(std::move(*accepted));
    }
    return {true, std::move(converted)};
}

CommandDict Plugin::removeEmptyStringsFromDict(const CommandDict& dict, long required_count) const {
    CommandDict cleaned;
    for (long i = 0; i < required_count; ++i) {
        const auto found = dict.find(paramKey(i));
        if (found != dict.end()) cleaned.emplace(paramKey(static_cast<long>(cleaned.size())), found->second);
    }
    if (static_cast<long>(dict.size()) <= required_count) return cleaned;

    for (long i = required_count; i < static_cast<long>(dict.size()); ++i) {
        const auto found = dict.find(paramKey(i));
        if (found == dict.end()) continue;
        const std::string* text = std::get_if<std::string>(&found->second);
        if (text && text->empty()) continue;
        cleaned.emplace(paramKey(static_cast<long>(cleaned.size())), found->second);
    }
    return cleaned;
}

// Device command entry points

Reply Plugin::connectWithParameters(const CommandDict& parameters) {
    const auto [ok, values] = checkParameters(parameters, 1, {"string"});
    if (!ok) return wrongParameters();
    return replyFrom(DeviceManager::shared().connect(textAt(values, 0)));
}

Reply Plugin::disconnectWithParameters(const CommandDict& parameters) {
    const auto [ok, values] = checkParameters(parameters, 1, {"string"});
    if (!ok) return wrongParameters();
    return replyFrom(DeviceManager::shared().disconnect(textAt(values, 0)));
}

Reply Plugin::readWithParameters(const CommandDict& parameters) {
    const long count = static_cast<long>(parameters.size());
    if (count < 1 || count > 3) return wrongParameters();
    const auto [ok, values] =
        checkParameters(parameters, count, std::vector<std::string>(static_cast<size_t>(count), "string"));
    if (!ok) return wrongParameters();
    // An absent mode or type stays absent: the device manager tells it from
    // the empty text.
    const std::optional<std::string> read_mode =
        count >= 2 ? std::optional<std::string>(textAt(values, 1)) : std::nullopt;
    const std::optional<std::string> read_type =
        count >= 3 ? std::optional<std::string>(textAt(values, 2)) : std::nullopt;
    return replyFrom(DeviceManager::shared().read(textAt(values, 0), read_mode, read_type));
}

Reply Plugin::writeWithParameters(const CommandDict& parameters) {
    const long count = static_cast<long>(parameters.size());
    std::vector<std::string> types;
    if (count == 4) types = {"string", "string", "data|string", "string"};
    else if (count == 3) types = {"string", "string", "data|string"};
    else return wrongParameters();
    const auto [ok, values] = checkParameters(parameters, count, types);
    if (!ok) return wrongParameters();
    const std::optional<std::string> lock_option =
        count == 4 ? std::optional<std::string>(textAt(values, 3)) : std::nullopt;
    return replyFrom(DeviceManager::shared().write(textAt(values, 0), textAt(values, 1), values[2], lock_option));
}

Reply Plugin::printTextWithParameters(const CommandDict& parameters) {
    if (const auto [ok, values] = checkParameters(parameters, 3, {"string", "string", "string"}); ok)
        return replyFrom(DeviceManager::shared().printText(textAt(values, 0), textAt(values, 1), textAt(values, 2)));
    if (const auto [ok, values] = checkParameters(parameters, 2, {"string", "string"}); ok)
        return replyFrom(DeviceManager::shared().printText(textAt(values, 0), textAt(values, 1), "immediate"));
    return wrongParameters();
}

Reply Plugin::printCodeWithParameters(const CommandDict& parameters) {
    const auto [ok, values] = checkParameters(parameters, 3, {"string", "string", "string"});
    if (!ok) return wrongParameters();
    return replyFrom(DeviceManager::shared().printCode(textAt(values, 0), textAt(values, 1), textAt(values, 2)));
}

Reply Plugin::printImageWithParameters(const CommandDict& parameters) {
    const auto [ok, values] = checkParameters(parameters, 2, {"string", "image"});
    if (!ok) return wrongParameters();
    return replyFrom(DeviceManager::shared().printImage(textAt(values, 0), std::get<ImagePtr>(values[1])));
}

Reply Plugin::sendRawCommandWithParameters(const CommandDict& parameters) {
    const auto [ok, values] = checkParameters(parameters, 2, {"string", "string"});
    if (!ok) return wrongParameters();
    return replyFrom(DeviceManager::shared().sendRawCommand(textAt(values, 0), textAt(values, 1)));
}

Reply Plugin::setScriptEventWithParameters(const CommandDict& parameters) {
    const auto [ok, values] = checkParameters(parameters, 4, {"string", "string", "string", "string"});
    if (!ok) return wrongParameters();
    return replyFrom(DeviceManager::shared().setScriptEvent(textAt(values, 0), textAt(values, 1), textAt(values, 2),
                                                            textAt(values, 3)));
}
