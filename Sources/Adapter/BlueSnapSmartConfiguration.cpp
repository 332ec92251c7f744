/*
 * Builds the byte sequences that switch the adapter to another baud rate and holds the list of
 * rates it takes. The check and the builder are separate: setBaudRate first looks the text up in
 * the list, then queues what the builder returns, and the builder itself inserts the given text
 * unchecked.
 */
#include "Sources/Adapter/BlueSnapSmartConfiguration.h"

#include <algorithm>

namespace BlueSnapSmartConfiguration {

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size());
    for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

}  // namespace

const std::vector<std::string>& supportedBaudRates() {
    // Filled once, on the first call; later calls return the same object, so the reference stays
    // valid after the call.
    static const std::vector<std::string> rates = [] {
        std::vector<std::string> list;
        for (const char* rate : {"9600", "19200", "28800", "38400", "56000", "57600", "115200", "128000", "153600",
                                 "230400", "256000", "460800", "921600", "1000000", "1500000"})
            list.push_back(rate);
        return list;
    }();
    return rates;
}

bool isSupportedBaudRate(const std::string& baud_rate) {
    const auto& rates = supportedBaudRates();
    return std::find(rates.begin(), rates.end(), baud_rate) != rates.end();
}

// For "9600" the first command is "set ua b 9600" plus CR LF, 15 bytes in all.
std::vector<std::vector<std::uint8_t>> baudRateCommands(const std::string& baud_rate) {
    std::string set = "set ua b ";
    set.append(baud_rate);
    set.append("\r\n");
    std::vector<std::vector<std::uint8_t>> commands;
    commands.push_back(bytesOf(set));
    commands.push_back(bytesOf("save\r\n"));
    commands.push_back(bytesOf("reboot\r\n"));
    return commands;
}

}  // namespace BlueSnapSmartConfiguration
