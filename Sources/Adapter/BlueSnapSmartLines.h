#pragma once
// What the adapter sends, turned into readings: the bytes of its value
// notifications are collected as UTF-8 text and cut into lines at each
// CR LF; each line becomes a "weight" reading when the scale weight pattern
// extracts fields from it, a "rawData" reading otherwise.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Collects notification bytes into CR LF lines.
//
// - Every complete line is one line, also when one notification ends a line
//   and begins the next, or holds several lines.
// - A CR at the end of one notification and the LF at the start of the next
//   end a line together; a lone CR or LF inside a line stays in it.
// - A character split across notifications is kept: the bytes of an
//   unfinished UTF-8 sequence at the end of a notification wait for the rest.
// - A notification that is not UTF-8 (apart from such an unfinished end) is
//   dropped as a whole; the collected text is unchanged.
// - The text collected for one line is bounded: a line that grows past
//   kMaxLineBytes without a CR LF is dropped, up to and including its CR LF.
class BlueSnapSmartLineBuffer {
public:
    static constexpr std::size_t kMaxLineBytes = 4096;

    // What one notification gave.
    struct Outcome {
        std::vector<std::string> lines;  // complete lines, in order, CR LF removed
        bool dropped = false;            // the notification was not UTF-8
        bool overflowed = false;         // an overlong line began to be dropped
    };

    Outcome append(std::span<const std::uint8_t> bytes);

    // The text of the line not yet ended (without held bytes of an
    // unfinished character).
    const std::string& pendingText() const { return _text; }
    std::size_t heldBytes() const { return _held.size(); }
    bool discarding() const { return _discarding; }
    void clear();

private:
    // Appends decoded text and cuts the lines it completes.
    void take(const std::string& text, Outcome& outcome);

    std::string _text;         // the line so far
    std::string _held;         // the start of a character whose other bytes are to come
    bool _discarding = false;  // dropping an overlong line until its CR LF
};

// Whether bytes are UTF-8 except, perhaps, for the start of one character
// cut off at their end; `complete` then receives the length of the part
// that is whole.
bool utf8WithUnfinishedEnd(std::string_view bytes, std::size_t& complete);

struct BlueSnapSmartReading {
    std::string kind;  // "weight" or "rawData"
    std::string data;  // the non-empty groups joined with "\r", or the whole line
};

// Real time one line's match may take. Lines are read on the main queue,
// which every device shares: a pattern that backtracks without end must not
// hold it longer than this for each line (a scale streaming at 20 Hz then
// still keeps up). A match that runs out of it finds nothing.
inline constexpr std::chrono::microseconds kWeightMatchBudget{2000};

// The reading of one line: with a pattern that yields at least one non-empty
// capture group from the line's first match (found within
// kWeightMatchBudget), "weight" and those groups; otherwise "rawData" and
// the line.
BlueSnapSmartReading readingFromLine(const std::string& line, const std::optional<std::string>& pattern);

// The JSON of a reading as reads answer it: [[{"data": ..., "type": ...}]].
std::string lineResponsePayload(const BlueSnapSmartReading& reading);
// The JSON an event script receives: [[{"data", "deviceName", "type"}]].
std::string scriptParameterPayload(const std::string& device_name, const BlueSnapSmartReading& reading);
