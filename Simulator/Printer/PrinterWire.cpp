/*
 * Cuts a raw byte stream into printer commands. parseCommand chooses by the first byte and passes
 * a prefixed command to the parser of its prefix; those mostly end in take(), which copies the
 * bytes and stores the argument. An answer of 0 passes up unchanged and means the command is
 * incomplete, so nothing may be consumed. CommandReader::feed calls parseCommand until it gets 0,
 * keeps the unread tail in buffer_, and parses that tail again from its start when more bytes
 * come.
 */
#include "Simulator/Printer/PrinterWire.h"

#include <cstdio>

namespace sim {

namespace {

constexpr std::uint8_t NUL = 0x00, HT = 0x09, LF = 0x0A, CR = 0x0D, DLE = 0x10, CAN = 0x18, ESC = 0x1B, FS = 0x1C,
                       GS = 0x1D, DEL = 0x7F;

bool printable(std::uint8_t b) { return b >= 0x20 && b != DEL; }
bool lower(std::uint8_t b) { return b >= 'a' && b <= 'z'; }
bool upper(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }
bool digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// "ESC !", "GS 0xDD": the prefix and the command byte.
std::string commandName(const char* prefix, std::uint8_t c) {
    std::string name = prefix;
    name += ' ';
    // Space is left out of the range, so ESC 0x20 is named by its hex code and not by an invisible
    // character.
    if (c > 0x20 && c < 0x7F) {
        name += static_cast<char>(c);
    } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        name += hex;
    }
    return name;
}

// Fills `out` for a command of `length` bytes; answers `length`, or 0 when
// fewer bytes are there.
std::size_t take(std::span<const std::uint8_t> b, std::size_t length, PrinterOp op, std::string name,
                 PrinterCommand& out) {
    if (b.size() < length) return 0;
    out.op = op;
    out.name = std::move(name);
    out.bytes.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length));
    // Shorter commands keep the 0 that parseCommand put in arg. Longer ones get their first
    // argument byte here, which a caller such as parseGs may overwrite.
    if (length >= 3) out.arg = b[2];
    return length;
}

// ESC * and ESC & followed by a group letter: ESC f g [digits] T [data].
std::size_t parseRaster(std::span<const std::uint8_t> b, PrinterCommand& out) {
    // Digits start after ESC, family and group: ESC * b 2 4 W gives value 24 with the terminator
    // at index 5.
    std::size_t i = 3;
    long value = 0;
    int digits = 0;
    while (i < b.size() && digit(b[i])) {
        // At most nine digits are added up, since 999999999 still fits a 32-bit long; the tenth
        // ends the loop before value can overflow.
        if (++digits > 9) break;
        value = value * 10 + (b[i] - '0');
        ++i;
    }
    if (i == b.size()) return 0;
    // Starts from an empty command because the raster fields may already be filled. Only the bytes
    // read so far are consumed; what follows is parsed as new input.
    auto malformed = [&](std::size_t length) {
        out = PrinterCommand{};
        out.op = PrinterOp::Malformed;
        out.name = "malformed raster command";
        out.bytes.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length));
        return length;
    };
    if (digits > 9 || !upper(b[i])) return malformed(i);
    char terminator = static_cast<char>(b[i]);
    ++i;
    out.op = PrinterOp::Raster;
    out.family = static_cast<char>(b[1]);
    out.group = static_cast<char>(b[2]);
    out.terminator = terminator;
    out.hasValue = digits > 0;
    out.value = value;
    out.name = std::string("ESC ") + out.family + ' ' + out.group + ' ' + terminator;
    std::size_t length = i;
    if (out.family == '*' && out.group == 'b' && terminator == 'W') {
        // Tested before waiting for the row, or a huge stated length would hold back all later
        // input until that many bytes had come.
        if (value > kMaxRasterRowBytes) return malformed(i);
        length = i + static_cast<std::size_t>(value);
        if (b.size() < length) return 0;
        out.data.assign(b.begin() + static_cast<std::ptrdiff_t>(i), b.begin() + static_cast<std::ptrdiff_t>(length));
    }
    out.bytes.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length));
    return length;
}

