// Notification bytes into the adapter's line framing and reading extraction.
// The first byte picks the chunk size and the weight pattern; the rest is
// what the adapter sends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Sources/Adapter/BlueSnapSmartLines.h"

namespace {

// Drives the line buffer with input cut into fixed-size chunks and traps when a line, a reading or
// the buffer's leftover breaks a rule. Lines that come out go straight through reading extraction
// and payload building, and are collected so that two ways of cutting the same bytes can be
// compared. Two of these patterns can match empty text, which puts the rule that a weight has data
// to the test.
const char* const kPatterns[] = {"([-+]?\\d+[.,]?\\d*)\\s*(kg|g|lb)?", "(\\w*)(x?)", "(.*)"};

bool isUTF8(const std::string& text) {
    std::size_t complete = 0;
    // A text that stops inside a character fails here, because the complete part is then shorter
    // than the whole.
    return utf8WithUnfinishedEnd(text, complete) && complete == text.size();
}

std::vector<std::string> frame(std::span<const std::uint8_t> bytes, std::size_t chunk,
                               const std::optional<std::string>& pattern) {
    BlueSnapSmartLineBuffer buffer;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const auto outcome = buffer.append(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
        for (const std::string& line : outcome.lines) {
            if (line.find("\r\n") != std::string::npos) __builtin_trap();
            if (line.size() > BlueSnapSmartLineBuffer::kMaxLineBytes) __builtin_trap();
            if (!isUTF8(line)) __builtin_trap();
            const BlueSnapSmartReading reading = readingFromLine(line, pattern);
            if (reading.kind == "rawData" && reading.data != line) __builtin_trap();
            if (reading.kind == "weight" && reading.data.empty()) __builtin_trap();
            if (lineResponsePayload(reading).empty()) __builtin_trap();
            lines.push_back(line);
        }
        if (buffer.pendingText().size() > BlueSnapSmartLineBuffer::kMaxLineBytes + 1) __builtin_trap();
        // A UTF-8 character has at most four bytes, so an unfinished one can hold back no more
        // than three.
        if (buffer.heldBytes() > 3) __builtin_trap();
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size == 0) return 0;
    // For 0x85 the low six bits give chunks of 6 bytes and the top two give choice 2, the second
    // pattern; choice 0 means no pattern. The added 1 keeps the chunk from being zero, which would
    // stall the framing loop.
    const std::size_t chunk = 1 + (input[0] & 0x3F);
    const unsigned choice = input[0] >> 6;
    const std::optional<std::string> pattern =
        choice == 0 ? std::nullopt : std::optional<std::string>(kPatterns[choice - 1]);
    const std::span<const std::uint8_t> bytes(input + 1, size - 1);

    const std::vector<std::string> chunked = frame(bytes, chunk, pattern);
    // Text that is UTF-8 as a whole gives the same lines however the
    // notifications cut it.
    const std::string whole(bytes.begin(), bytes.end());
    // A chunk larger than the input delivers it in a single append.
    if (isUTF8(whole) && chunked != frame(bytes, bytes.size() + 1, pattern)) __builtin_trap();
    return 0;
}
