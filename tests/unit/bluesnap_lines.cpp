// The adapter's line framing, reading extraction, payloads and the baud-rate
// commands, without a link.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Sources/Adapter/BlueSnapSmartConfiguration.h"
#include "Sources/Adapter/BlueSnapSmartLines.h"

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// Feeds the chunks one notification each; answers every line, in order.
std::vector<std::string> framed(BlueSnapSmartLineBuffer& buffer, const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        auto b = bytes(chunk);
        for (auto& line : buffer.append(b).lines) lines.push_back(line);
    }
    return lines;
}

struct FramingCase {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

TEST(BlueSnapLines, FramingTable) {
    const std::vector<FramingCase> cases = {
        {"line split over two notifications", {"12.5", " kg\r\n"}, {"12.5 kg"}},
        {"two lines in one notification", {"A\r\nB\r\n"}, {"A", "B"}},
        {"one notification ends a line and begins the next", {"A\r\nB", "\r\n"}, {"A", "B"}},
        {"CR at the end, LF at the start of the next", {"A\r", "\nB\r\n"}, {"A", "B"}},
        {"only CR LF", {"\r\n"}, {""}},
        {"lone CR and LF stay in the line", {"1\r2\n3\r\n"}, {"1\r2\n3"}},
        {"CR-only and LF-only endings end nothing", {"1\r", "2\r", "3\n"}, {}},
        {"CR LF in three notifications", {"7", "\r", "\n"}, {"7"}},
        {"two-byte character split", {"\xC3", "\xA9 5 g\r\n"}, {"\xC3\xA9 5 g"}},
        {"three-byte character split twice", {"\xE2", "\x82", "\xAC\r\n"}, {"\xE2\x82\xAC"}},
        {"not UTF-8: that notification is dropped", {"ok\r\n", "9\xFF\r\n", "x\r\n"}, {"ok", "x"}},
        {"dropped notification leaves the line so far", {"12", "\xC0\xAF", ".5\r\n"}, {"12.5"}},
        {"held start not continued is dropped", {"\xC3", "A\r\n"}, {"A"}},
    };
    for (const FramingCase& c : cases) {
        BlueSnapSmartLineBuffer buffer;
        EXPECT_EQ(framed(buffer, c.chunks), c.lines) << c.what;
    }
}

TEST(BlueSnapLines, FirstHalfOfASplitLineGivesNothingAndDropsAreReported) {
    BlueSnapSmartLineBuffer buffer;
    auto first = bytes("12.5");
    EXPECT_TRUE(buffer.append(first).lines.empty());
    EXPECT_EQ(buffer.pendingText(), "12.5");

    auto invalid = bytes("\xFF\xFE");
    const auto outcome = buffer.append(invalid);
    EXPECT_TRUE(outcome.dropped);
    EXPECT_EQ(buffer.pendingText(), "12.5");

    auto half = bytes("\xC3");
    EXPECT_FALSE(buffer.append(half).dropped);
    EXPECT_EQ(buffer.heldBytes(), 1u);
    EXPECT_EQ(buffer.pendingText(), "12.5");
}

TEST(BlueSnapLines, LineBufferIsBounded) {
    BlueSnapSmartLineBuffer buffer;
    const std::string hundred(100, 'x');
    bool overflowed = false;
    for (int i = 0; i < 200; ++i) {  // 20000 bytes without CR LF
        auto b = bytes(hundred);
        const auto outcome = buffer.append(b);
        overflowed = overflowed || outcome.overflowed;
        EXPECT_TRUE(outcome.lines.empty());
        ASSERT_LE(buffer.pendingText().size(), BlueSnapSmartLineBuffer::kMaxLineBytes);
    }
    EXPECT_TRUE(overflowed);
    // The overlong line ends at its CR LF without a reading (also when the
    // CR and the LF come apart); the next line is whole.
    EXPECT_EQ(framed(buffer, {"tail\r", "\n12 kg\r\n"}), std::vector<std::string>{"12 kg"});

    // A line of exactly the bound is still a line; one byte more is not,
    // even when it arrives whole in one notification.
    const std::string longest(BlueSnapSmartLineBuffer::kMaxLineBytes, '7');
    EXPECT_EQ(framed(buffer, {longest.substr(0, 1000), longest.substr(1000) + "\r\n"}),
              std::vector<std::string>{longest});
    EXPECT_EQ(framed(buffer, {longest + "\r", "\n"}), std::vector<std::string>{longest});
    EXPECT_EQ(framed(buffer, {longest + "8\r\nnext\r\n"}), std::vector<std::string>{"next"});
}

struct ReadingCase {
    const char* line;
    std::optional<std::string> pattern;
    const char* kind;
    const char* data;
};

TEST(BlueSnapLines, ReadingTable) {
    const std::vector<ReadingCase> cases = {
        {"12.5 kg", std::nullopt, "rawData", "12.5 kg"},
        {"12.5 kg", std::string(""), "rawData", "12.5 kg"},
        {"12.5 kg", std::string("([0-9.]+)"), "weight", "12.5"},
        {"ST,GS,  12.5 kg", std::string("([0-9.]+)\\s*(kg|g)"), "weight", "12.5\rkg"},
        {"12.5 kg", std::string("[0-9.]+"), "rawData", "12.5 kg"},           // no groups
        {"OVER", std::string("([0-9]+)"), "rawData", "OVER"},                // no match
        {"abc", std::string("(x*)(y?)"), "rawData", "abc"},                  // only empty groups
        {"", std::string("(\\d*)"), "rawData", ""},                          // empty line
        {"12 kg", std::string("(\\d+)( lb)?\\s*(kg)"), "weight", "12\rkg"},  // group not taking part
        {"-0,75 lb", std::string("(-?\\d+,\\d+) (\\w+)"), "weight", "-0,75\rlb"},
    };
    for (const ReadingCase& c : cases) {
        const BlueSnapSmartReading r = readingFromLine(c.line, c.pattern);
        EXPECT_EQ(r.kind, c.kind) << c.line << " / " << c.pattern.value_or("(none)");
        EXPECT_EQ(r.data, c.data) << c.line << " / " << c.pattern.value_or("(none)");
    }
}

TEST(BlueSnapLines, RunawayPatternEndsAsRawDataWithinItsBudget) {
    struct Case {
        const char* what;
        std::string line;
        std::string pattern;
    };
    const std::vector<Case> cases = {
        {"nested plus", std::string(40, 'a') + "!", "((a+)+)$"},
        {"digits and an optional dot repeated", "ST,GS,+0000000000000000000012.50 lb", "([0-9]+\\.?[0-9]*)+ kg"},
        {"ten nested stars", std::string(30, 'a'), "((((((((((a*)*)*)*)*)*)*)*)*)*)*c"},
        {"ten nested stars on a long line", std::string(4000, 'a'), "((((((((((a*)*)*)*)*)*)*)*)*)*)*c"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const BlueSnapSmartReading r = readingFromLine(c.line, c.pattern);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.kind, "rawData") << c.what;
        EXPECT_EQ(r.data, c.line) << c.what;
        // The budget and one step of the engine; far below the 0.1 s to
        // seconds these take unbounded.
        EXPECT_LT(took, kWeightMatchBudget + std::chrono::milliseconds(20)) << c.what;
    }
    // An ordinary pattern finds its weight at the end of the longest line.
    const std::string longLine = std::string(4000, ' ') + "12.5 kg";
    EXPECT_EQ(readingFromLine(longLine, std::string("([0-9.]+) *(kg)")).data, "12.5\rkg");
}

TEST(BlueSnapLines, Payloads) {
    const BlueSnapSmartReading reading{"weight", "12.5\rkg"};
    const auto response = nlohmann::json::parse(lineResponsePayload(reading));
    EXPECT_EQ(response, nlohmann::json::parse(R"([[{"type": "weight", "data": "12.5\rkg"}]])"));
    const auto param = nlohmann::json::parse(scriptParameterPayload("BlueSnap-0001", reading));
    EXPECT_EQ(param,
              nlohmann::json::parse(R"([[{"deviceName": "BlueSnap-0001", "type": "weight", "data": "12.5\rkg"}]])"));
}

TEST(BlueSnapLines, BaudRates) {
    namespace C = BlueSnapSmartConfiguration;
    // The adapter's rates, in its order.
    const std::vector<std::string> table = {"9600",   "19200",  "28800",  "38400",   "56000",
                                            "57600",  "115200", "128000", "153600",  "230400",
                                            "256000", "460800", "921600", "1000000", "1500000"};
    EXPECT_EQ(C::supportedBaudRates(), table);
    for (const std::string& rate : table) {
        EXPECT_TRUE(C::isSupportedBaudRate(rate)) << rate;
        const auto commands = C::baudRateCommands(rate);
        ASSERT_EQ(commands.size(), 3u) << rate;
        EXPECT_EQ(commands[0], bytes("set ua b " + rate + "\r\n")) << rate;
        EXPECT_EQ(commands[1], bytes("save\r\n"));
        EXPECT_EQ(commands[2], bytes("reboot\r\n"));
    }
    for (const char* bad : {"4800", "", " 9600", "9600 ", "09600", "9600.0", "2000000", "56600", "1500"})
        EXPECT_FALSE(C::isSupportedBaudRate(bad)) << bad;
}

}  // namespace