std::size_t parseEsc(std::span<const std::uint8_t> b, PrinterCommand& out) {
    if (b.size() < 2) return 0;
    std::uint8_t c = b[1];
    switch (c) {
    case '!': return take(b, 3, PrinterOp::PrintMode, "ESC !", out);
    case 'a': return take(b, 3, PrinterOp::Justify, "ESC a", out);
    case 't': return take(b, 3, PrinterOp::CodeTable, "ESC t", out);
    case '@': return take(b, 2, PrinterOp::Initialize, "ESC @", out);
    // Other one-argument commands of the ESC/POS set, read whole so the
    // text after them stays text.
    case ' ':
    case '-':
    case '3':
    case 'E':
    case 'G':
    case 'J':
    case 'M':
    case 'R':
    case 'U':
    case 'V':
    case 'd':
    case 'e':
    case 'r':
    case '{': return take(b, 3, PrinterOp::Other, commandName("ESC", c), out);
    case '$':
    case '\\':
    case 'c': return take(b, 4, PrinterOp::Other, commandName("ESC", c), out);
    case 'p':  // drawer kick: m t1 t2
        return take(b, 5, PrinterOp::Other, "ESC p", out);
    case 'D': {  // tab positions up to NUL
        // The list carries no count, so its end is found by its NUL: ESC D 8 16 NUL ends at index
        // 4 and is taken as 5 bytes.
        for (std::size_t i = 2; i < b.size() && i < 36; ++i)
            if (b[i] == NUL) return take(b, i + 1, PrinterOp::Other, "ESC D", out);
        // After 36 bytes without a NUL the wait ends. Only ESC D is consumed, and the bytes behind
        // it are read as ordinary input.
        if (b.size() >= 36) return take(b, 2, PrinterOp::Malformed, "ESC D", out);
        return 0;
    }
    case '*':
    case '&':
        if (b.size() < 3) return 0;
        if (lower(b[2])) return parseRaster(b, out);
        return take(b, 2, PrinterOp::Other, commandName("ESC", c), out);
    default: return take(b, 2, PrinterOp::Other, commandName("ESC", c), out);
    }
}

std::size_t parseGs(std::span<const std::uint8_t> b, PrinterCommand& out) {
    if (b.size() < 2) return 0;
    std::uint8_t c = b[1];
    switch (c) {
    case '!': return take(b, 3, PrinterOp::CharSize, "GS !", out);
    case 'I': return take(b, 3, PrinterOp::Identify, "GS I", out);
    case 'L':
    case 'W': {
        std::size_t n = take(b, 4, c == 'L' ? PrinterOp::LeftMargin : PrinterOp::PrintWidth, commandName("GS", c), out);
        // Low byte first: 0x40 0x01 gives 0x0140, or 320. Done only when n is non-zero, as b[3]
        // may not exist otherwise.
        if (n) out.arg = b[2] | (b[3] << 8);
        return n;
    }
    case 'V': {  // cut: m, and n for the feed-and-cut forms
        if (b.size() < 3) return 0;
        std::uint8_t m = b[2];
        // These values of m are followed by n. Taking only 3 bytes would leave n in the stream to
        // be read as text or a control code.
        bool withFeed = m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104;
        return take(b, withFeed ? 4 : 3, PrinterOp::Other, "GS V", out);
    }
    case 'B':
    case 'H':
    case 'a':
    case 'b':
    case 'f':
    case 'h':
    case 'r':
    case 'w': return take(b, 3, PrinterOp::Other, commandName("GS", c), out);
    default: return take(b, 2, PrinterOp::Other, commandName("GS", c), out);
    }
}

