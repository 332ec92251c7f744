#pragma once
// What a sled of a given model string and firmware is, seen from the sled:
// its feature codes, its firmware number, and the commands a host sends it
// each time it connects.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ExternalAccessory/EAAccessory.h"

namespace sim {

// The accessory the sled appears as (its model number is the sled's model
// string), and how it behaves.
struct SledConfig : EA::AccessoryInfo {
    SledConfig()
        : EA::AccessoryInfo{.name = "VardaPro7",
                            .manufacturer = "Tavrix",
                            .modelNumber = "OBCMR6",
                            .serialNumber = "SLD-0001",
                            .firmwareRevision = "5.60",
                            .hardwareRevision = "1.0",
                            .protocolStrings = {"com.tavrix.varda.pro.bar", "com.tavrix.varda.pro.msr"}} {}
    // When false the accessory reports an empty firmware revision, so the
    // host has to ask the sled for its identity.
    bool firmwareOnAccessory = true;
    // Encrypted head firmware, answered as two bytes (version / 100, % 100).
    int headFirmware = 2015;
    // The AES-256 key the encrypted head encrypts swipes with while no key of
    // the host is loaded (the head's built-in default key).
    std::vector<std::uint8_t> headDefaultKey = defaultHeadKey();
    static std::vector<std::uint8_t> defaultHeadKey() {
        const std::string text = "SIMULATED-HEAD-DEFAULT-AES-KEY-1";
        return {text.begin(), text.end()};
    }
    std::uint32_t autoOffSeconds = 7200;
    // The firmware version the RC663 reader chip reports (older than 257
    // runs the older removal test).
    int rc663Version = 259;
    // When set, the chip's answers to a chip frame come in the reply to the
    // sled command that carried it, not as event 0x1F.
    bool rfAnswersInReply = false;
};

// True when a two-letter code is one of the first ten pairs of the model.
bool modelHasCode(const std::string& model, const char* code);

// Feature values the host derives from the model string: 0 stripe reader
// bits, 1 barcode engine kind, 9 clock kind.
int stripeFeature(const std::string& model);
int engineFeature(const std::string& model);
int clockFeature(const std::string& model);

// The firmware number of a revision text ("5.60" gives 5060; with more than
// three parts the first is skipped).
int firmwareNumber(const std::string& revision);

// One channel when the sled offers a single protocol or the firmware updater.
bool singleChannel(const SledConfig& config);

struct ExpectedCommand {
    int channel = 0;
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
    // Only the first data bytes are fixed (the clock set carries the time).
    bool dataIsPrefix = false;
};

// The commands a connect sends, in order, channels as the host means them
// (before the one-channel code offset).
std::vector<ExpectedCommand> expectedConnectCommands(const SledConfig& config);

}  // namespace sim
