#pragma once
// The adapter's serial set-up: the baud rates it accepts and the commands
// that set one. In command mode (mode byte 3) the adapter takes text
// commands on its write characteristic and answers each one; "reboot"
// restarts it in stream mode with the new rate.
#include <cstdint>
#include <string>
#include <vector>

namespace BlueSnapSmartConfiguration {

constexpr std::uint8_t kStreamMode = 1;
constexpr std::uint8_t kCommandMode = 3;

// The accepted rates, in the adapter's order.
const std::vector<std::string>& supportedBaudRates();
// Exact text comparison: no blanks, no leading zeros.
bool isSupportedBaudRate(const std::string& baud_rate);

// The three commands that set the rate, in the order they are sent:
// "set ua b <rate>\r\n", "save\r\n", "reboot\r\n", as UTF-8 bytes.
std::vector<std::vector<std::uint8_t>> baudRateCommands(const std::string& baud_rate);

}  // namespace BlueSnapSmartConfiguration
