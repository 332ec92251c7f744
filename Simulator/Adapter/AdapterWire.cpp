/*
 * Turns received bytes into lines and lines into adapter commands. LineSplitter::feed() keeps the
 * unfinished line and a CR flag between calls, so input may be cut at any byte. decodeCommand()
 * keeps no state and leaves the result Invalid unless the words, their number and the rate all
 * match.
 */
#include "Simulator/Adapter/AdapterWire.h"

#include <cctype>

namespace sim::adapter {

const std::vector<std::uint32_t>& supportedBaudRates() {
    static const std::vector<std::uint32_t> rates = {9600,   19200,  28800,  38400,  56000,  57600,   115200, 128000,
                                                     153600, 230400, 256000, 460800, 921600, 1000000, 1500000};
    return rates;
}

namespace {

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The `<=` lets a trailing space produce an empty last word, so "save " has two words and is
    // Invalid. Doubled spaces give empty words in the same way.
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<std::uint32_t> rate(std::string_view text) {
    // At most eight digits, so the value stays below 100000000 and cannot overflow 32 bits.
    if (text.empty() || text.size() > 8 || text[0] == '0') return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

}  // namespace

AdapterCommand decodeCommand(std::string_view line) {
    auto w = words(line);
    AdapterCommand command;
    if (w.size() == 1 && sameWord(w[0], "save")) {
        command.kind = CommandKind::Save;
    } else if (w.size() == 1 && sameWord(w[0], "reboot")) {
        command.kind = CommandKind::Reboot;
    } else if (w.size() == 4 && sameWord(w[0], "set") && sameWord(w[1], "ua") && sameWord(w[2], "b")) {
        auto value = rate(w[3]);
        if (value) {
            for (auto supported : supportedBaudRates())
                if (supported == *value) {
                    command.kind = CommandKind::SetBaudRate;
                    command.baudRate = *value;
                }
        }
    }
    return command;
}

std::vector<std::string> LineSplitter::feed(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    for (std::uint8_t b : bytes) {
        if (afterCR_) {
            // The flag covers just one byte: "a\r" followed by "\nb" gives the line "a", skips the
            // LF and keeps "b" pending.
            afterCR_ = false;
            if (b == '\n') continue;
        }
        if (b == '\r' || b == '\n') {
            lines.push_back(std::move(rest_));
            // A moved-from string has unspecified contents, so it is cleared explicitly.
            rest_.clear();
            afterCR_ = b == '\r';
            continue;
        }
        rest_.push_back(static_cast<char>(b));
        // If a line ending follows right after such a cut, it yields an extra empty line.
        if (rest_.size() >= limit_) {
            lines.push_back(std::move(rest_));
            rest_.clear();
        }
    }
    return lines;
}

}  // namespace sim::adapter
