// The sled component's barcode engine, stripe reader, clock and setting
// commands, and its encrypted-head transport.
#include <ctime>

#include "Tavrix/Library/link/EmsrCommands.h"
#include "Tavrix/Library/link/Varda.h"
#include "Tavrix/Library/misc/TVUNIGlobals.h"

namespace {

namespace Cmd = VardaPacket::Command;
using Bytes = std::vector<std::uint8_t>;

// Holds the barcode lock (taken before the command lock) for one command.
class BarcodeLockHold {
public:
    explicit BarcodeLockHold(Dispatch::Semaphore& lock) : lock_(lock) { lock_.wait(); }
    ~BarcodeLockHold() { lock_.signal(); }

private:
    Dispatch::Semaphore& lock_;
};

LibError invalidLength() { return TVUNIGlobals::makeError(TVErrors::kTimeout, "Invalid data length received"); }

}  // namespace

bool Varda::barcodeStartScan(LibError* error) {
    BarcodeLockHold hold(btLock_);
    TVUNIGlobals::filterBarcodeReset();
    return sendCommand(0, Cmd::kStartScan, {}, error).has_value();
}

bool Varda::barcodeStopScan(LibError* error) {
    BarcodeLockHold hold(btLock_);
    return sendCommand(0, Cmd::kStopScan, {}, error).has_value();
}

bool Varda::barcodeSetScanMode(int mode, LibError* error) {
    if (mode < 0 || mode > 4) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kInvalidParameter,
                                                   "Mode can be MODE_SINGLE_SCAN, MODE_MULTI_SCAN, MODE_MOTION_DETECT, "
                                                   "MODE_SINGLE_SCAN_RELEASE, MODE_MULTI_SCAN_NO_DUPLICATES"));
        return false;
    }
    if (fwVer_ > 5000 && mode == 4 && getSupportedFeature(1, nullptr) == 1) mode = 1;
    const std::uint8_t data[] = {0x00, static_cast<std::uint8_t>(mode)};
    if (!sendCommand(0, Cmd::kScanMode, data, error)) return false;
    barScanMode_ = mode;
    return true;
}

bool Varda::barcodeSetScanBeep(bool enabled, int volume, const std::int32_t* beepData, int length, LibError* error) {
    if (!enabled) {
        const std::uint8_t data[] = {0x00, 0x00};
        auto reply = sendCommand(0, Cmd::kScanBeep, data, error);
        if (!reply) return false;
        if (reply->empty()) {
            setLibError(error, invalidLength());
            return false;
        }
        if ((*reply)[0] != 0) {
            setLibError(error, TVUNIGlobals::makeError(TVErrors::kInvalidCommand2, "Enabled sent: %d, received: %d", 0,
                                                       (*reply)[0]));
            return false;
        }
        return true;
    }
    if (volume < 0 || volume > 100) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kInvalidParameter, "Volume can be between 0 and 100"));
        return false;
    }
    if (length < 0 || length > 200 || length % 4 != 0 || (length > 0 && !beepData)) {
        setLibError(error,
                    TVUNIGlobals::makeError(TVErrors::kInvalidParameter, "Length must be no more than 200 bytes"));
        return false;
    }
    Bytes data{0x00, 0x01, static_cast<std::uint8_t>(volume)};
    for (int i = 0; i < length / 4; ++i) {
        data.push_back(static_cast<std::uint8_t>(beepData[i] >> 8));
        data.push_back(static_cast<std::uint8_t>(beepData[i]));
    }
    return sendCommand(0, Cmd::kScanBeep, data, error).has_value();
}

bool Varda::_barcodeSetTypeMode(int mode, LibError* error) {
    const std::uint8_t data[] = {0x00, static_cast<std::uint8_t>(mode)};
    auto reply = sendCommand(0, Cmd::kBarcodeTypeMode, data, error);
    if (!reply) return false;
    if (reply->empty()) {
        setLibError(error, invalidLength());
        return false;
    }
    return true;
}

bool Varda::barcodeOpticonSetInitString(const std::optional<std::string>& text, LibError* error) {
    if (getSupportedFeature(1, nullptr) != 1) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kUnsupported, "Opticon barcode engine not found"));
        return false;
    }
    Bytes data;
    if (text) data.assign(text->begin(), text->end());
    return sendCommand(0, Cmd::kOpticonInit, data, error).has_value();
}

bool Varda::barcodeEnginePowerControl(bool on, int maxTimeMinutes, LibError* error) {
    BarcodeLockHold hold(btLock_);
    Bytes data{static_cast<std::uint8_t>(on ? 1 : 0)};
    if (on && fwVer_ > 2063) {
        data.push_back(static_cast<std::uint8_t>(maxTimeMinutes >> 8));
        data.push_back(static_cast<std::uint8_t>(maxTimeMinutes));
    }
    return sendCommand(0, Cmd::kEnginePower, data, error).has_value();
}

