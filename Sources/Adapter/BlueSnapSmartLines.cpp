#include "Sources/Adapter/BlueSnapSmartLines.h"

#include <algorithm>
#include <string_view>

#include <unicode/utf8.h>

#include "Sources/Common/Utilities.h"

namespace {

const std::string kLineEnd = "\r\n";

// Keeps only a CR that ends the text, which an LF still to come would pair
// with; everything else of an overlong line goes.
void keepTrailingCR(std::string& text) {
    const bool cr = !text.empty() && text.back() == '\r';
    text.clear();
    if (cr) text.push_back('\r');
}

}  // namespace

bool utf8WithUnfinishedEnd(std::string_view bytes, std::size_t& complete) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0) continue;
        // Ill-formed, unless the sequence only ran out of bytes: a lead byte
        // whose trail bytes so far are valid and reach the end.
        const int32_t present = length - start - 1;
        if (i == length && U8_COUNT_TRAIL_BYTES(s[start]) > present) {
            complete = static_cast<std::size_t>(start);
            return true;
        }
        return false;
    }
    complete = bytes.size();
    return true;
}

BlueSnapSmartLineBuffer::Outcome BlueSnapSmartLineBuffer::append(std::span<const std::uint8_t> bytes) {
    Outcome outcome;
    if (bytes.empty()) return outcome;
    const std::string value(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    std::string chunk = _held;
    chunk.append(value);
    std::size_t complete = 0;
    if (!utf8WithUnfinishedEnd(chunk, complete)) {
        // The held bytes may simply not have been continued; then the
        // notification is judged by itself.
        const bool hadHeld = !_held.empty();
        _held.clear();
        chunk = value;
        if (!hadHeld || !utf8WithUnfinishedEnd(chunk, complete)) {
            outcome.dropped = true;
            return outcome;
        }
    }
    _held = chunk.substr(complete);
    chunk.resize(complete);
    take(chunk, outcome);
    return outcome;
}

void BlueSnapSmartLineBuffer::take(const std::string& text, Outcome& outcome) {
    // A CR already collected may pair with an LF at the start of this text.
    std::size_t searchFrom = _text.empty() ? 0 : _text.size() - 1;
    _text.append(text);

    std::size_t start = 0;
    while (true) {
        const std::size_t end = _text.find(kLineEnd, std::max(searchFrom, start));
        if (end == std::string::npos) break;
        if (_discarding) {
            _discarding = false;
        } else if (end - start > kMaxLineBytes) {
            outcome.overflowed = true;
        } else {
            outcome.lines.push_back(_text.substr(start, end - start));
        }
        start = end + kLineEnd.size();
    }
    _text.erase(0, start);

    if (_discarding) {
        keepTrailingCR(_text);
        return;
    }
    // A CR at the end may still be the start of the line's CR LF.
    const bool endsInCR = !_text.empty() && _text.back() == '\r';
    if (_text.size() - (endsInCR ? 1 : 0) > kMaxLineBytes) {
        _discarding = true;
        outcome.overflowed = true;
        keepTrailingCR(_text);
    }
}

void BlueSnapSmartLineBuffer::clear() {
    _text.clear();
    _held.clear();
    _discarding = false;
}

BlueSnapSmartReading readingFromLine(const std::string& line, const std::optional<std::string>& pattern) {
    if (pattern && !pattern->empty()) {
        const std::vector<std::string> groups = capturedGroups(line, *pattern, kWeightMatchBudget);
        if (!groups.empty()) {
            BlueSnapSmartReading reading{"weight", ""};
            for (std::size_t i = 0; i < groups.size(); ++i) {
                if (i > 0) reading.data.push_back('\r');
                reading.data.append(groups[i]);
            }
            return reading;
        }
    }
    return {"rawData", line};
}

namespace {

std::string payloadOf(PayloadDictionary object) {
    PayloadItem item;
    item.push_back(std::move(object));
    Payload payload;
    payload.push_back(std::move(item));
    return createJSONFromPayload(payload);
}

}  // namespace

std::string lineResponsePayload(const BlueSnapSmartReading& reading) {
    PayloadDictionary object;
    object["type"] = reading.kind;
    object["data"] = reading.data;
    return payloadOf(std::move(object));
}

std::string scriptParameterPayload(const std::string& device_name, const BlueSnapSmartReading& reading) {
    PayloadDictionary object;
    object["deviceName"] = device_name;
    object["data"] = reading.data;
    object["type"] = reading.kind;
    return payloadOf(std::move(object));
}
