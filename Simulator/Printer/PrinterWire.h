#pragma once
// The printer's own reader of the byte stream a host sends: it cuts the
// stream into commands (text runs, control codes, ESC/GS/FS/DLE commands and
// the ESC * / ESC & raster commands with their row data). Bytes may arrive
// in any pieces; a command cut across pieces waits for the rest.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

enum class PrinterOp {
    Text,            // printable bytes (0x20..0xFF but DEL), in `data`
    LineFeed,        // LF
    CarriageReturn,  // CR
    Tab,             // HT
    KeepAlive,       // NUL CAN
    Control,         // any other single control byte (ignored by the printer)
    EposMode,        // FS < name >: the name in `data`
    Identify,        // GS I n
    Status,          // DLE EOT n
    Features,        // FS DD 01 FF 00
    PrintMode,       // ESC ! n
    Justify,         // ESC a n
    CharSize,        // GS ! n
    LeftMargin,      // GS L nL nH
    PrintWidth,      // GS W nL nH
    CodeTable,       // ESC t n
    Initialize,      // ESC @
    Raster,          // ESC * or ESC &: group letter, value, terminator; rows carry `data`
    Other,           // another command, consumed so the stream stays in step
    Malformed,       // bytes that start a command but make none
};

struct PrinterCommand {
    PrinterOp op = PrinterOp::Control;
    std::string name;                 // "ESC !", "GS I", "ESC * b W", "text", "LF" ...
    std::vector<std::uint8_t> bytes;  // the command as received (for text: the text)
    int arg = 0;                      // the argument of one- and two-byte-argument commands
    // Raster commands: ESC <family> <group> {value} <terminator>.
    char family = 0;      // '*' or '&'
    char group = 0;       // 't', 'l', 'b', 'p', 'r'
    char terminator = 0;  // 'R', 'P', 'T', 'M', 'Y', 'X', 'W', 'B'
    bool hasValue = false;
    long value = 0;
    std::vector<std::uint8_t> data;  // row bytes (ESC * b {n} W), EPOS name, text bytes
};

// Largest row (ESC * b {n} W) the reader accepts; a longer one is malformed.
constexpr long kMaxRasterRowBytes = 65535;

class CommandReader {
public:
    // The commands complete after these bytes, in order.
    std::vector<PrinterCommand> feed(std::span<const std::uint8_t> bytes);
    // Bytes held back for an incomplete command.
    std::size_t pending() const { return buffer_.size(); }
    void reset() { buffer_.clear(); }

private:
    std::vector<std::uint8_t> buffer_;
};

// Parses one command at the start of `bytes`: answers the number of bytes it
// takes, or 0 when more bytes are needed to tell.
std::size_t parseCommand(std::span<const std::uint8_t> bytes, PrinterCommand& out);

}  // namespace sim
