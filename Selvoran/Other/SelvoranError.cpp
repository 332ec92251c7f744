#include "Selvoran/Other/SelvoranError.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct ReasonRow {
    int code;
    const char* reason;
};

constexpr ReasonRow kReasons[] = {
    {1, "Picture Wrong"},
    {2, "Parameter value"},
    {3, "Printer is not connected"},
    {4, "Printer communication error"},
    {5, "PrinterFont Wrong"},
    {6, "Device Not Supported"},
    {7, "Device Not Recognized"},
    {8, "Init Communication Error"},
    {9, "Another operation is in progress"},
    {161, "This printer do not support this API function"},
};

void put(SelvoranLibError* slot, int code, std::string description) {
    if (!slot) return;
    SelvoranLibError e;
    e.code = code;
    e.domain = SelvoranError::kDomain;
    e.description = std::move(description);
    e.failureReason = SelvoranError::GetErrorDescriptionString(code);
    *slot = std::move(e);
}

}  // namespace

void SelvoranError::Init(SelvoranLibError* slot) {
    if (slot) *slot = SelvoranLibError{};
}

void SelvoranError::Create(SelvoranLibError* slot, int code, const char* format, ...) {
    if (!slot) return;
    std::string text;
    if (format && *format) {
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n > 0) {
            text.resize(static_cast<std::size_t>(n) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<std::size_t>(n));
        }
        va_end(args);
    }
    put(slot, code, std::move(text));
}

void SelvoranError::Create(SelvoranLibError* slot, int code) { put(slot, code, std::string()); }

std::string SelvoranError::GetErrorDescriptionString(int code) {
    for (const auto& row : kReasons)
        if (row.code == code) return row.reason;
    return std::string();
}
