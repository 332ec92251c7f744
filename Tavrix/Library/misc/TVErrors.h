#pragma once
// The sled library's table of error texts.
#include <string>

class TVErrors {
public:
    // The table text of `code`; "Unknown error" for any code without a row.
    static std::string getErrorDescription(int code);
};
