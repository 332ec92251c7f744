#include "tests/support/ScriptURL.h"

namespace testsupport {

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {  // two hex digits follow
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

ScriptStart parseScriptURL(const std::string& url) {
    const auto s = url.find("?script=");
    const auto p = url.find("&param=");
    ScriptStart start;
    start.script = percentDecoded(url.substr(s + 8, p - s - 8));
    start.param = nlohmann::json::parse(percentDecoded(url.substr(p + 7)));
    return start;
}

}  // namespace testsupport
