#include "Tavrix/Library/link/VardaPacket.h"

#include <algorithm>
#include <array>

#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace VardaPacket {

namespace {

constexpr CommandEntry kCommands[] = {
    {0, Command::kSystem, "identity (0x05), read the clock (0x04), set the clock (0x03)"},
    {0, Command::kStartScan, "start scan"},
    {0, Command::kStopScan, "stop scan"},
    {0, Command::kScanMode, "scan mode"},
    {0, Command::kScanBeep, "scan beep"},
    {0, Command::kBarcodeTypeMode, "barcode type mode"},
    {0, Command::kEnginePower, "barcode engine power"},
    {0, Command::kRfFrame, "reader-chip frame"},
    {0, Command::kRfFrameNew, "reader-chip frame, newer form"},
    {0, Command::kEmsr, "encrypted-head command"},
    {0, Command::kEmsrEmulated, "emulated encrypted-head command"},
    {0, Command::kOpticonInit, "barcode engine init string"},
    {0, Command::kReadSetting, "read a setting"},
    {0, Command::kSam, "secure module control and commands"},
    {1, Command::kMsEnable, "enable the stripe reader"},
    {1, Command::kMsCardDataMode, "stripe card-data mode"},
};

struct RouteRow {
    std::uint8_t code;
    Route route;
};
constexpr RouteRow kChannel0Routes[] = {
    {0x02, Route::Event},       {0x05, Route::Event},       {0x06, Route::Event},   {0x25, Route::Event},
    {0x38, Route::Event},       {0x1E, Route::Ignore},      {0x1F, Route::RfData},  {0x26, Route::BarcodeFirst},
    {0x27, Route::BarcodePart}, {0x28, Route::BarcodeLast}, {0x3D, Route::SamData},
};
constexpr RouteRow kChannel1Routes[] = {
    {0x02, Route::Event},
    {0x03, Route::Event},
    {0x05, Route::Event},
    {0x06, Route::Event},
};

struct StatusRow {
    int code;
    const char* text;  // followed by ": channel=%d, command=%02x"
};
constexpr std::array<StatusRow, 10> kStatus = {{
    {0, nullptr},
    {TVErrors::kGeneralError, "General error"},
    {TVErrors::kInvalidParameter, "Invalid data length"},
    {TVErrors::kInvalidParameter, "Invalid argument"},
    {TVErrors::kInvalidCommand, "Invalid command"},
    {TVErrors::kTimeout, "Timeout"},
    {TVErrors::kNoSuchResource, "Module inactive"},
    {TVErrors::kCommandFailed, "Operation is not permitted"},
    {TVErrors::kInvalidParameter, "Authentication required or authentication attempt failed"},
    {TVErrors::kBusy, "Module busy"},
}};

}  // namespace

std::span<const CommandEntry> commandTable() { return kCommands; }

Route route(int channel, std::uint8_t code) {
    const auto rows =
        channel == 0 ? std::span<const RouteRow>(kChannel0Routes) : std::span<const RouteRow>(kChannel1Routes);
    for (const auto& row : rows)
        if (row.code == code) return row.route;
    return Route::Reply;
}

Address outgoing(int nChannels, int channel, std::uint8_t code) {
    if (channel == 1 && nChannels == 1) {
        channel = 0;
        code = static_cast<std::uint8_t>(code + kChannel1Offset);
    }
    if (channel >= nChannels) channel = 0;
    return {channel, code};
}

Address incoming(int nChannels, int channelIn, std::uint8_t code) {
    if (nChannels == 1) {
        if (code >= 0xE0 && code <= 0xEF) return {1, static_cast<std::uint8_t>(code - kChannel1Offset)};
        return {0, code};
    }
    return {channelIn, code};
}

std::size_t buildCommand(std::uint8_t* out, std::uint8_t code, std::uint8_t messageId,
                         std::span<const std::uint8_t> data) {
    out[0] = 0x00;
    out[1] = static_cast<std::uint8_t>(data.size() >> 8);
    out[2] = static_cast<std::uint8_t>(data.size());
    out[3] = code;
    out[4] = kHostToSled;
    out[5] = messageId;
    std::copy(data.begin(), data.end(), out + kHeaderSize);
    return kHeaderSize + data.size();
}

std::optional<LibError> statusError(std::uint8_t status, std::uint8_t secondStatus, int channel, std::uint8_t code) {
    if (status == 0) return std::nullopt;
    if (status < kStatus.size()) {
        const StatusRow& row = kStatus[status];
        return TVUNIGlobals::makeError(row.code, "%s: channel=%d, command=%02x", row.text, channel, code);
    }
    return TVUNIGlobals::makeError(TVErrors::kGeneralError, "Unknown error %d/%d: channel=%d, command=%02x", status,
                                   secondStatus, channel, code);
}

}  // namespace VardaPacket
