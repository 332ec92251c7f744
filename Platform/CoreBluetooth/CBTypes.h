#pragma once
// Value types shared by the central manager, the peripherals and the
// simulator side of the Bluetooth LE stand-in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreBluetooth/CBUUID.h"

namespace CB {

enum class CBManagerState {
    Unknown,
    Resetting,
    Unsupported,
    Unauthorized,
    PoweredOff,
    PoweredOn,
};
const char* toString(CBManagerState state);

enum class CBPeripheralState {
    Disconnected,
    Connecting,
    Connected,
    Disconnecting,
};

enum class CBCharacteristicWriteType {
    WithResponse,
    WithoutResponse,
};

// Characteristic property bits, with the values the attribute protocol gives them.
enum CBCharacteristicProperties : std::uint32_t {
    CBCharacteristicPropertyBroadcast = 0x01,
    CBCharacteristicPropertyRead = 0x02,
    CBCharacteristicPropertyWriteWithoutResponse = 0x04,
    CBCharacteristicPropertyWrite = 0x08,
    CBCharacteristicPropertyNotify = 0x10,
    CBCharacteristicPropertyIndicate = 0x20,
};

// An error reported with a callback. Domains: "CBErrorDomain" (link and
// connection errors) and "CBATTErrorDomain" (attribute protocol errors).
struct CBError {
    std::string domain;
    int code = 0;
    std::string message;
};

// The errors this stand-in reports.
namespace Errors {
CBError connectionFailed();        // CBErrorDomain 10 "The connection failed."
CBError peripheralDisconnected();  // CBErrorDomain 7 "The specified device has disconnected from us."
CBError writeNotPermitted();       // CBATTErrorDomain 3 "Writing is not permitted."
CBError requestNotSupported();     // CBATTErrorDomain 6 "The request is not supported."
}  // namespace Errors

// What a peripheral advertises, as handed to didDiscover.
struct CBAdvertisementData {
    std::optional<std::string> localName;
    std::vector<CBUUID> serviceUUIDs;
    bool isConnectable = true;
};

// Options of scanForPeripherals.
struct CBScanOptions {
    // false (the default): each peripheral is reported once per scan
    // started; true: once per advertisement received.
    bool allowDuplicates = false;
};

}  // namespace CB