std::size_t parseFs(std::span<const std::uint8_t> b, PrinterCommand& out) {
    if (b.size() < 2) return 0;
    std::uint8_t c = b[1];
    if (c == '<') {  // FS <NAME>: a mode switch by name
        constexpr std::size_t kMaxName = 32;
        for (std::size_t i = 2; i < b.size() && i < 2 + kMaxName; ++i) {
            if (b[i] == '>') {
                // The length includes the closing bracket, `data` only what lies between: FS < A B
                // > is 5 bytes with a name of 2.
                std::size_t n = take(b, i + 1, PrinterOp::EposMode, "", out);
                out.data.assign(b.begin() + 2, b.begin() + static_cast<std::ptrdiff_t>(i));
                out.name = "FS <" + std::string(out.data.begin(), out.data.end()) + ">";
                return n;
            }
        }
        if (b.size() >= 2 + kMaxName) return take(b, 2, PrinterOp::Malformed, "FS <", out);
        return 0;
    }
    if (c == 0xDD) {
        std::size_t n = take(b, 5, PrinterOp::Other, "FS 0xDD", out);
        if (n && b[2] == 0x01 && b[3] == 0xFF && b[4] == 0x00) {
            out.op = PrinterOp::Features;
            out.name = "FS features";
        }
        return n;
    }
    if (c == 'p') return take(b, 4, PrinterOp::Other, "FS p", out);
    return take(b, 2, PrinterOp::Other, commandName("FS", c), out);
}

std::size_t parseDle(std::span<const std::uint8_t> b, PrinterCommand& out) {
    if (b.size() < 2) return 0;
    std::uint8_t c = b[1];
    if (c == 0x04) return take(b, 3, PrinterOp::Status, "DLE EOT", out);
    if (c == 0x05) return take(b, 3, PrinterOp::Other, "DLE ENQ", out);
    if (c == 0x14) return take(b, 5, PrinterOp::Other, "DLE DC4", out);
    // A lone DLE: the byte after it is read on its own.
    return take(b, 1, PrinterOp::Control, "DLE", out);
}

}  // namespace

std::size_t parseCommand(std::span<const std::uint8_t> b, PrinterCommand& out) {
    out = PrinterCommand{};
    if (b.empty()) return 0;
    std::uint8_t first = b[0];
    if (printable(first)) {
        // Text is not held back, so a word cut between two feeds comes out as two Text commands.
        std::size_t n = 1;
        while (n < b.size() && printable(b[n])) ++n;
        out.op = PrinterOp::Text;
        out.name = "text";
        out.bytes.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
        out.data = out.bytes;
        return n;
    }
    switch (first) {
    case LF: return take(b, 1, PrinterOp::LineFeed, "LF", out);
    case CR: return take(b, 1, PrinterOp::CarriageReturn, "CR", out);
    case HT: return take(b, 1, PrinterOp::Tab, "HT", out);
    case NUL:
        // A NUL at the end may be the first half of a keep-alive, so it waits for the next byte.
        // If that is not CAN, the NUL stands alone and the byte stays unread.
        if (b.size() < 2) return 0;
        if (b[1] == CAN) return take(b, 2, PrinterOp::KeepAlive, "keep-alive", out);
        return take(b, 1, PrinterOp::Control, "NUL", out);
    case ESC: return parseEsc(b, out);
    case GS: return parseGs(b, out);
    case FS: return parseFs(b, out);
    case DLE: return parseDle(b, out);
    default: return take(b, 1, PrinterOp::Control, first == CAN ? "CAN" : commandName("C0", first), out);
    }
}

std::vector<PrinterCommand> CommandReader::feed(std::span<const std::uint8_t> bytes) {
    std::vector<PrinterCommand> out;
    std::span<const std::uint8_t> rest = bytes;
    // Without held-back bytes, parse the caller's bytes in place.
    if (!buffer_.empty()) {
        // `rest` is set after the insert, since growing the vector may move its memory.
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        rest = buffer_;
    }
    std::size_t pos = 0;
    for (;;) {
        PrinterCommand command;
        // A non-zero answer takes at least one byte, so the loop always advances and ends on an
        // incomplete command or an empty span.
        std::size_t n = parseCommand(rest.subspan(pos), command);
        if (n == 0) break;
        pos += n;
        out.push_back(std::move(command));
    }
    // `rest` may point into buffer_ itself, so the tail is copied before buffer_ is replaced.
    std::vector<std::uint8_t> left(rest.begin() + static_cast<std::ptrdiff_t>(pos), rest.end());
    buffer_ = std::move(left);
    return out;
}

}  // namespace sim
