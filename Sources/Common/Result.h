#pragma once
// The result pair every device-manager and device operation answers:
// code 0 is success and text the result; otherwise text is the message.
#include <string>

struct Result {
    int code = 0;
    std::string text;
    bool ok() const { return code == 0; }
    bool operator==(const Result&) const = default;
};
