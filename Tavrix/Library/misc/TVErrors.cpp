#include "Tavrix/Library/misc/TVErrors.h"

#include <array>

namespace {

// Generic codes, from 0 down to -23 (index = -code).
constexpr std::array<const char*, 24> kGeneric = {
    "Operation successful",
    "General error / Unknown error",
    "Create error",
    "Open error",
    "Close error",
    "Device or resource busy",
    "Timeout expired",
    "Unsupported method or operation",
    "Memory allocation error",
    "Invalid parameter",
    "Input/Output error",
    "CRC error",
    "Flash error",
    "EEPROM error",
    "Device error",
    "The operation is not implemented",
    "The device or resource does not exists",
    "Invalid command",
    "Not exist object",
    "No more items",
    "Command Failed",
    "Invalid command",
    "Not registered",
    "Permission denied",
};

// Encrypted-head codes -11001 to -11023 (index = -11001 - code); empty rows
// have no text of their own.
constexpr std::array<const char*, 23> kHead = {
    "Encrypted magnetic head invalid command sent",
    "Encrypted magnetic head no permission error",
    "Encrypted magnetic head card error",
    "Encrypted magnetic head command syntax error",
    "Encrypted magnetic head command no response from the magnetic chip",
    "Encrypted magnetic head no data available",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Encrypted magnetic head invalid data length",
    "Encrypted magnetic head is tampered",
    "Encrypted magnetic head invalid signature",
    "Encrypted magnetic head hardware failure",
};

// Device codes -16549 to -16501 (index = code + 16549).
constexpr std::array<const char*, 49> kDevice = {
    "Printer head is overheated",
    "No paper present",
    "Wrong/unsupported firmware version",
    "Wrong data received",
    "Cryptographical error",
    "General EMV error",
    "Not enough memory",
    "Invalid PAN number",
    "The button OK is pressed with wrong conditions",
    "Error in encrypted head",
    "The device is tampered",
    "The device is busy, try again",
    "Keyboard failure",
    "Keyboard not calibrated",
    "General keyboard error",
    "Duplicated key",
    "Wrong key format",
    "TMK is not loaded. The action cannot be executed",
    "The action is not permited",
    "Invalid sequence",
    "Limit reached",
    "Not initialized",
    "Issuer or ICC key invalid remainder length",
    "PIN length invalid",
    "Invalid key (or missing)",
    "Error code is returned from HAL functions",
    "Error in smart card reader",
    "Invalid key format",
    "Incorrent password",
    "Invalid data in header",
    "Invalid signature",
    "Operation cancelled",
    "Inalid CRC",
    "Hardware error",
    "Error in flash commands",
    "Pin entering limit exceed",
    "Operation not supported",
    "Calling of non-existing device",
    "Invalid key attributes (usage)",
    "Invalid key number",
    "Timeout occured",
    "There is no data to be returned",
    "The action is not permitted in current state",
    "Length is outside limits",
    "Value is outside limits",
    "Address is outside limits",
    "Invalid paremeter",
    "Invalid command or subcommand code",
    "Generic error",
};

}  // namespace

std::string TVErrors::getErrorDescription(int code) {
    const char* text = nullptr;
    if (code >= -16549 && code <= -16501) text = kDevice[static_cast<std::size_t>(code + 16549)];
    else if (code >= -23 && code <= 0) text = kGeneric[static_cast<std::size_t>(-code)];
    else if (code >= -11023 && code <= -11001) text = kHead[static_cast<std::size_t>(-11001 - code)];
    return text ? text : "Unknown error";
}
