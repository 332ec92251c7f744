#pragma once
// What travels between the app and a BlueSnap Smart adapter, from the
// adapter's side: its GATT identifiers, its mode bytes, its configuration
// commands and its answers. The adapter reads what it receives with this
// decoder of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::adapter {

inline constexpr const char* kServiceUUID = "175f8f23-a570-49bd-9627-815a6a27de2a";
// The adapter's receive side: what is written here goes to the serial line
// (stream mode) or to the command interpreter (command mode).
inline constexpr const char* kWriteUUID = "1CCE1EA8-BD34-4813-A00A-C76E028FADCB";
// The adapter's send side: serial input and command answers are notified here.
inline constexpr const char* kTransmitUUID = "CACC07FF-FFFF-4C48-8FAE-A9EF71B75E26";
// One byte selects the mode.
inline constexpr const char* kModeUUID = "20B9794F-DA1A-4D14-8014-A0FB9CEFB2F7";
// A second, standard service the adapter also offers (device information,
// with its manufacturer name string characteristic).
inline constexpr const char* kDeviceInformationUUID = "180A";
inline constexpr const char* kManufacturerNameUUID = "2A29";

inline constexpr std::uint8_t kStreamMode = 1;
inline constexpr std::uint8_t kCommandMode = 3;

// Answers of the command interpreter, each followed by CR LF.
inline constexpr const char* kAnswerEnterCommandMode = "CMD";
inline constexpr const char* kAnswerLeaveCommandMode = "END";
inline constexpr const char* kAnswerOk = "AOK";
inline constexpr const char* kAnswerError = "ERR";
inline constexpr const char* kAnswerRebooting = "Rebooting";

// Serial rates the adapter can be set to.
const std::vector<std::uint32_t>& supportedBaudRates();

enum class CommandKind {
    SetBaudRate,  // "set ua b <rate>"
    Save,         // "save": the pending settings survive a reboot
    Reboot,       // "reboot"
    Invalid,      // anything else, or a rate the adapter cannot take
};

struct AdapterCommand {
    CommandKind kind = CommandKind::Invalid;
    std::uint32_t baudRate = 0;  // SetBaudRate only
};

// Decodes one command line (its line ending already removed). Keywords are
// matched without regard to case; words are separated by single spaces;
// the rate is decimal digits without sign or leading zero.
AdapterCommand decodeCommand(std::string_view line);

// Splits a byte stream into lines. A line ends with CR LF, a lone CR or a
// lone LF (an LF right after a CR, also in the next piece of input, belongs
// to that CR's ending). Bytes of
// an unfinished line are kept up to `limit`; past it the unfinished line is
// cut off as a line of its own, so a peer that never ends a line cannot
// make it grow without end.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t limit = 4096) : limit_(limit) {}
    std::vector<std::string> feed(std::span<const std::uint8_t> bytes);
    const std::string& pending() const { return rest_; }
    void clear() {
        rest_.clear();
        afterCR_ = false;
    }

private:
    std::size_t limit_;
    std::string rest_;
    bool afterCR_ = false;
};

}  // namespace sim::adapter
