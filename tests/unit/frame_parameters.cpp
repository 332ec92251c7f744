// Conversion of the host's parameter list into the command dictionary, and
// the MIME type of container parameters.
#include <gtest/gtest.h>

#include "Sources/Frame/ParametersUtilities.h"
#include "tests/support/FakeHost.h"

namespace {

// Repacks the values into the host's own list type, keeping their order, since the position of a
// value decides its key. An empty optional means the conversion failed, which is different from a
// dictionary with no entries.
std::optional<CommandDict> convert(const std::vector<fmx::Data>& parameters) {
    fmx::DataVect v;
    for (const fmx::Data& d : parameters) v.PushBack(d);
    return ParametersUtilities::convertFMParametersToObjC(v);
}

// The content is the same single byte in every call, so any difference between two answers comes
// from the file name.
std::string mimeOf(const std::string& fileName) {
    return ParametersUtilities::getMIMETypeFromBinaryData(fmx::BinaryData::fromFile(fileName, {1}));
}

}  // namespace

TEST(FrameParameters, TypedValuesByPosition) {
    // A call without parameters is a success with an empty dictionary; a failed conversion would
    // compare unequal here.
    EXPECT_EQ(convert({}), CommandDict{});

    auto dict = convert(
        {fh::text("€ café"), fh::number(12.5), fh::boolean(true), fh::text(""), fh::number(0.1), fh::number(3)});
    ASSERT_TRUE(dict);
    // The second member of Number marks a boolean, so true becomes {1, true} while the number 3
    // becomes {3, false}. The empty text keeps its own entry, so the values after it do not move
    // up a position.
    const CommandDict expected = {
        {"param_0", std::string("€ café")}, {"param_1", Number{12.5, false}}, {"param_2", Number{1, true}},
        {"param_3", std::string("")},       {"param_4", Number{0.1, false}},  {"param_5", Number{3, false}},
    };
    EXPECT_EQ(*dict, expected);
    // A boolean is not the number 1.
    EXPECT_NE(std::get<Number>(dict->at("param_2")), (Number{1, false}));
}

TEST(FrameParameters, KeysCountOnPastTen) {
    std::vector<fmx::Data> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back(fh::number(i));
    auto dict = convert(eleven);
    ASSERT_TRUE(dict);
    ASSERT_EQ(dict->size(), 11u);
    // The number in the key is plain decimal without padding: the eleventh value is under
    // param_10, and the second is under param_1, not param_01.
    EXPECT_EQ(std::get<Number>(dict->at("param_10")).value, 10);
    EXPECT_EQ(dict->count("param_01"), 0u);
}

TEST(FrameParameters, TypesThatAreNotTakenFailTheWholeConversion) {
    for (int32_t type : std::initializer_list<int32_t>{fmx::Data::kDTInvalid, fmx::Data::kDTDate, fmx::Data::kDTTime,
                                                       fmx::Data::kDTTimeStamp, 8, 99}) {
        // Two good values before the bad one do not yield a partial dictionary; the next line puts
        // the bad value first.
        EXPECT_FALSE(convert({fh::text("a"), fh::number(1), fh::ofType(type)})) << type;
        EXPECT_FALSE(convert({fh::ofType(type), fh::text("a")})) << type;
    }
}

TEST(FrameParameters, ContainerTakesTheLargestStreamButTheFileName) {
    std::vector<uint8_t> file(2000);
    // The bytes run through all 256 values before repeating (i = 37 gives 259, stored as 3), so a
    // shifted or shortened copy would not compare equal.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
    auto dict = convert({fh::file("receipt.png", file)});
    ASSERT_TRUE(dict);
    // This reference points into dict and must not be used after dict is assigned again below; the
    // next result gets its own reference.
    const auto& c = std::get<ContainerDict>(dict->at("param_0"));
    EXPECT_EQ(c.data, file);
    EXPECT_EQ(c.mime_type, "image/png");

    // A file-name stream larger than the data stream is still the name: a
    // 75-byte file under a 100-character name gives the 75 bytes.
    const std::string longName = std::string(96, 'n') + ".png";
    const std::vector<uint8_t> small(75, 0x5A);
    dict = convert({fh::file(longName, small)});
    ASSERT_TRUE(dict);
    const auto& n = std::get<ContainerDict>(dict->at("param_0"));
    EXPECT_EQ(n.data, small);
    EXPECT_EQ(n.mime_type, "image/png");

    // The name alone, with no other stream, is what there is.
    fmx::BinaryData nameOnly;
    // The stream is added by hand because a container made by fromFile in these tests also carries
    // content.
    nameOnly.AddStream(fmx::QuadChar('F', 'N', 'A', 'M'), std::vector<uint8_t>(longName.begin(), longName.end()));
    dict = convert({fh::container(nameOnly)});
    ASSERT_TRUE(dict);
    EXPECT_EQ(std::get<ContainerDict>(dict->at("param_0")).data,
              std::vector<uint8_t>(longName.begin(), longName.end()));

    // No streams: empty data, and a MIME type all the same.
    dict = convert({fh::container(fmx::BinaryData())});
    ASSERT_TRUE(dict);
    EXPECT_EQ(std::get<ContainerDict>(dict->at("param_0")),
              (ContainerDict{std::vector<uint8_t>{}, std::string("unknown")}));
}

TEST(FrameParameters, UnreadableContainerFailsTheConversion) {
    fmx::BinaryData broken = fmx::BinaryData::fromFile("photo.jpg", std::vector<uint8_t>(64, 1));
    // The error is set on a container that is otherwise well formed, so the failure comes from
    // reading it and not from its type.
    broken.SetReadErrorForTest(100);
    EXPECT_FALSE(convert({fh::text("PRN"), fh::container(broken)}));
}

TEST(FrameParameters, MimeTypeFromTheFileName) {
    // The cases fix these rules: letter case is ignored, only the part after the last dot counts
    // (archive.tar.gz is looked up as gz), and a dot before a slash belongs to a folder. Signs
    // such as + and $ may be part of an extension, but a space, even a trailing one, or an
    // accented letter gives unknown.
    const std::pair<std::string, std::string> cases[] = {
        {"Photo.JPG", "image/jpeg"},
        {"scan.PNG", "image/png"},
        {"archive.tar.gz", "application/x-gzip"},
        {"archive.tgz", "application/x-compressed"},
        {"main.c++", "text/plain"},
        {"prog.for", "text/plain"},
        {"unit.pas", "text/pascal"},
        {"disk.mc$", "application/x-magic-cap-package-1.0"},
        {"list.asx", "application/x-mplayer2"},
        {"data.hdf", "application/x-hdf"},
        {"chart.omcd", "application/x-omcdatamaker"},
        {"README", "unknown"},
        {"photo.", "unknown"},
        {"folder.png/photo", "unknown"},
        {"photo.jp g", "unknown"},
        {"photo.png ", "unknown"},
        {"photo.pñg", "unknown"},
        {"PHOTO.JPEG", "image/jpeg"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(mimeOf(name), mime) << name;

    fmx::BinaryData nameless;
    // The stream is typed JPEG, yet the answer is unknown: without a file name the stream type is
    // not used as a substitute.
    nameless.AddStream(fmx::QuadChar('J', 'P', 'E', 'G'), {1, 2});
    EXPECT_EQ(ParametersUtilities::getMIMETypeFromBinaryData(nameless), "unknown");
}
