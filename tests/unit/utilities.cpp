// JSON payloads, text to boolean, captured groups and the list helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/UIKit/UIImage.h"
#include "Sources/Common/Utilities.h"

using nlohmann::json;

namespace {

const PayloadDictionary kA = {{"type", "Barcode"}, {"data", "4006381333931"}, {"barcodeType", "EAN13"}};
const PayloadDictionary kB = {{"type", "RfidCard"}, {"data", "04A2B3C4"}};

// Looks only at the blanks that open each line, so a tab later in a line does not count. Empty
// text gives true, which is why the caller checks for emptiness separately.
bool indentedWithBlanksOnly(const std::string& text) {
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t end = text.find('\n', lineStart);
        // The last line may have no newline. For "[\n  1", five characters long, the second search
        // finds nothing, end becomes 5 and lineStart 6, which ends the loop.
        if (end == std::string::npos) end = text.size();
        // The scan has to step over tabs as well as spaces. If it stopped at the first non-space,
        // a tab would end it unseen and the check inside could never fail.
        for (size_t i = lineStart; i < end && (text[i] == ' ' || text[i] == '\t'); ++i)
            if (text[i] != ' ') return false;
        lineStart = end + 1;
    }
    return true;
}

}  // namespace

// ---- JSON payloads ----

TEST(PayloadJSON, WritesArraysOfArraysOfStringObjects) {
    const std::string text = createJSONFromPayload({{kA}, {kB, kA}});
    // An ASSERT and not an EXPECT, because json::parse throws on empty text and would hide the
    // real failure.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";
    EXPECT_TRUE(indentedWithBlanksOnly(text));

    // Comparing parsed values leaves the layout and the order of keys open. Only the two checks
    // above look at the text itself.
    const json parsed = json::parse(text);
    // json::array is spelled out because nlohmann reads a brace list of pairs that start with a
    // string as an object. The innermost lists rely on that rule to become dictionaries.
    const json expected = json::array({
        json::array({{{"type", "Barcode"}, {"data", "4006381333931"}, {"barcodeType", "EAN13"}}}),
        json::array({{{"type", "RfidCard"}, {"data", "04A2B3C4"}},
                     {{"type", "Barcode"}, {"data", "4006381333931"}, {"barcodeType", "EAN13"}}}),
    });
    EXPECT_EQ(parsed, expected);
    // The barcode is all digits and must still come out quoted, not as a JSON number.
    for (const auto& item : parsed)
        for (const auto& dictionary : item)
            for (const auto& value : dictionary) EXPECT_TRUE(value.is_string());

    // A single item is written as a bare inner array, the same shape it has inside a payload, with
    // no outer array around it.
    EXPECT_EQ(json::parse(createJSONFromItem({kB, kA})), expected[1]);
}

TEST(PayloadJSON, EmptyShapesAreWrittenNotDropped) {
    EXPECT_EQ(json::parse(createJSONFromPayload({})), json::array());
    EXPECT_EQ(json::parse(createJSONFromItem({})), json::array());
    // Each extra pair of braces adds a level: here one item without dictionaries, [[]], and on the
    // next line one dictionary without keys, [{}].
    EXPECT_EQ(json::parse(createJSONFromPayload({{}})), json::array({json::array()}));
    EXPECT_EQ(json::parse(createJSONFromItem({{}})), json::array({json::object()}));
}

TEST(PayloadJSON, OddTextStaysValidJson) {
    // Quotes, control characters, NUL, non-ASCII and bytes that are not UTF-8
    // (a device can send anything) all give parseable JSON.
    const std::string nasty = std::string("q\"b\\s\n\t\x01", 8) + std::string(1, '\0') + "\xC3\xA9\xF0\x9F\x98\x80";
    const json parsed = json::parse(createJSONFromItem({{{"data", nasty}, {"k\"ey", "v"}}}));
    // Compares all 15 bytes, those after the NUL included. A writer that stopped at the NUL would
    // give back only the first 8.
    EXPECT_EQ(parsed[0]["data"], nasty);
    EXPECT_EQ(parsed[0]["k\"ey"], "v");

    // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that "(" cannot finish. Each
    // of the two becomes one U+FFFD (EF BF BD), and the "(" must survive.
    const std::string text = createJSONFromPayload({{{{"data", "ok\xFF\xC3(end"}}}});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(json::parse(text)[0][0]["data"], "ok\xEF\xBF\xBD\xEF\xBF\xBD(end");
}

