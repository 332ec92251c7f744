#pragma once
// Values of the command dictionary, the parameters of one external function
// call under "param_0", "param_1", ...
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Sources/Common/SmallFlatMap.h"

namespace UIKit {
class UIImage;
}

// A number object. A host boolean arrives as a number object that records
// that it is a boolean (so it is distinct from the number 1 or 0).
struct Number {
    double value = 0;
    bool is_boolean = false;
    static Number fromBool(bool b) { return Number{b ? 1.0 : 0.0, true}; }
    bool operator==(const Number&) const = default;
};

// A container parameter: the chosen stream's bytes and the MIME type found
// from its file name. Both entries are optional so that malformed
// dictionaries can be represented (the parameter check refuses them).
struct ContainerDict {
    std::optional<std::vector<uint8_t>> data;
    std::optional<std::string> mime_type;
    bool operator==(const ContainerDict&) const = default;
};

using Value = std::variant<std::string, Number, ContainerDict>;
// A call has at most four parameters (a script event's file name included),
// so its dictionary is built and dropped without an allocation.
using CommandDict = SmallFlatMap<std::string, Value, 4>;

// The key of the parameter at a 0-based position: "param_%i".
inline std::string paramKey(long index) {
    // The keys of a host call have one digit: made without a library call.
    if (index >= 0 && index <= 9) {
        std::string key("param_0");
        key[6] = static_cast<char>('0' + index);
        return key;
    }
    char key[32] = "param_";
    char* const end = std::to_chars(key + 6, key + sizeof key, index).ptr;
    return std::string(key, end);
}

using ImagePtr = std::shared_ptr<const UIKit::UIImage>;

// A parameter after the parameter check: a text, a number object, a boolean,
// a container dictionary or a decoded image.
using ConvertedValue = std::variant<std::string, Number, bool, ContainerDict, ImagePtr>;

// The reply dictionary of every command-layer entry point.
struct Reply {
    long error_code = 0;
    std::string return_message;
    bool operator==(const Reply&) const = default;
};
