#pragma once
// Errors of the printer library. Every library operation that can fail takes
// an optional error slot (a SelvoranLibError*, may be null) as its last
// argument; on failure it puts one error object there. A null slot is always
// allowed: the operation behaves the same and reports nothing.
//
// Error codes and their failure reasons:
//   1 "Picture Wrong"             2 "Parameter value"
//   3 "Printer is not connected"  4 "Printer communication error"
//   5 "PrinterFont Wrong"         6 "Device Not Supported"
//   7 "Device Not Recognized"     8 "Init Communication Error"
//   9 "Another operation is in progress"
//   161 "This printer do not support this API function"
// Any other code (10 from the barcode encoders, for instance) has the
// failure reason "".
#include <optional>
#include <string>

// One error object: domain "SelvoranError", the code, the description given
// where the failure was reported ("" when none) and the code's failure reason.
struct SelvoranLibError {
    int code = 0;
    std::string domain;
    std::string description;
    std::optional<std::string> failureReason;

    // True once an error has been put into this slot.
    bool isSet() const { return !domain.empty(); }
};

class SelvoranError {
public:
    static constexpr const char* kDomain = "SelvoranError";

    // Empties the slot.
    static void Init(SelvoranLibError* slot);
    // Replaces whatever the slot holds with a new error of `code`; the
    // description is the printf-formatted text.
    static void Create(SelvoranLibError* slot, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The same with an empty description.
    static void Create(SelvoranLibError* slot, int code);
    // The failure reason of a code ("" outside the table).
    static std::string GetErrorDescriptionString(int code);
};