TEST(PayloadJSON, RemoveZeroBytesCutsDataAtFirstNul) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of each literal. Without it the strings would already end
    // at the first NUL and the test would prove nothing.
    const PayloadItem item = {
        {{"data", "\0abc"s}, {"type", "Text"}}, {{"data", "ab\0c\0d"s}}, {{"data", "plain"}}, {{"type", "Uri"}}, {},
    };
    const PayloadItem original = item;
    const PayloadItem cleaned = removeZeroBytes(item);
    EXPECT_EQ(item, original) << "the argument is not changed";
    // Five dictionaries go in and five come out. One without "data" gains an empty "data", even
    // the dictionary that had no keys at all, so callers find the key in each result here.
    const PayloadItem expected = {
        {{"data", ""}, {"type", "Text"}}, {{"data", "ab"}}, {{"data", "plain"}},
        {{"data", ""}, {"type", "Uri"}},  {{"data", ""}},
    };
    EXPECT_EQ(cleaned, expected);
}

TEST(PayloadJSON, ContainmentMatchesWholeItemsInOrder) {
    const Payload payload = {{kB}, {kA, kB}};
    struct Case {
        const char* name;
        PayloadItem item;
        bool held;
    };
    // A match needs the complete list of dictionaries: A opens the second stored item but is
    // followed there by B, so A alone is not held. Letter case counts, blanks inside values do
    // not.
    const Case cases[] = {
        {"A B", {kA, kB}, true},
        {"B alone, a stored item", {kB}, true},
        {"A alone, first of a stored item", {kA}, false},
        {"B A, wrong order", {kB, kA}, false},
        {"A B B, longer", {kA, kB, kB}, false},
        {"different value", {{{"type", "RfidCard"}, {"data", "04A2B3C5"}}}, false},
        {"different letter case", {{{"type", "rfidcard"}, {"data", "04A2B3C4"}}}, false},
        {"only blanks differ", {{{"type", "Rfid Card"}, {"data", "04A2 B3C4"}}}, true},
        {"missing key", {{{"data", "04A2B3C4"}}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(dictionaryArrayContainsDictionary(payload, c.item), c.held) << c.name;

    EXPECT_FALSE(dictionaryArrayContainsDictionary({}, {kA}));
    // One dictionary without keys, [{}], differs from an item without dictionaries, [], which an
    // empty payload does hold, as the last check on CollectedItems shows.
    EXPECT_FALSE(dictionaryArrayContainsDictionary({}, {{}}));
    EXPECT_TRUE(dictionaryArrayContainsDictionary({{kA}}, {kA}));
}

// The collection answers as the containment test over the whole payload,
// which serves as the oracle: fixed cases where the text comparison has
// corners (blanks, an empty item, brackets in values, empty dictionaries),
// then random payloads over an alphabet of the JSON's own punctuation.
TEST(PayloadJSON, CollectedItemsAnswerAsTheWholePayloadTest) {
    const PayloadItem empty;
    const PayloadItem emptyDictionary = {{}};
    const PayloadItem brackets = {{{"data", "x[ ]y"}}};
    const PayloadItem spaced = {{{"type", "Rfid Card"}, {"data", "04A2 B3C4"}}};
    // "x[ ]y" and "x[]y" differ by a blank only, and {kB, {}} ends in an empty dictionary. Each
    // candidate is put to each payload below, whether it was stored or not.
    const PayloadItem candidates[] = {
        empty,    emptyDictionary,     brackets, spaced, {kA}, {kB}, {kA, kB}, {kB, kA}, {kA, kB, kB},
        {kB, {}}, {{{"data", "x[]y"}}}};
    const Payload payloads[] = {{},         {{kB}, {kA, kB}}, {empty},   {emptyDictionary},
                                {brackets}, {{kA}, spaced},   {{kB, {}}}};
    for (const Payload& payload : payloads) {
        CollectedItems collected;
        for (const PayloadItem& item : payload) collected.append(item);
        // Blanks are ignored when comparing but must be kept when storing: the spaced item has to
        // come back with its blanks.
        EXPECT_EQ(collected.payload(), payload);
        for (const PayloadItem& item : candidates)
            EXPECT_EQ(collected.contains(item), dictionaryArrayContainsDictionary(payload, item))
                << createJSONFromPayload(payload) << " holds? " << createJSONFromItem(item);
    }

    // The seed is fixed and the standard defines the output of mt19937, so a failing round can be
    // repeated. Plain remainders are used since the results of the standard distributions vary
    // between libraries.
    std::mt19937 random(20240611);
    // Quote, newline and backslash are written as escapes in JSON, while brackets, commas and
    // colons inside a value look just like structure.
    const std::string alphabet = "ab []{},:\"\n\\";
    auto text = [&] {
        std::string t;
        for (int n = static_cast<int>(random() % 4); n > 0; --n) t += alphabet[random() % alphabet.size()];
        return t;
    };
    auto item = [&] {
        PayloadItem i;
        for (int d = static_cast<int>(random() % 3); d > 0; --d) {
            PayloadDictionary dictionary;
            // Texts have 0 to 3 characters, so keys can be empty or repeat. A repeated key
            // overwrites, leaving fewer entries than k counted.
            for (int k = static_cast<int>(random() % 3); k > 0; --k) dictionary[text()] = text();
            i.push_back(dictionary);
        }
        return i;
    };
    for (int round = 0; round < 300; ++round) {
        CollectedItems collected;
        Payload payload;
        for (int n = static_cast<int>(random() % 5); n > 0; --n) {
            payload.push_back(item());
            collected.append(payload.back());
        }
        for (int probe = 0; probe < 10; ++probe) {
            // Half of the probes are copies of held items with blanks moved.
            PayloadItem candidate = item();
            // Probes 0, 2, 4, 6 and 8 take a stored item, so held items are asked for as well as
            // random ones. The emptiness check also prevents a remainder by zero.
            if (!payload.empty() && probe % 2 == 0) candidate = payload[random() % payload.size()];
            // Stops at the first disagreement; otherwise one defect could print up to 3000
            // messages.
            ASSERT_EQ(collected.contains(candidate), dictionaryArrayContainsDictionary(payload, candidate))
                << createJSONFromPayload(payload) << " holds? " << createJSONFromItem(candidate);
        }
    }
}

TEST(PayloadJSON, CollectedItemsAppendUniqueAndStartAgain) {
    CollectedItems collected;
    EXPECT_TRUE(collected.appendUnique({kA}));
    EXPECT_FALSE(collected.appendUnique({kA}));
    // Starts with the stored kA but is a different item as a whole, so it is added.
    EXPECT_TRUE(collected.appendUnique({kA, kB}));
    // The parentheses around the expected value are needed: the preprocessor does not group by
    // braces and would split the macro's arguments at the comma.
    EXPECT_EQ(collected.payload(), (Payload{{kA}, {kA, kB}}));

    // Assigning a payload replaces the contents, and whatever contains() searches must be replaced
    // with them, or {kA} would still be found.
    collected = Payload{{kB}};
    EXPECT_FALSE(collected.contains({kA}));
    EXPECT_TRUE(collected.contains({kB}));
    collected.clear();
    EXPECT_TRUE(collected.empty());
    EXPECT_FALSE(collected.contains({kB}));
    EXPECT_TRUE(collected.contains({})) << "as the empty payload's text holds the empty item's";
}

// ---- Text to boolean ----

TEST(TextHelpers, ToBoolReadsEightWordsInAnyCase) {
    const std::pair<const char*, bool> words[] = {
        {"true", true},   {"TRUE", true},   {"True", true}, {"tRuE", true}, {"yes", true}, {"YES", true},
        {"Yes", true},    {"1", true},      {"on", true},   {"ON", true},   {"On", true},  {"false", false},
        {"FALSE", false}, {"False", false}, {"no", false},  {"NO", false},  {"No", false}, {"0", false},
        {"off", false},   {"OFF", false},   {"Off", false},
    };
    // The expected value is wrapped in an optional so that "false" must give a present false,
    // which is not the same as nullopt.
    for (const auto& [word, value] : words) EXPECT_EQ(toBool(word), std::optional<bool>(value)) << word;

    // Nothing is trimmed, shortened or read as a number: "01" is not "1". The last two hold bytes
    // above 127, which are negative where char is signed and must not go unconverted to functions
    // such as std::tolower.
    for (const char* other : {"", " yes", "yes ", "\tno", "no\n", "\r\n1", "2", "-1", "01", "maybe", "y", "t", "truee",
                              "o n", "\xC3\xBF", "\xFF"})
        EXPECT_EQ(toBool(other), std::nullopt) << '"' << other << '"';
}

// ---- Captured groups ----

TEST(TextHelpers, CapturedGroupsOfTheFirstMatch) {
    using Groups = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string subject, pattern;
        Groups groups;
    };
    // Groups that are empty or took no part are left out, so a position in the result is not the
    // group's number: "(lb)?kg([0-9]+)" on "kg42" gives "42" first. An empty result can mean no
    // match, no groups or a pattern that does not compile.
    const Case cases[] = {
        {"weight and unit", "ST,GS,+  12.345 kg\r\n", R"(([0-9.]+)\s*([a-z]+))", {"12.345", "kg"}},
        {"first match only", "1.5 kg then 2.5 lb", R"(([0-9.]+) ([a-z]+))", {"1.5", "kg"}},
        {"optional group left out", "kg42", "(lb)?kg([0-9]+)", {"42"}},
        {"empty group left out", "x=;y=5", "x=([0-9]*);y=([0-9]*)", {"5"}},
        {"no groups", "abc123", "[0-9]+", {}},
        {"no match", "abc", "([0-9]+)", {}},
        {"unbalanced parenthesis", "abc(1", "(abc", {}},
        {"invalid pattern", "abc", "[", {}},
        {"case-sensitive", "WEIGHT 5", "(weight) ([0-9])", {}},
        {"dot stops at line end", "a\nb", "(a.b)", {}},
        {"anchors span the subject", "x\n12", "^([0-9]+)$", {}},
        {"match at the very end after emoji", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 7g", "([0-9])(g)$", {"7", "g"}},
        {"combining marks and CR LF", "e\xCC\x81\r\n42\r\n9", "([0-9])$", {"9"}},
        {"non-ASCII group", "\xC3\xA9t\xC3\xA9", "(t\xC3\xA9)", {"t\xC3\xA9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(capturedGroups(c.subject, c.pattern), c.groups) << c.name;
}

TEST(TextHelpers, CapturedGroupsGiveUpOnRunawayPatterns) {
    // Nested quantifiers backtrack exponentially on a subject that almost
    // matches; without a limit this would run for years.
    const std::string subject = std::string(40, 'a') + "!";
    // Forty letters can be cut into runs in 2^39 ways, about 550 billion. None of the patterns can
    // match, so the empty result is right in any case and the time is the real check.
    for (const char* pattern : {"(a+)+$", "((a|aa)+)+b", "(a*)*(x)"}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(capturedGroups(subject, pattern).empty()) << pattern;
        // Measured only once the call has returned: a slow call fails here, but an endless one is
        // not interrupted.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << pattern;
    }
    // Deep backtracking state runs into the stack limit, not out of memory.
    const std::string longSubject(2'000'000, 'a');
    EXPECT_TRUE(capturedGroups(longSubject, "(a|b)*c").empty());
    // An ordinary pattern on the same long subject still works.
    EXPECT_EQ(capturedGroups(longSubject + "12kg", "([0-9]+)(kg)"), (std::vector<std::string>{"12", "kg"}));
}

// ---- List helpers ----

TEST(ListHelpers, FilterDuplicatesKeepsFirstOfEachInOrder) {
    int asked = 0;
    const std::function<bool(const int&, const int&)> equal = [&](const int& a, const int& b) {
        ++asked;
        return a == b;
    };
    // Second 1 is compared with 1 and 2, the 3 with 1 and 2, the last 2 with 1, 2 and 3. Stopping
    // at the first true answer would make 6 questions instead of 8.
    EXPECT_EQ(filterDuplicates<int>({1, 2, 1, 3, 2}, equal), (std::vector<int>{1, 2, 3}));
    // Every kept element is asked about, even after a true answer:
    // 0 + 1 + 2 + 2 + 3 questions.
    EXPECT_EQ(asked, 8);
    asked = 0;
    EXPECT_TRUE(filterDuplicates<int>({}, equal).empty());
    EXPECT_EQ(asked, 0);
}

TEST(ListHelpers, RemoveObjectRemovesFirstOccurrenceOnly) {
    auto first = std::make_shared<int>(1), second = std::make_shared<int>(1);
    std::vector<std::shared_ptr<int>> list = {second, first, second, first};
    // Takes out index 1. A comparison of the pointed-to values would remove index 0 and leave
    // first, second, first.
    removeObject(list, first);  // identity, not the equal value of second
    EXPECT_EQ(list, (std::vector<std::shared_ptr<int>>{second, second, first}));
    removeObject(list, second);
    EXPECT_EQ(list, (std::vector<std::shared_ptr<int>>{second, first}));
}

TEST(ListHelpers, ParameterIsStringOrImage) {
    const auto image = std::make_shared<const UIKit::UIImage>(1, 1, std::vector<uint8_t>(4, 0));
    // An empty string still counts as a string; only the type matters here.
    EXPECT_TRUE(parameterIsStringOrImage(ConvertedValue{std::string("")}));
    EXPECT_TRUE(parameterIsStringOrImage(ConvertedValue{ImagePtr(image)}));
    EXPECT_FALSE(parameterIsStringOrImage(std::nullopt));
    // The value has the image type but points to no image, so it is refused like a missing value.
    EXPECT_FALSE(parameterIsStringOrImage(ConvertedValue{ImagePtr()}));
    EXPECT_FALSE(parameterIsStringOrImage(ConvertedValue{Number{3}}));
    EXPECT_FALSE(parameterIsStringOrImage(ConvertedValue{true}));
    EXPECT_FALSE(parameterIsStringOrImage(ConvertedValue{ContainerDict{}}));
}
