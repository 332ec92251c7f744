#pragma once
// The sled library's table of error texts and the names of its codes.
#include <string>

class TVErrors {
public:
    // The generic codes, named from their texts in the table (TVErrors.cpp).
    static constexpr int kSuccess = 0;             // "Operation successful"
    static constexpr int kGeneralError = -1;       // "General error / Unknown error"
    static constexpr int kCreateError = -2;        // "Create error"
    static constexpr int kOpenError = -3;          // "Open error"
    static constexpr int kCloseError = -4;         // "Close error"
    static constexpr int kBusy = -5;               // "Device or resource busy"
    static constexpr int kTimeout = -6;            // "Timeout expired"
    static constexpr int kUnsupported = -7;        // "Unsupported method or operation"
    static constexpr int kMemoryError = -8;        // "Memory allocation error"
    static constexpr int kInvalidParameter = -9;   // "Invalid parameter"
    static constexpr int kIOError = -10;           // "Input/Output error"
    static constexpr int kCRCError = -11;          // "CRC error"
    static constexpr int kFlashError = -12;        // "Flash error"
    static constexpr int kEEPROMError = -13;       // "EEPROM error"
    static constexpr int kDeviceError = -14;       // "Device error"
    static constexpr int kNotImplemented = -15;    // "The operation is not implemented"
    static constexpr int kNoSuchResource = -16;    // "The device or resource does not exists"
    static constexpr int kInvalidCommand = -17;    // "Invalid command"
    static constexpr int kNoSuchObject = -18;      // "Not exist object"
    static constexpr int kNoMoreItems = -19;       // "No more items"
    static constexpr int kCommandFailed = -20;     // "Command Failed"
    static constexpr int kInvalidCommand2 = -21;   // "Invalid command" (the table's second row of it)
    static constexpr int kNotRegistered = -22;     // "Not registered"
    static constexpr int kPermissionDenied = -23;  // "Permission denied"

    // Encrypted-head codes are this base minus the head's status byte.
    static constexpr int kHeadStatusBase = -11000;
    static constexpr int kHeadNoResponse = -11005;  // "... no response from the magnetic chip"

    // The table text of `code`; "Unknown error" for any code without a row.
    static std::string getErrorDescription(int code);
};
