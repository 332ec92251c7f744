// JSON payloads, text to boolean, regular-expression groups and the type
// test on converted parameters.
#include "Sources/Common/Utilities.h"

#include <algorithm>
#include <memory>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

namespace {

// Regular expressions come from scripts, so a pathological pattern must not
// hold up the calling thread: the match engine gives up after this many of
// its time steps (of the order of a millisecond each) ...
constexpr int32_t kRegexTimeLimitSteps = 500;
// ... or when its backtracking stack grows beyond this many bytes.
constexpr int32_t kRegexStackLimitBytes = 1 << 20;

nlohmann::json jsonOfItem(const PayloadItem& item) {
    nlohmann::json array = nlohmann::json::array();
    for (const PayloadDictionary& dictionary : item) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, value] : dictionary) object[key] = value;
        array.push_back(std::move(object));
    }
    return array;
}

// Pretty-printed with blanks only; text that is not well-formed UTF-8 is
// written with U+FFFD in place of the bad bytes rather than failing.
std::string writeJSON(const nlohmann::json& json) {
    try {
        return json.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        return "";
    }
}

std::string withoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string createJSONFromPayload(const Payload& payload) {
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const PayloadItem& item : payload) array.push_back(jsonOfItem(item));
        return writeJSON(array);
    } catch (...) {
        return "";
    }
}

std::string createJSONFromItem(const PayloadItem& item) {
    try {
        return writeJSON(jsonOfItem(item));
    } catch (...) {
        return "";
    }
}

PayloadItem removeZeroBytes(const PayloadItem& dictionary) {
    PayloadItem copy = dictionary;
    for (PayloadDictionary& entry : copy) {
        auto it = entry.find("data");
        if (it == entry.end()) {
            entry["data"] = "";
            continue;
        }
        const size_t nul = it->second.find('\0');
        if (nul != std::string::npos) it->second.erase(nul);
    }
    return copy;
}

bool dictionaryArrayContainsDictionary(const Payload& dictionary_array, const PayloadItem& item) {
    const std::string haystack = withoutBlanks(createJSONFromPayload(dictionary_array));
    const std::string needle = withoutBlanks(createJSONFromItem(item));
    return haystack.find(needle) != std::string::npos;
}

// The payload's compared text is "[", the items' compared texts joined by
// ",\n", and "]" on a line of its own ("[]" for no items): a line of the
// JSON is never broken by a blank, and a newline inside a text is written as
// an escape. So the compared text of an item with dictionaries (a line "[",
// a line starting "{", ..., a line "]") can only occur at the start of a held
// item's text, line for line, and then it is that text. The empty item's text
// "[]" occurs in the empty payload's, in an empty item's, and wherever a key
// or value holds "[" and "]" side by side once its blanks are removed.
bool CollectedItems::contains(const PayloadItem& item) const {
    if (item.empty()) return payload_.empty() || bracketsHeld_;
    return texts_.count(withoutBlanks(createJSONFromItem(item))) > 0;
}

void CollectedItems::remember(const std::string& text) {
    if (text.find("[]") != std::string::npos) bracketsHeld_ = true;
    texts_.insert(text);
}

void CollectedItems::append(PayloadItem item) {
    remember(withoutBlanks(createJSONFromItem(item)));
    payload_.push_back(std::move(item));
}

bool CollectedItems::appendUnique(PayloadItem item) {
    if (contains(item)) return false;
    append(std::move(item));
    return true;
}

void CollectedItems::clear() {
    payload_.clear();
    texts_.clear();
    bracketsHeld_ = false;
}

CollectedItems& CollectedItems::operator=(Payload payload) {
    clear();
    for (PayloadItem& item : payload) append(std::move(item));
    return *this;
}

std::optional<std::string> utf8Text(std::span<const std::uint8_t> bytes) {
    const auto* s = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    if (static_cast<std::size_t>(length) != bytes.size()) return std::nullopt;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
}

std::optional<bool> toBool(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    const std::string lower = toUTF8(unicode);
    for (const char* word : {"true", "yes", "1", "on"})
        if (lower == word) return true;
    for (const char* word : {"false", "no", "0", "off"})
        if (lower == word) return false;
    return std::nullopt;
}

namespace {

// Ends a match once its real-time deadline has passed; the engine calls it
// once per time step.
UBool withinDeadline(const void* context, int32_t /*steps*/) {
    const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(context);
    return std::chrono::steady_clock::now() < *deadline;
}

}  // namespace

std::vector<std::string> capturedGroups(const std::string& subject, const std::string& pattern,
                                        std::optional<std::chrono::microseconds> budget) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return {};

    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(subject);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return {};
    matcher->setTimeLimit(kRegexTimeLimitSteps, status);
    matcher->setStackLimit(kRegexStackLimitBytes, status);
    std::chrono::steady_clock::time_point deadline;
    if (budget) {
        deadline = std::chrono::steady_clock::now() + *budget;
        matcher->setMatchCallback(&withinDeadline, &deadline, status);
    }
    if (U_FAILURE(status)) return {};

    if (!matcher->find(0, status) || U_FAILURE(status)) return {};

    std::vector<std::string> groups;
    for (int32_t g = 1; g <= matcher->groupCount(); ++g) {
        const int32_t start = matcher->start(g, status);
        const int32_t end = matcher->end(g, status);
        if (U_FAILURE(status)) return {};
        if (start < 0 || end <= start) continue;
        groups.push_back(toUTF8(text.tempSubStringBetween(start, end)));
    }
    return groups;
}

bool parameterIsStringOrImage(const std::optional<ConvertedValue>& parameter) {
    if (!parameter) return false;
    if (std::holds_alternative<std::string>(*parameter)) return true;
    if (const ImagePtr* image = std::get_if<ImagePtr>(&*parameter)) return *image != nullptr;
    return false;
}
