#pragma once
// Reading back the FileMaker URLs the script scheduler opens:
// scheme://~/FILE.fmp12?script=S&param=P, each field percent-encoded.
#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

std::string percentDecoded(const std::string& text);

struct ScriptStart {
    std::string script;
    nlohmann::json param;
};

// The script name and the JSON parameter of a script URL.
ScriptStart parseScriptURL(const std::string& url);

}  // namespace testsupport
