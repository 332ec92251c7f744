#pragma once
// SinkPort: a printer port that is always open, takes every write at once and
// counts the bytes, and answers every request with six zero bytes. For the
// fuzz targets and benchmarks that drive a printer object without a link.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Selvoran/Communication/CommPort.h"

class SinkPort : public CommPort {
public:
    std::size_t written = 0;
    bool IsCommunicationOpen(SelvoranLibError*) override { return true; }
    bool WriteDataToDevice(std::span<const std::uint8_t> bytes, SelvoranLibError* error) override {
        SelvoranError::Init(error);
        written += bytes.size();
        return true;
    }
    bool WriteDataToDeviceGR(std::span<const std::uint8_t> bytes, SelvoranLibError* error) override {
        return WriteDataToDevice(bytes, error);
    }
    void ClearReadBuffer(SelvoranLibError* error) override { SelvoranError::Init(error); }
    std::optional<PrnBytes> WriteDataForResponse(std::span<const std::uint8_t>, int, SelvoranLibError* error) override {
        SelvoranError::Init(error);
        return PrnBytes(6, 0);
    }
};
