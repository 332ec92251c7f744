#pragma once
// Conversion of the host's parameters into the command dictionary, and the
// text and container helpers on the host boundary.
#include <optional>
#include <string>

#include "Platform/FMX/FMX.h"
#include "Sources/Common/Value.h"

class ParametersUtilities {
public:
    // The command dictionary of a call, or none when a parameter has a type
    // the system does not take.
    static std::optional<CommandDict> convertFMParametersToObjC(const fmx::DataVect& parameters);
    static std::optional<std::string> getNSStringFromFMText(const fmx::DataVect& parameters, uint32_t index);
    static Number getNSNumberFromFMNumber(const fmx::DataVect& parameters, uint32_t index);
    static Number getNSBooleanFromFMBoolean(const fmx::DataVect& parameters, uint32_t index);
    static std::optional<ContainerDict> getNSDataFromFMBinaryData(const fmx::DataVect& parameters, uint32_t index);

    // UTF-8 (up to its first zero byte) to a new host text; malformed
    // sequences become U+FFFD.
    static fmx::TextUniquePtr getUTF16data(const std::string& utf8);
    // The same conversion into an existing text, replacing its content.
    static void assignUTF8(fmx::Text& text, const std::string& utf8);
    static std::string getFileExtensionFromString(const std::string& fileName);
    static std::string getMIMETypeFromBinaryData(const fmx::BinaryData& data);
};
