// NDEF messages made by an encoder this project did not write (Qt's NDEF
// classes, tests/fixtures/ndef/qt_ndef_fixtures.cpp), read the way the
// phone's reader reads a tag and the way the sled reads card memory.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Sources/Nfc/CustomNdef.h"
#include "Sources/Nfc/VardaNdef.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Dictionaries = std::vector<PayloadDictionary>;

struct Fixture {
    std::string name;
    Bytes message;
    std::optional<Dictionaries> expected;
};

std::vector<Fixture> fixtures() {
    std::ifstream in(std::string(ORVITANE_SOURCE_DIR) + "/tests/fixtures/ndef/qt_messages.tsv");
    std::vector<Fixture> all;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, hex, json;
        std::getline(fields, name, '\t');
        std::getline(fields, hex, '\t');
        std::getline(fields, json);
        Fixture f{name, {}, std::nullopt};
        f.message = hexBytes(hex);
        const nlohmann::json expected = nlohmann::json::parse(json);
        if (!expected.is_null()) f.expected = expected.get<Dictionaries>();
        all.push_back(std::move(f));
    }
    return all;
}

std::optional<Dictionaries> readAsTag(const Bytes& message) {
    auto parsed = CustomNdef::getMessage(message);
    if (!parsed) return std::nullopt;
    auto records = CustomNdef::getReturnPayloads({*parsed});
    if (!records) return std::nullopt;
    return CustomNdef::getReturnStrings(*records);
}

// The message as card memory: an NDEF Message TLV (its length in the one- or
// three-byte form), then the terminator and the rest of a block.
Bytes asCardMemory(const Bytes& message) {
    Bytes memory{0x03};
    if (message.size() < 0xFF) {
        memory.push_back(static_cast<std::uint8_t>(message.size()));
    } else {
        memory.push_back(0xFF);
        memory.push_back(static_cast<std::uint8_t>(message.size() >> 8));
        memory.push_back(static_cast<std::uint8_t>(message.size()));
    }
    memory.insert(memory.end(), message.begin(), message.end());
    memory.push_back(0xFE);
    memory.resize(memory.size() + 5, 0x00);
    return memory;
}

}  // namespace

TEST(NdefFixtures, MessagesOfAnIndependentEncoder) {
    const std::vector<Fixture> all = fixtures();
    ASSERT_FALSE(all.empty()) << "tests/fixtures/ndef/qt_messages.tsv is missing";
    for (const Fixture& f : all) {
        EXPECT_EQ(readAsTag(f.message), f.expected) << f.name;
        EXPECT_EQ(VardaNdef::getReturnNfcCardValuesFromRawData(asCardMemory(f.message)), f.expected) << f.name;
    }
}
