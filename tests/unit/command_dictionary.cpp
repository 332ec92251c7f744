// The command dictionary's map: it must answer as std::map does, whether its
// entries lie inside it or (past four) on the heap, through copies and moves.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sources/Common/Value.h"

namespace {

using Oracle = std::map<std::string, Value>;

void expectSame(const CommandDict& dict, const Oracle& oracle, const std::string& step) {
    ASSERT_EQ(dict.size(), oracle.size()) << step;
    auto expected = oracle.begin();
    for (const auto& [key, value] : dict) {
        EXPECT_EQ(key, expected->first) << step;
        EXPECT_EQ(value, expected->second) << step;
        ++expected;
    }
}

// A value of each kind; long texts live on the heap, so a slip in ownership
// shows under the sanitizers.
Value valueFor(std::mt19937& random) {
    switch (random() % 4) {
    case 0: return std::string(random() % 3, 'a');
    case 1: return std::string(20 + random() % 40, static_cast<char>('b' + random() % 20));
    case 2: return Number{static_cast<double>(random() % 100), random() % 2 == 0};
    default: return ContainerDict{std::vector<uint8_t>(random() % 50, 7), std::string("image/png")};
    }
}

}  // namespace

TEST(CommandDictionary, AnswersAsAnOrderedMapThroughEveryOperation) {
    std::mt19937 random(20240611);
    // Twelve keys, so entries are inserted in the middle and the map grows
    // past the four it holds inside ("param_10" sorts before "param_2").
    std::vector<std::string> keys;
    for (long i = 0; i < 12; ++i) keys.push_back(paramKey(i));
    for (int round = 0; round < 300; ++round) {
        CommandDict dict;
        Oracle oracle;
        for (int step = 0; step < 40; ++step) {
            const std::string& key = keys[random() % keys.size()];
            const std::string what = "round " + std::to_string(round) + " step " + std::to_string(step);
            switch (random() % 8) {
            case 0: {
                const Value v = valueFor(random);
                const auto [at, added] = dict.emplace(key, v);
                const auto [expectedAt, expectedAdded] = oracle.emplace(key, v);
                EXPECT_EQ(added, expectedAdded) << what;
                EXPECT_EQ(at->first, key) << what;
                EXPECT_EQ(at->second, expectedAt->second) << what;
                break;
            }
            case 1: {
                Value v = valueFor(random);
                Value copy = v;
                const bool added = dict.try_emplace(key, std::move(v)).second;
                EXPECT_EQ(added, oracle.try_emplace(key, std::move(copy)).second) << what;
                break;
            }
            case 2: {
                const Value v = valueFor(random);
                dict[key] = v;
                oracle[key] = v;
                break;
            }
            case 3:
                EXPECT_EQ(dict.count(key), oracle.count(key)) << what;
                if (oracle.count(key)) {
                    EXPECT_EQ(dict.at(key), oracle.at(key)) << what;
                    EXPECT_EQ(dict.find(key)->second, oracle.find(key)->second) << what;
                } else {
                    EXPECT_THROW(dict.at(key), std::out_of_range) << what;
                    EXPECT_EQ(dict.find(key), dict.end()) << what;
                }
                break;
            case 4: {
                const CommandDict copy(dict);
                EXPECT_EQ(copy, dict) << what;
                dict = copy;
                break;
            }
            case 5: {
                CommandDict moved(std::move(dict));
                expectSame(moved, oracle, what);
                EXPECT_TRUE(dict.empty()) << what;  // and usable again below
                dict = std::move(moved);
                break;
            }
            case 6: {
                CommandDict other{{"param_0", std::string("x")}};
                other = dict;
                EXPECT_EQ(other, dict) << what;
                other[key] = std::string("changed");
                EXPECT_EQ(dict.count(key), oracle.count(key)) << what;  // a copy is its own
                break;
            }
            default:
                if (random() % 10 == 0) {
                    dict.clear();
                    oracle.clear();
                }
                break;
            }
            expectSame(dict, oracle, what);
        }
    }
}

TEST(CommandDictionary, BuiltFromAListKeepsTheFirstOfEqualKeys) {
    const CommandDict dict{
        {"param_1", std::string("b")}, {"param_0", std::string("a")}, {"param_1", std::string("again")}};
    const Oracle oracle{
        {"param_1", std::string("b")}, {"param_0", std::string("a")}, {"param_1", std::string("again")}};
    expectSame(dict, oracle, "list");
    EXPECT_NE(dict, (CommandDict{{"param_0", std::string("a")}}));
}

TEST(CommandDictionary, ParameterKeys) {
    const struct {
        long index;
        const char* key;
    } cases[] = {{0, "param_0"}, {9, "param_9"}, {10, "param_10"}, {11, "param_11"}, {12345, "param_12345"}};
    for (const auto& c : cases) EXPECT_EQ(paramKey(c.index), c.key);
}
