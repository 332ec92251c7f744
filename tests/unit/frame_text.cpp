// Host texts and containers on the plug-in boundary: the FMX text stand-in,
// UTF-8 <-> UTF-16 conversion, word lookup, stream choice, file extensions
// and the helpers of the support library.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <new>
#include <random>

#include "Sources/Frame/ParametersUtilities.h"
#include "Sources/Frame/iOS_SupportFunctions.h"
#include "tests/support/FakeHost.h"

namespace {

fmx::Text units(const std::u16string& u) {
    fmx::Text t;
    t.setUnits(u);
    return t;
}

std::string toUTF8(const std::u16string& u) { return fmlib::StringFromFmText(units(u)); }

std::u16string fromUTF8(const std::string& s) { return ParametersUtilities::getUTF16data(s)->units(); }

}  // namespace

TEST(FrameText, HostTextToUTF8ConvertsCompletely) {
    EXPECT_EQ(toUTF8(u""), "");
    EXPECT_EQ(toUTF8(u"Orvitane"), "Orvitane");
    // Characters of three UTF-8 bytes: n units give 3n bytes.
    const std::u16string threeByte = u"€日本語中文";
    EXPECT_EQ(toUTF8(threeByte).size(), 3 * threeByte.size());
    EXPECT_EQ(toUTF8(threeByte), "\xE2\x82\xAC\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE4\xB8\xAD\xE6\x96\x87");
    // U+1F600: two units, four bytes.
    EXPECT_EQ(toUTF8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A NUL character ends the text.
    EXPECT_EQ(toUTF8(std::u16string(u"ab\0cd", 5)), "ab");
    // A lone surrogate cannot be written as UTF-8: it becomes U+FFFD.
    EXPECT_EQ(toUTF8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(FrameText, UTF8ToHostText) {
    EXPECT_EQ(ParametersUtilities::getUTF16data("")->GetSize(), 0u);
    EXPECT_EQ(fromUTF8("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(fromUTF8("\xE2\x82\xAC"), u"€");
    // A byte-order mark stays in the text.
    EXPECT_EQ(fromUTF8("\xEF\xBB\xBFhi"), u"\uFEFFhi");
    // The text ends at the first zero byte.
    EXPECT_EQ(fromUTF8(std::string("ab\0cd", 5)), u"ab");
}

TEST(FrameText, LongAndMixedTextsConvertCompletelyBothWays) {
    // Texts of pieces whose UTF-8 form is written out here: ASCII runs of
    // every length (ASCII takes a path of its own, short texts another),
    // then the edges of each UTF-8 length, a surrogate pair, lone
    // surrogates (U+FFFD in UTF-8) and NUL, which ends the text.
    struct Piece {
        std::u16string units;
        std::string utf8;
        bool lone;  // a lone surrogate: UTF-8 holds U+FFFD in its place
    };
    const Piece pieces[] = {
        {u"a", "a", false},
        {u"Zz09", "Zz09", false},
        {u"\u007F", "\x7F", false},
        {u"\u0080", "\xC2\x80", false},
        {u"\u00E9", "\xC3\xA9", false},
        {u"\u07FF", "\xDF\xBF", false},
        {u"\u0800", "\xE0\xA0\x80", false},
        {u"\u20AC", "\xE2\x82\xAC", false},
        {u"\uFFFF", "\xEF\xBF\xBF", false},
        {u"\U0001F600", "\xF0\x9F\x98\x80", false},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx", true},
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD", true},
    };
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::u16string units;
        std::string utf8;
        bool lone = false;
        const int count = static_cast<int>(random() % 200);
        for (int i = 0; i < count; ++i) {
            // Mostly ASCII, so that ASCII runs of every length come first.
            const Piece& piece = random() % 4 != 0 ? pieces[random() % 2] : pieces[random() % std::size(pieces)];
            units += piece.units;
            utf8 += piece.utf8;
            lone = lone || piece.lone;
        }
        EXPECT_EQ(toUTF8(units), utf8) << "round " << round;
        if (!lone) {
            EXPECT_EQ(fromUTF8(utf8), units) << "round " << round;
        }
        // A NUL anywhere ends the text, in both directions.
        const size_t at = random() % (units.size() + 1);
        const std::u16string head = units.substr(0, at);
        const std::string headUTF8 = toUTF8(head);
        EXPECT_EQ(toUTF8(head + std::u16string(1, u'\0') + units), headUTF8) << "round " << round;
        EXPECT_EQ(fromUTF8(headUTF8 + std::string(1, '\0') + utf8), fromUTF8(headUTF8)) << "round " << round;
    }
}

TEST(FrameText, MalformedUTF8BecomesReplacementCharacters) {
    // The worked example of U+FFFD substitution by maximal subparts in the
    // Unicode Standard (chapter 3, "U+FFFD Substitution of Maximal Subparts").
    EXPECT_EQ(fromUTF8("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
              u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd");
    // An incomplete sequence at the end, an overlong form and a surrogate.
    EXPECT_EQ(fromUTF8("ok\xE2\x82"), u"ok\uFFFD");
    EXPECT_EQ(fromUTF8("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(fromUTF8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(FrameText, TextStandIn) {
    fmx::Text t;
    t.Assign("caf\xE9", fmx::Text::kEncoding_Native);  // Latin-1
    EXPECT_EQ(t.units(), u"café");
    t.Assign("caf\xC3\xA9", fmx::Text::kEncoding_UTF8);
    EXPECT_EQ(t.units(), u"café");

    // Lower-casing is Unicode's default mapping, whatever the locale.
    fmx::Text upper = units(u"ÄÖÜ ΣΑΣ İ");
    upper.Lowercase();
    EXPECT_EQ(upper.units(), u"äöü σας i\u0307");

    // A short UTF-8 buffer never ends in half a character.
    char buffer[8] = {};
    EXPECT_EQ(units(u"a€€").GetBytes(buffer, 5), 4u);
    EXPECT_EQ(std::string(buffer, 4), "a\xE2\x82\xAC");

    fmx::Text s = units(u"Orvitane_Read( deviceName )");
    EXPECT_EQ(s.Find(units(u"("), 0), 13u);
    EXPECT_EQ(s.Find(units(u"#"), 0), 0xFFFFFFFFu);
    s.DeleteText(13);
    EXPECT_EQ(s.units(), u"Orvitane_Read");
}

TEST(FrameText, HostFaultsBecomeExceptions) {
    const fmx::Text t = units(u"x");
    fmx::HostFaults::failNextCalls(1);
    EXPECT_THROW(fmlib::StringFromFmText(t), std::bad_alloc);
    fmx::HostFaults::failNextCalls(2);
    EXPECT_THROW(fmlib::StringFromFmText(t), std::exception);
    // Each armed fault is used up by one call.
    EXPECT_EQ(fmlib::StringFromFmText(t), "x");
    fmx::HostFaults::failNextCalls(2, 5);
    fmx::HostFaults::clear();
    EXPECT_EQ(fmlib::StringFromFmText(t), "x");
}

TEST(FrameText, FindWordIgnoringCase) {
    const char* const formats[] = {"short", "long"};
    const char* const withEmpty[] = {"short", "", "long"};
    const char* const twice[] = {"a", "long", "long"};
    const char* const accented[] = {"\xE9t\xE9"};  // "été" in Latin-1
    struct Case {
        std::u16string text;
        const char* const* words;
        uint32_t count;
        int expected;
    } cases[] = {
        {u"SHORT", formats, 2, 0},    {u"Long", formats, 2, 1},   {u" short", formats, 2, -1},
        {u"shorter", formats, 2, -1}, {u"", formats, 2, -1},      {u"", withEmpty, 3, 1},
        {u"LONG", twice, 3, 1},       {u"short", formats, 0, -1}, {u"ÉTÉ", accented, 1, 0},
    };
    for (const Case& c : cases) {
        const fmx::Text text = units(c.text);
        EXPECT_EQ(fmlib::FindFMTextInArray(text, c.words, c.count), c.expected) << fh::utf8(c.text);
        EXPECT_EQ(text.units(), c.text);  // the caller's text is left alone
    }
}

TEST(FrameText, LargestStreamIsChosenTheFileNameOnlyWithoutAnother) {
    // Streams as (type, size); "FNAM" is the file-name stream.
    struct Case {
        std::vector<std::pair<const char*, size_t>> streams;
        int expected;
    } cases[] = {
        {{{"FILE", 10}, {"FILE", 30}, {"FILE", 30}}, 1},
        {{{"FILE", 0}}, 0},
        {{}, -1},
        {{{"FILE", 5}, {"JPEG", 3}, {"PNGf", 9}}, 2},
        {{{"FNAM", 101}, {"FILE", 75}}, 1},
        {{{"FILE", 75}, {"FNAM", 101}}, 0},
        {{{"FNAM", 40}, {"JPEG", 10}, {"FNAM", 60}}, 1},
        {{{"FNAM", 12}, {"FILE", 0}}, 1},
        {{{"FNAM", 12}}, 0},
        {{{"FNAM", 12}, {"FNAM", 30}}, 0},
    };
    for (const Case& c : cases) {
        fmx::BinaryData data;
        std::string shape;
        for (const auto& [type, size] : c.streams) {
            data.AddStream(fmx::QuadChar(type[0], type[1], type[2], type[3]), std::vector<uint8_t>(size));
            shape += std::string(type) + ":" + std::to_string(size) + " ";
        }
        EXPECT_EQ(fmlib::findDataStream(data), c.expected) << shape;
    }
}

TEST(FrameText, FileExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"photo.JPG", "JPG"},     {"archive.tar.gz", "gz"}, {"README", ""}, {".profile", ""},     {"photo.", ""},
        {"folder.png/photo", ""}, {"dir/scan.PNG", "PNG"},  {"", ""},       {"a b.t xt", "t xt"},
    };
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(ParametersUtilities::getFileExtensionFromString(name), extension) << name;
}

TEST(FrameText, WideStringAndNativeCopy) {
    EXPECT_EQ(fmlib::WStringFromFMText(units(u"a\U0001F600")), std::wstring({L'a', wchar_t(0xD83D), wchar_t(0xDE00)}));
    EXPECT_EQ(fmlib::WStringFromFMText(units(std::u16string(u"ab\0c", 4))), L"ab");
    EXPECT_EQ(fmlib::WStringFromFMText(units(u"")), L"");

    fmx::Text t = units(u"old content");
    fmlib::copyToFMText("na\xEFve", t);  // Latin-1
    EXPECT_EQ(t.units(), u"naïve");
}

TEST(FrameText, DataCopyAndErrorCode) {
    fmx::Data target;
    fmlib::FMData2FMData(fh::text("hello"), target);
    EXPECT_EQ(target.GetNativeType(), fmx::Data::kDTText);
    EXPECT_EQ(fh::utf8(target.GetAsText()), "hello");
    fmlib::FMData2FMData(fh::boolean(true), target);
    EXPECT_EQ(target.GetNativeType(), fmx::Data::kDTNumber);
    EXPECT_EQ(target.GetAsNumber().AsFloat(), 1.0);
    fmlib::FMData2FMData(fh::file("a.png", {1, 2, 3}), target);
    EXPECT_EQ(target.GetNativeType(), fmx::Data::kDTBinary);
    EXPECT_EQ(target.GetBinaryData().GetCount(), 2);
    fmlib::FMData2FMData(fh::ofType(fmx::Data::kDTInvalid), target);
    EXPECT_EQ(target.GetNativeType(), fmx::Data::kDTBinary);  // unchanged

    fmlib::FMErrCode2FMData(-50, target);
    EXPECT_EQ(target.GetNativeType(), fmx::Data::kDTNumber);
    EXPECT_EQ(target.GetAsNumber().AsLong(), -50);
}

namespace {
fmx::DataVect texts(std::initializer_list<std::string> list) {
    fmx::DataVect v;
    for (const std::string& s : list) v.PushBack(fh::text(s));
    return v;
}
}  // namespace

TEST(FrameText, RegularExpressionSubstitution) {
    fmx::Text result = units(u">");
    EXPECT_EQ(fmlib::RegExpPerformSubstitute(result, texts({"2024-01-15 and 1999-12-31", "(\\d+)-(\\d+)", "Y", "M"})),
              0);
    EXPECT_EQ(fh::utf8(result), ">Y-M-15 and Y-M-31");

    // Groups without a replacement stay as they are.
    result = units(u"");
    EXPECT_EQ(fmlib::RegExpPerformSubstitute(result, texts({"key=value", "(\\w+)=(\\w+)", "K"})), 0);
    EXPECT_EQ(fh::utf8(result), "K=value");

    // Too few parameters, or a pattern that does not compile: an error and
    // the result unchanged.
    result = units(u"keep");
    EXPECT_NE(fmlib::RegExpPerformSubstitute(result, texts({"abc", "b"})), 0);
    EXPECT_NE(fmlib::RegExpPerformSubstitute(result, texts({"abc", "(b", "x"})), 0);
    EXPECT_EQ(fh::utf8(result), "keep");
}

TEST(FrameText, RegularExpressionFromScriptRunsOutOfTime) {
    // Catastrophic backtracking: without a limit this runs for ages.
    fmx::Text result = units(u"keep");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(fmlib::RegExpPerformSubstitute(result, texts({std::string(40, 'a') + "!", "^(a+)+$", "x"})), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(fh::utf8(result), "keep");
}

TEST(FrameText, CurrentDatabaseFileName) {
    FakeHost host;
    host.setFileName("Inventory ü");
    fmx::ExprEnv env;
    fmx::Text name = units(u"previous");
    EXPECT_EQ(fmlib::FillFMTextWithCurrentDatabaseFileName(name, env), 0);
    EXPECT_EQ(fh::utf8(name), "Inventory ü");
    EXPECT_EQ(fmlib::getFilename(env), "Inventory ü");

    host.setFileNameError(5);
    EXPECT_EQ(fmlib::FillFMTextWithCurrentDatabaseFileName(name, env), 5);
    EXPECT_EQ(fh::utf8(name), "Inventory ü");
    EXPECT_EQ(fmlib::getFilename(env), "");
}
