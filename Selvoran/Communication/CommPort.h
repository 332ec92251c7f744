#pragma once
// The transport a printer object talks through. CommPort carries the three
// time-outs and the operation set; CommPortBT (the accessory port) is the
// implementation used in this system. The base class does nothing and
// answers zero, false or nothing.
//
// Every operation that can fail takes an optional error slot as its last
// argument (see SelvoranError.h). The write operations also answer whether
// the whole block went out.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Selvoran/Other/SelvoranError.h"

namespace EA {
class EAAccessory;
}

using PrnBytes = std::vector<std::uint8_t>;

class CommPort {
public:
    static constexpr int CONST_TIMEOUTREAD = 2000;     // ms
    static constexpr int CONST_TIMEOUTWRITE = 1000;    // ms
    static constexpr int CONST_TIMEOUTCONNECT = 5000;  // ms

    CommPort() = default;
    virtual ~CommPort() = default;
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    virtual void Close(SelvoranLibError* /*error*/) {}
    virtual int GetPortType() { return 255; }
    virtual int GetPortMaxPacketSize() { return 0; }
    virtual bool IsCommunicationOpen(SelvoranLibError* /*error*/) { return false; }
    virtual bool WriteDataToDevice(std::span<const std::uint8_t> /*bytes*/, SelvoranLibError* /*error*/) {
        return false;
    }
    // The raster writer's intermediate flushes.
    virtual bool WriteDataToDeviceGR(std::span<const std::uint8_t> /*bytes*/, SelvoranLibError* /*error*/) {
        return false;
    }
    virtual void ClearReadBuffer(SelvoranLibError* /*error*/) {}
    virtual PrnBytes ReadDataFromDevice(SelvoranLibError* /*error*/) { return {}; }
    // Writes the block and reads `wantedLength` bytes (0: whatever arrives
    // first); nothing on failure or time-out.
    virtual std::optional<PrnBytes> WriteDataForResponse(std::span<const std::uint8_t> /*bytes*/, int /*wantedLength*/,
                                                         SelvoranLibError* /*error*/) {
        return std::nullopt;
    }
    virtual int GetPrinterId(SelvoranLibError* /*error*/) { return 0; }
    virtual int GetPrinterId5(SelvoranLibError* /*error*/) { return 0; }

    int GetWriteTimeout() const { return writeTimeout_; }
    void SetWriteTimeout(int ms) { writeTimeout_ = ms; }
    int GetReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(int ms) { readTimeout_ = ms; }
    int GetConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(int ms) { connectTimeout_ = ms; }

    // Opens the accessory and answers the printer id (0 on failure).
    virtual int BluetoothConnect(const std::shared_ptr<EA::EAAccessory>& /*accessory*/, SelvoranLibError* /*error*/) {
        return 0;
    }
    // Belongs to a network port this system does not have.
    virtual int WIFIConnect(const std::string& /*address*/, int /*port*/, SelvoranLibError* /*error*/) { return 0; }

protected:
    std::atomic<int> readTimeout_{CONST_TIMEOUTREAD};
    std::atomic<int> writeTimeout_{CONST_TIMEOUTWRITE};
    std::atomic<int> connectTimeout_{CONST_TIMEOUTCONNECT};
};
