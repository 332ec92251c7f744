// The parameter check (count, type words, conversion) and Set's removal of
// empty texts.
#include "tests/support/command_fixtures.h"

#include "Platform/Foundation/NSLocale.h"

using namespace command_test;

namespace {

std::pair<bool, std::vector<ConvertedValue>> check(const CommandDict& d, const std::vector<std::string>& types) {
    return Plugin::shared().checkParameters(d, static_cast<long>(types.size()), types);
}

// The one converted value of a one-parameter check, or none when it fails.
std::optional<ConvertedValue> convertOne(const Value& v, const std::string& type) {
    auto [ok, values] = check(params({v}), {type});
    if (!ok) {
        EXPECT_TRUE(values.empty());
        return std::nullopt;
    }
    EXPECT_EQ(values.size(), 1u);
    return values[0];
}

}  // namespace

TEST(CheckParameters, CountMustBeExactAndKeysContiguous) {
    EXPECT_FALSE(check(params({"a"}), {"string", "string"}).first);
    EXPECT_FALSE(check(params({"a", "b", "c"}), {"string", "string"}).first);
    CommandDict gap{{"param_0", "a"}, {"param_2", "c"}};
    EXPECT_FALSE(check(gap, {"string", "string"}).first);
    auto [ok, values] = check(params({"a", "b"}), {"string", "string"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(values, (std::vector<ConvertedValue>{std::string("a"), std::string("b")}));
}

TEST(CheckParameters, StringWord) {
    const struct {
        Value in;
        std::optional<std::string> out;
    } cases[] = {
        {num(3), "3"},
        {num(2.5), "2.5"},
        {num(-7), "-7"},
        {num(0.1), "0.1"},
        {num(1234567), "1234567"},
        {boolean(true), "1"},
        {boolean(false), "0"},
        {std::string(""), ""},
        {std::string(" x "), " x "},
        {container({1, 2}), std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = convertOne(c.in, "string");
        if (!c.out) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value()) << *c.out;
            EXPECT_EQ(std::get<std::string>(*got), *c.out);
        }
    }
}

TEST(CheckParameters, BoolWord) {
    const struct {
        Value in;
        std::optional<bool> out;
    } cases[] = {
        {std::string("yes"), true},
        {std::string("YES"), true},
        {std::string("On"), true},
        {std::string("1"), true},
        {std::string("OFF"), false},
        {std::string("False"), false},
        {std::string("maybe"), std::nullopt},
        {std::string(" yes"), std::nullopt},
        {std::string(""), std::nullopt},
        {std::string("2"), std::nullopt},
        {num(0), false},
        {num(1), true},
        {num(5), true},
        {boolean(false), false},
        {boolean(true), true},
        {container({1}), std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = convertOne(c.in, "bool");
        ASSERT_EQ(got.has_value(), c.out.has_value());
        if (got) {
            EXPECT_EQ(std::get<bool>(*got), *c.out);
        }
    }
}

TEST(CheckParameters, NumberWordKeepsNumberObjectsAndReadsWholeTexts) {
    EXPECT_EQ(std::get<Number>(*convertOne(num(3), "number")), num(3));
    // A boolean stays the number object that records it is a boolean.
    EXPECT_EQ(std::get<Number>(*convertOne(boolean(true), "number")), boolean(true));
    EXPECT_EQ(std::get<Number>(*convertOne(std::string("12"), "number")), num(12));
    EXPECT_EQ(std::get<Number>(*convertOne(std::string("10.5"), "number")), num(10.5));
    EXPECT_EQ(std::get<Number>(*convertOne(std::string("-3"), "number")), num(-3));
    for (const char* refused : {"abc", "12 mm", "", "12abc", "1.2.3x"})
        EXPECT_FALSE(convertOne(std::string(refused), "number").has_value()) << refused;
    EXPECT_FALSE(convertOne(container({1}), "number").has_value());
}

TEST(CheckParameters, NumberTextsFollowTheCurrentLocale) {
    Foundation::setCurrentLocaleIdentifier("de_DE");
    auto comma = convertOne(std::string("2,5"), "number");
    Foundation::setCurrentLocaleIdentifier("en_US");
    ASSERT_TRUE(comma.has_value());
    EXPECT_EQ(std::get<Number>(*comma).value, 2.5);
    // In en_US the comma is a grouping separator, not a decimal one.
    auto grouped = convertOne(std::string("2,5"), "number");
    EXPECT_TRUE(!grouped || std::get<Number>(*grouped).value != 2.5);
}

TEST(CheckParameters, ImageAndDataWords) {
    // "image" decodes the bytes and does not look at the MIME type.
    auto image = convertOne(container(pngBytes(), "application/octet-stream"), "image");
    ASSERT_TRUE(image.has_value());
    const ImagePtr& decoded = std::get<ImagePtr>(*image);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 2);
    EXPECT_EQ(decoded->height(), 1);
    ContainerDict no_mime{pngBytes(), std::nullopt};
    EXPECT_TRUE(convertOne(no_mime, "image").has_value());
    EXPECT_FALSE(convertOne(container({1, 2, 3}), "image").has_value());
    EXPECT_FALSE(convertOne(std::string("x.png"), "image").has_value());
    EXPECT_FALSE(convertOne(num(1), "image").has_value());
    EXPECT_FALSE(convertOne(ContainerDict{std::nullopt, "image/png"}, "image").has_value());

    // "data|string": a container as itself, anything else that reads as text as text.
    const ContainerDict file = container({9, 8, 7}, "text/plain");
    EXPECT_EQ(std::get<ContainerDict>(*convertOne(file, "data|string")), file);
    EXPECT_EQ(std::get<std::string>(*convertOne(std::string("t"), "data|string")), "t");
    EXPECT_EQ(std::get<std::string>(*convertOne(num(5), "data|string")), "5");
    EXPECT_FALSE(convertOne(ContainerDict{std::vector<uint8_t>{1}, std::nullopt}, "data|string").has_value());
    // An unknown word accepts nothing; type words are case-sensitive.
    EXPECT_FALSE(convertOne(std::string("t"), "String").has_value());
    EXPECT_FALSE(convertOne(std::string("t"), "text").has_value());
}

TEST(CheckParameters, AFailureLateInTheListDropsEverything) {
    auto [ok, values] = check(params({"a", num(1), "maybe"}), {"string", "number", "bool"});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(values.empty());
}

TEST(RemoveEmptyStrings, KeepsTheFirstTwoAndClosesUpBehindRemovedOnes) {
    const Plugin& p = Plugin::shared();
    // The worked example: fontSize, "", "", 12 becomes fontSize, "", 12.
    EXPECT_EQ(p.removeEmptyStringsFromDict(params({"fontSize", "", "", num(12)}), 2),
              params({"fontSize", "", num(12)}));
    EXPECT_EQ(p.removeEmptyStringsFromDict(params({"", ""}), 2), params({"", ""}));
    EXPECT_EQ(p.removeEmptyStringsFromDict(params({"a", "b", " ", num(0), "", boolean(false)}), 2),
              params({"a", "b", " ", num(0), boolean(false)}));
    EXPECT_EQ(p.removeEmptyStringsFromDict(params({"a"}), 2), params({"a"}));
    // The argument is not changed.
    const CommandDict original = params({"a", "b", "", "c"});
    const CommandDict copy = original;
    EXPECT_EQ(p.removeEmptyStringsFromDict(original, 2), params({"a", "b", "c"}));
    EXPECT_EQ(original, copy);
}
