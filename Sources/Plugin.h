#pragma once
// The command layer's one object: one entry point per external function,
// each checking its parameters and handing the call to the device manager,
// and the last error.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Value.h"

class Plugin {
public:
    static Plugin& shared();

    Reply getWithParameters(const CommandDict& parameters);
    Reply setWithParameters(const CommandDict& parameters);
    Reply connectWithParameters(const CommandDict& parameters);
    Reply disconnectWithParameters(const CommandDict& parameters);
    Reply readWithParameters(const CommandDict& parameters);
    Reply writeWithParameters(const CommandDict& parameters);
    Reply printTextWithParameters(const CommandDict& parameters);
    Reply printCodeWithParameters(const CommandDict& parameters);
    Reply printImageWithParameters(const CommandDict& parameters);
    Reply sendRawCommandWithParameters(const CommandDict& parameters);
    Reply setScriptEventWithParameters(const CommandDict& parameters);

    CommandDict removeEmptyStringsFromDict(const CommandDict& dict, long required_count) const;
    // An absent message is stored as the empty text.
    void setLastError(long code, const std::optional<std::string>& message);

    long last_error() const;
    std::string last_error_message() const;
    bool inline_documentation() const { return inline_documentation_; }

    // The parameter check: the pass flag and the converted values.
    std::pair<bool, std::vector<ConvertedValue>> checkParameters(
        const CommandDict& parameters, long expected_count,
        const std::vector<std::string>& expected_types) const;

private:
    Plugin() = default;
    long last_error_ = 0;
    std::string last_error_message_ = "No error";
    bool inline_documentation_ = false;
};