std::string Varda::barcodeType2Text(int type) const { return TVUNIGlobals::barcodeType2Text(type, barcodeTypeMode_); }

bool Varda::msEnable(LibError* error) { return sendCommand(1, Cmd::kMsEnable, {}, error).has_value(); }

bool Varda::msSetCardDataMode(int mode, LibError* error) {
    const int sent = (mode == 0 && fwVer_ >= 2043) ? 2 : mode;
    const std::uint8_t data[] = {0x00, static_cast<std::uint8_t>(sent)};
    auto reply = sendCommand(1, Cmd::kMsCardDataMode, data, error);
    if (!reply) return false;
    if (reply->empty()) {
        setLibError(error, invalidLength());
        return false;
    }
    if ((*reply)[0] != sent) {
        setLibError(error, TVUNIGlobals::makeError(TVErrors::kInvalidParameter, "Mode sent: %d, received: %d", sent,
                                                   (*reply)[0]));
        return false;
    }
    return true;
}

bool Varda::getAutoOffWhenIdle(double* seconds, LibError* error) {
    const std::uint8_t data[] = {0x01, 0x04};
    auto reply = sendCommand(0, Cmd::kReadSetting, data, error);
    if (!reply) return false;
    if (reply->size() < 4) {
        setLibError(error, invalidLength());
        return false;
    }
    const std::uint32_t value = static_cast<std::uint32_t>((*reply)[0]) << 24 |
                                static_cast<std::uint32_t>((*reply)[1]) << 16 |
                                static_cast<std::uint32_t>((*reply)[2]) << 8 | (*reply)[3];
    if (seconds) *seconds = static_cast<double>(value);
    return true;
}

std::optional<std::chrono::system_clock::time_point> Varda::rtcGetDate(LibError* error) {
    const std::uint8_t data[] = {VardaPacket::SystemFunction::kGetDate};
    auto reply = sendCommand(0, Cmd::kSystem, data, error);
    if (!reply || reply->size() < 6) return std::nullopt;
    std::tm t{};
    t.tm_year = (*reply)[0] + 100;
    t.tm_mon = (*reply)[1] - 1;
    t.tm_mday = (*reply)[2];
    t.tm_hour = (*reply)[3];
    t.tm_min = (*reply)[4];
    t.tm_sec = (*reply)[5];
    return std::chrono::system_clock::from_time_t(timegm(&t));
}

bool Varda::rtcSetDate(std::chrono::system_clock::time_point, LibError* error) {
    // The sled's clock is always set to the current time.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm t{};
    gmtime_r(&now, &t);
    const std::uint8_t data[] = {VardaPacket::SystemFunction::kSetDate,   static_cast<std::uint8_t>(t.tm_year - 100),
                                 static_cast<std::uint8_t>(t.tm_mon + 1), static_cast<std::uint8_t>(t.tm_mday),
                                 static_cast<std::uint8_t>(t.tm_hour),    static_cast<std::uint8_t>(t.tm_min),
                                 static_cast<std::uint8_t>(t.tm_sec)};
    return sendCommand(0, Cmd::kSystem, data, error).has_value();
}

int Varda::emsrCommand(std::span<const std::uint8_t> request, std::uint8_t* reply, std::size_t replyCapacity) {
    auto answer = sendCommand(0, activeHead_ == 1 ? Cmd::kEmsrEmulated : Cmd::kEmsr, request, nullptr);
    // No reply, or one larger than the caller's buffer, is no usable reply.
    if (!answer || answer->size() > replyCapacity) return TVErrors::kGeneralError;
    std::copy(answer->begin(), answer->end(), reply);
    return static_cast<int>(answer->size());
}

bool Varda::emsrSetActiveHead(int head, LibError* error) {
    if (head == 0) {
        activeHead_ = 0;
        return true;
    }
    if (head == 1) {
        if (getSupportedFeature(0, nullptr) & 16) {
            activeHead_ = 1;
            return true;
        }
        setLibError(error,
                    TVUNIGlobals::makeError(TVErrors::kUnsupported, "Emulated head not supported on this hardware"));
        return false;
    }
    setLibError(error, TVUNIGlobals::makeError(TVErrors::kInvalidParameter, "Invalid argument: %s", "active"));
    return false;
}

bool Varda::emsrGetFirmwareVersion(int* version, LibError* error) {
    const int rc = ::emsrGetFirmwareVersion(this, version);
    if (rc < 0) {
        setLibError(error, TVUNIGlobals::emsrError(rc));
        return false;
    }
    return true;
}

std::optional<Varda::Bytes> Varda::emsrGetMaskedData(LibError* error) {
    Bytes record;
    const int rc = ::emsrGetMaskedData(this, &record);
    if (rc < 0) {
        setLibError(error, TVUNIGlobals::emsrError(rc));
        return std::nullopt;
    }
    return record;
}
