#pragma once
// An error object of a device library: a negative code, the library's error
// domain and a human-readable message. Library operations answer a success
// value and fill an optional LibError slot on failure.
#include <optional>
#include <string>

#include "Tavrix/Library/misc/TVErrors.h"

struct LibError {
    int code = 0;
    std::string domain;
    std::string message;
    std::optional<std::string> failureReason;
};

// Stores `error` in `slot` when the caller passed one.
inline void setLibError(LibError* slot, LibError error) {
    if (slot) *slot = std::move(error);
}
