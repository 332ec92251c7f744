/*
 * Derives from a sled's model number, firmware revision and protocol strings which commands a host
 * should send on connecting. The feature functions look for two-letter codes in the model number,
 * and expectedConnectCommands() combines their results with the firmware number into an ordered
 * list.
 */
#include "Simulator/Sled/SledModel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Simulator/Sled/SledWire.h"

namespace sim {

bool modelHasCode(const std::string& model, const char* code) {
    // Codes sit at even positions within the first 20 characters, so "XCMB" holds XC and MB but
    // not CM.
    for (std::size_t i = 0; i + 1 < model.size() && i < 20; i += 2)
        if (model[i] == code[0] && model[i + 1] == code[1]) return true;
    return false;
}

int stripeFeature(const std::string& model) {
    if (model == "BM") return 1;
    // Codes add up: AM with EV gives 2 | 16 = 18. The connect list tests bits 4 and 8 separately.
    int f = 0;
    if (modelHasCode(model, "CM")) f |= 6;
    if (modelHasCode(model, "AM")) f |= 2;
    if (modelHasCode(model, "PM")) f |= 1;
    if (modelHasCode(model, "VM")) f |= 10;
    if (modelHasCode(model, "EV")) f |= 16;
    if (modelHasCode(model, "tM") || modelHasCode(model, "TM")) f |= 36;
    return f;
}

int engineFeature(const std::string& model) {
    // The first match decides, so a model with both CB and IB yields 2.
    for (const char* c : {"OB", "XB", "1B", "2B", "BM"})
        if (modelHasCode(model, c)) return 1;
    if (modelHasCode(model, "CB")) return 2;
    if (modelHasCode(model, "IB")) return 4;
    if (modelHasCode(model, "NB")) return 3;
    if (modelHasCode(model, "MB")) return 5;
    return 0;
}

int clockFeature(const std::string& model) {
    // EV wins over PE when both are present.
    if (modelHasCode(model, "EV")) return 2;
    if (modelHasCode(model, "PE")) return 4;
    return 0;
}

int firmwareNumber(const std::string& revision) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = revision.find('.', start);
        parts.push_back(revision.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::size_t i = parts.size() > 3 ? 1 : 0;
    auto part = [&](std::size_t k) { return k < parts.size() ? std::atoi(parts[k].c_str()) : 0; };
    return part(i) * 1000 + part(i + 1) % 1000;
}

bool singleChannel(const SledConfig& config) {
    // The protocol only has to start with the updater's name, so a suffix does not matter.
    bool updater = std::any_of(config.protocolStrings.begin(), config.protocolStrings.end(),
                               [](const std::string& p) { return p.rfind(kSledUpdaterProtocol, 0) == 0; });
    return updater || config.protocolStrings.size() == 1;
}

std::vector<ExpectedCommand> expectedConnectCommands(const SledConfig& config) {
    std::vector<ExpectedCommand> out;
    bool updater = std::any_of(config.protocolStrings.begin(), config.protocolStrings.end(),
                               [](const std::string& p) { return p.rfind(kSledUpdaterProtocol, 0) == 0; });
    if (config.name.empty() || updater || !config.firmwareOnAccessory || config.firmwareRevision.empty())
        out.push_back({0, 0x01, {0x05}, false});
    // An empty revision gives 0 and so selects the forms for old firmware below.
    const int fw = firmwareNumber(config.firmwareRevision);
    const int stripe = stripeFeature(config.modelNumber);
    const int engine = engineFeature(config.modelNumber);
    if (stripe != 0) {
        // Revision 2.43 is the first to get mode 2.
        std::uint8_t mode = fw >= 2043 ? 2 : 0;
        out.push_back({1, 0x04, {0x00, mode}, false});
        out.push_back({1, 0x00, {}, false});
    }
    if (stripe & 4) out.push_back({0, 0x21, {0x01, 0x00, 0x00, 0x00}, false});
    if (engine != 0) out.push_back({0, 0x15, {0x00, std::uint8_t(engine == 1 ? 1 : 2)}, false});
    if ((stripe & 8) || clockFeature(config.modelNumber) == 2) out.push_back({0, 0x01, {0x03}, true});
    if (singleChannel(config)) out.push_back({0, 0x3A, {0x01, 0x04}, false});
    // Once connected: engine power for 30 minutes, then the engine init string.
    if (fw > 2063) {
        out.push_back({0, 0x18, {0x01, 0x00, 0x1E}, false});
    } else {
        out.push_back({0, 0x18, {0x01}, false});
    }
    if (engine == 1) out.push_back({0, 0x23, {}, false});
    return out;
}

}  // namespace sim
