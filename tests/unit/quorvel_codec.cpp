// The reader packet codec: request bytes as the reader expects them, the
// shared message id, and the parsers of firmware and inventory answers,
// including answers that are cut, lie about their lengths or lack their
// NULs (run under AddressSanitizer, these also show nothing reads past the
// received bytes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quorvel/Quorvel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A response written byte by byte, independent of the codec under test.
class Resp {
public:
    explicit Resp(std::uint16_t marker = 0x0001, std::uint32_t vendor = 0x5358) {
        u16(marker);
        u16(7);  // message id
        u16(static_cast<std::uint16_t>(vendor >> 16));
        u16(static_cast<std::uint16_t>(vendor));
        u16(0);
    }
    Resp& avp(std::uint16_t type, const Bytes& value, int lengthDelta = 0) {
        u16(0);
        u16(static_cast<std::uint16_t>(6 + value.size() + lengthDelta));
        u16(type);
        for (auto b : value) out.push_back(b);
        return *this;
    }
    Resp& s16(std::uint16_t type, int v) { return avp(type, {std::uint8_t(v >> 8), std::uint8_t(v)}); }
    Resp& text(std::uint16_t type, const std::string& t, bool nul = true) {
        Bytes v(t.begin(), t.end());
        if (nul) v.push_back(0);
        return avp(type, v);
    }
    Resp& raw(const Bytes& b) {
        for (auto x : b) out.push_back(x);
        return *this;
    }
    // A tag group: source, read point, timestamp, type, ID length, ID.
    Resp& tag(const Bytes& id, int type = 1, std::optional<int> idLength = std::nullopt) {
        text(251, "Source_0").text(34, "Ant1").avp(16, {0, 0, 0, 5, 0, 0, 0, 9});
        return s16(18, type).s16(15, idLength.value_or(static_cast<int>(id.size()))).avp(17, id);
    }
    Bytes done(int lengthDelta = 0) {
        Bytes b = out;
        const auto n = static_cast<std::uint16_t>(b.size() + lengthDelta);
        b[8] = std::uint8_t(n >> 8);
        b[9] = std::uint8_t(n);
        return b;
    }

private:
    void u16(std::uint16_t v) {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    }
    Bytes out;
};

Resp inventory() { return std::move(Resp().s16(1, 19)); }
Resp firmware() { return std::move(Resp().s16(1, 124)); }

struct Inv {
    int status;
    std::vector<TagRecord> records;
    int count;
};
Inv parseInventory(const Bytes& b) {
    Inv r{0, {}, -1};
    r.status = QVRFID_ResponseInventory(b, r.records, r.count);
    return r;
}

std::pair<int, std::string> parseFirmware(const Bytes& b) {
    std::string text = "untouched";
    int status = QVRFID_ResponseFirmwareRelease(b, text);
    return {status, text};
}

Bytes build(int (*fill)(IOBuffer&)) {
    IOBuffer buf;
    InitIOBuffer(buf);
    EXPECT_EQ(fill(buf), 1);
    FixPacketLength(buf);
    Bytes b(buf.data.begin(), buf.data.begin() + buf.size);
    FreeIOBuffer(buf);
    return b;
}

}  // namespace

TEST(QuorvelRequests, FirmwareAndInventoryRequestsAreTheReadersBytes) {
    CommandID = 0x1234;
    const Bytes fw = build([](IOBuffer& b) { return makeHeaderAVP(b, 0x8001) & addCommandAVP(b, 124); });
    EXPECT_EQ(fw, (Bytes{0x80, 0x01, 0x12, 0x34, 0x00, 0x00, 0x53, 0x58, 0x00, 0x12,  //
                         0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x7C}));
    const Bytes inv = build(
        [](IOBuffer& b) { return makeHeaderAVP(b, 0x8001) & addCommandAVP(b, 19) & addStringAVP(b, "Source_0", 251); });
    EXPECT_EQ(inv, (Bytes{0x80, 0x01, 0x12, 0x35, 0x00, 0x00, 0x53, 0x58, 0x00, 0x21,  //
                          0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x13,              //
                          0x00, 0x00, 0x00, 0x0F, 0x00, 0xFB, 'S',  'o',  'u',  'r',  'c', 'e', '_', '0', 0x00}));
}

TEST(QuorvelRequests, MessageIdsFollowEachOtherAndWrap) {
    CommandID = 65534;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        IOBuffer b;
        InitIOBuffer(b);
        makeHeaderAVP(b, 0x8001);
        ids.push_back(b.data[2] << 8 | b.data[3]);
    }
    EXPECT_EQ(ids, (std::vector<int>{65534, 65535, 0}));
}

TEST(QuorvelRequests, OtherBuildersAndTheThirtyByteSourceCut) {
    struct Case {
        std::size_t chars;
        int avpLength;
        bool endsWithNul;
    } cases[] = {{0, 7, true}, {8, 15, true}, {29, 36, true}, {30, 36, false}, {40, 36, false}};
    for (const auto& c : cases) {
        const std::string text(c.chars, 'x');
        IOBuffer b;
        InitIOBuffer(b);
        ASSERT_EQ(addStringAVP(b, text, 251), 1);
        EXPECT_EQ(b.size, static_cast<std::uint32_t>(c.avpLength)) << c.chars;
        EXPECT_EQ((b.data[2] << 8) | b.data[3], c.avpLength) << c.chars;
        EXPECT_EQ(b.data.back() == 0, c.endsWithNul) << c.chars;
    }
    IOBuffer b;
    InitIOBuffer(b);
    const std::uint16_t s = 0xBEEF;
    const std::uint32_t i = 0x01020304;
    const std::uint8_t d[3] = {9, 8, 7};
    ASSERT_TRUE(addShortAVP(b, &s, 80) && addIntAVP(b, &i, 5) && addDataAVP(b, d, 3, 17) && addAbortAVP(b));
    EXPECT_EQ(b.data,
              (Bytes{0, 0, 0, 8, 0, 80, 0xBE, 0xEF, 0, 0, 0, 10, 0, 5, 1, 2, 3, 4, 0, 0, 0, 9, 0, 17, 9, 8, 7, 0xAB}));
    EXPECT_EQ(b.writePos, b.size);
}

TEST(QuorvelInventory, TagsComeOutAsRecordsInReaderOrder) {
    auto r = parseInventory(inventory().tag({0xE2, 0x00, 0x34}, 2).tag({0xAA, 0xBB}, 4).s16(2, 0).done());
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.count, 2);
    ASSERT_EQ(r.records.size(), 2u);
    const TagRecord& t = r.records[0];
    EXPECT_EQ(t.idLength, 3);
    EXPECT_EQ(Bytes(t.idBytes, t.idBytes + 3), (Bytes{0xE2, 0x00, 0x34}));
    EXPECT_EQ(t.idBytes[3], 0);
    EXPECT_EQ(t.tagType, 2);
    EXPECT_EQ(t.logicalSourceText(), "Source_0");
    EXPECT_EQ(t.readPointText(), "Ant1");
    EXPECT_EQ(t.rssi, 0);
    EXPECT_EQ(t.extraLength, 0);
    EXPECT_EQ(r.records[1].idLength, 2);
    EXPECT_EQ(r.records[1].tagType, 4);
}

TEST(QuorvelInventory, StatusGroupsAndTagTypes) {
    // Only a status AVP: its status and no records; nothing at all: 1.
    auto onlyStatus = parseInventory(inventory().s16(2, 0).done());
    EXPECT_EQ(onlyStatus.status, 0);
    EXPECT_EQ(onlyStatus.count, 0);
    auto nothing = parseInventory(inventory().done());
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.count, 0);
    auto failed = parseInventory(inventory().s16(2, -12).done());
    EXPECT_EQ(failed.status, -12);
    auto noStatus = parseInventory(inventory().tag({1}).done());
    EXPECT_EQ(noStatus.status, 1);
    EXPECT_EQ(noStatus.count, 1);

    // A second source before the first group's ID starts a new group.
    Resp r = inventory();
    r.text(251, "Source_0").text(34, "Ant1").avp(16, {0, 0, 0, 1, 0, 0, 0, 2}).s16(18, 1);
    auto regrouped = parseInventory(r.tag({0x42}).s16(2, 0).done());
    EXPECT_EQ(regrouped.status, 0);
    ASSERT_EQ(regrouped.count, 1);
    EXPECT_EQ(regrouped.records[0].idBytes[0], 0x42);

    // A tag type outside 0..5 keeps the previous tag's (1 before the first).
    auto types = parseInventory(inventory().tag({1}, 7).tag({2}, 3).tag({3}, 9).tag({4}, 0).s16(2, 0).done());
    ASSERT_EQ(types.count, 4);
    EXPECT_EQ(types.records[0].tagType, 1);
    EXPECT_EQ(types.records[1].tagType, 3);
    EXPECT_EQ(types.records[2].tagType, 3);
    EXPECT_EQ(types.records[3].tagType, 0);
}

TEST(QuorvelInventory, SourceParseMovesPastItsNulNotByTheAvpLength) {
    // "Source_0", its NUL and three more bytes in a 12-byte value: the three
    // bytes are read as the start of the next AVP, which then fails.
    Resp r = inventory();
    r.avp(251, {'S', 'o', 'u', 'r', 'c', 'e', '_', '0', 0, 0, 0, 0});
    r.text(34, "Ant1").avp(16, {0, 0, 0, 1, 0, 0, 0, 2}).s16(18, 1).s16(15, 1).avp(17, {5}).s16(2, 0);
    EXPECT_EQ(parseInventory(r.done()).status, -3);
}

TEST(QuorvelInventory, MalformedAnswersGiveTheParsersError) {
    const Bytes id = {0xE2, 0x00, 0x34, 0x12};
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
        int records;
    };
    std::vector<Case> cases;
    const Bytes bare = inventory().done();
    cases.push_back({"9 bytes", Bytes(bare.begin(), bare.begin() + 9), -7, 0});
    cases.push_back({"header longer than the bytes", inventory().tag(id).s16(2, 0).done(1), -7, 0});
    cases.push_back({"header shorter than the bytes", inventory().tag(id).s16(2, 0).done(-1), -7, 0});
    cases.push_back({"header length below 10", inventory().done(-10), -7, 0});
    cases.push_back({"request marker", Resp(0x8001).s16(1, 19).done(), -7, 0});
    cases.push_back({"other vendor", Resp(0x0001, 0x1234).s16(1, 19).done(), -7, 0});
    cases.push_back({"firmware command", firmware().s16(2, 0).done(), -7, 0});
    cases.push_back({"command AVP too short", Resp().avp(1, {0}).done(), -7, 0});
    cases.push_back({"command AVP past end", Resp().avp(1, {0, 19}, 4).done(), -7, 0});
    cases.push_back({"AVP length 4", inventory().avp(251, {}, -2).raw({0, 0}).done(), -3, 0});
    cases.push_back({"AVP length 0", inventory().raw({0, 0, 0, 0, 0, 251}).done(), -3, 0});
    cases.push_back({"value past the end", inventory().avp(251, {'a', 0}, 40).done(), -3, 0});
    cases.push_back({"value one byte past the end", inventory().avp(251, {'a', 0}, 1).done(), -3, 0});
    cases.push_back({"status one byte past the end", inventory().avp(2, {0, 0}, 1).done(), -3, 0});
    cases.push_back({"ID one byte past the end",
                     inventory()
                         .text(251, "S")
                         .text(34, "A")
                         .avp(16, {0, 0, 0, 5, 0, 0, 0, 9})
                         .s16(18, 1)
                         .s16(15, 2)
                         .avp(17, {1, 2}, 1)
                         .done(),
                     -3, 0});
    cases.push_back({"reserved word set", inventory().raw({0, 1, 0, 8, 0, 2, 0, 0}).done(), -3, 0});
    cases.push_back({"source without NUL", inventory().text(251, "Source_0", false).done(), -3, 0});
    cases.push_back({"source longer than 30", inventory().text(251, std::string(31, 's')).done(), -3, 0});
    cases.push_back({"read point without NUL", inventory().text(251, "S").text(34, "Ant1", false).done(), -3, 0});
    cases.push_back({"read point longer than 5", inventory().text(251, "S").text(34, "Ant12").done(), -3, 0});
    cases.push_back({"timestamp of 7 bytes",
                     inventory().text(251, "S").text(34, "A").avp(16, {0, 0, 0, 0, 0, 0, 0}).done(), -3, 0});
    cases.push_back(
        {"timestamp all ones",
         inventory().text(251, "S").text(34, "A").avp(16, Bytes(8, 0xFF)).s16(18, 1).s16(15, 1).avp(17, {1}).done(), -3,
         0});
    cases.push_back({"ID length 0", inventory().tag(id, 1, 0).done(), -3, 0});
    cases.push_back({"ID length negative", inventory().tag(id, 1, -4).done(), -3, 0});
    cases.push_back({"ID length beyond the value", inventory().tag(id, 1, 5).done(), -3, 0});
    cases.push_back({"ID length above 64", inventory().tag(Bytes(65, 0x11), 1, 65).done(), -3, 0});
    cases.push_back({"status AVP of one byte", inventory().avp(2, {0}).done(), -3, 0});
    cases.push_back({"status then a tag AVP", inventory().s16(2, 0).s16(18, 1).done(), -3, 0});
    cases.push_back({"trailing bytes shorter than a head", inventory().s16(2, 0).raw({0, 0, 0}).done(), -3, 0});
    cases.push_back({"good tag then a broken one", inventory().tag(id).tag(id, 1, 0).done(), -3, 1});
    for (const auto& c : cases) {
        auto r = parseInventory(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.count, c.records) << c.what;
        EXPECT_EQ(r.records.size(), static_cast<std::size_t>(c.records)) << c.what;
    }
    // A full-size ID of 64 bytes is still a tag.
    auto full = parseInventory(inventory().tag(Bytes(64, 0x11)).s16(2, 0).done());
    EXPECT_EQ(full.status, 0);
    ASSERT_EQ(full.count, 1);
    EXPECT_EQ(full.records[0].idLength, 64);
    // A longer ID value than announced gives the announced bytes.
    auto longer = parseInventory(inventory().tag({1, 2, 3, 4}, 1, 2).s16(2, 0).done());
    ASSERT_EQ(longer.count, 1);
    EXPECT_EQ(longer.records[0].idLength, 2);
    EXPECT_EQ(longer.records[0].idBytes[2], 0);
}

TEST(QuorvelFirmware, ReleaseTextsAndErrorTexts) {
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
        std::string text;
    };
    const Bytes whole = firmware().text(92, "qRF 1.2.3").done();
    std::vector<Case> cases = {
        {"release", whole, 0, "qRF 1.2.3"},
        {"25 characters", firmware().text(92, "ABCDEFGHIJKLMNOPQRSTUVWXY").done(), 0,
         "ABCDEFGHIJ"
         "KLMNOPQRST"},
        {"status instead of text", firmware().s16(2, 5).done(), 5, "Err. AVP"},
        {"nothing after the command", firmware().done(), -3, "Err. AVP"},
        {"status past the end", firmware().avp(2, {0, 5}, 2).done(), -3, "Err. AVP"},
        {"status one byte past the end", firmware().avp(2, {0, 5}, 1).done(), -3, "Err. AVP"},
        {"text one byte past the end", firmware().avp(92, {'a', 0}, 1).done(), -3, "Err. AVP"},
        {"text without NUL", firmware().text(92, "qRF 1.2.3", false).done(), -3, "Err. AVP"},
        {"text past the end", firmware().avp(92, {'a', 0}, 10).done(), -3, "Err. AVP"},
        {"text longer than 200", firmware().text(92, std::string(200, 'v')).done(), -3, "Err. AVP"},
        {"inventory command", inventory().text(92, "x").done(), -7, "Err.ChkCommand"},
        {"header length below 10", firmware().done(-10), -7, "Err.ChkHeader"},
        {"header longer than the bytes", firmware().text(92, "x").done(3), -7, "Err.ChkHeader"},
        {"request marker", Resp(0x8001).s16(1, 124).done(), -7, "Err.ChkHeader"},
        {"9 bytes", Bytes(whole.begin(), whole.begin() + 9), -7, "untouched"},
    };
    for (const auto& c : cases) {
        auto [status, text] = parseFirmware(c.bytes);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(QuorvelFraming, WholeResponseCheck) {
    const Bytes whole = firmware().text(92, "x").done();
    EXPECT_EQ(QVRFID_verifyPacketLen(whole), 0);
    EXPECT_EQ(QVRFID_verifyPacketLen(std::span(whole.data(), 9)), 1);
    EXPECT_EQ(QVRFID_verifyPacketLen(std::span(whole.data(), whole.size() - 1)), 1);
    EXPECT_EQ(QVRFID_verifyPacketLen(firmware().text(92, "x").done(1)), 1);
    EXPECT_EQ(QVRFID_verifyPacketLen(firmware().text(92, "x").done(-1)), 1);
    EXPECT_EQ(QVRFID_verifyPacketLen(Resp(0x8001).s16(1, 124).done()), 1);
    EXPECT_EQ(QVRFID_verifyPacketLen(Resp(0x0001, 0x5359).s16(1, 124).done()), 1);
    Bytes two = whole;
    two.insert(two.end(), whole.begin(), whole.end());
    EXPECT_EQ(QVRFID_verifyPacketLen(two), 1) << "two responses are not one";
}

TEST(QuorvelReaders, PositionsAndFailureValues) {
    const Bytes b = inventory().avp(251, {'S', '0', 0, 'z'}).avp(16, {0, 0, 0, 1, 0, 0, 0, 2}).s16(18, -2).done();
    IOBuffer buf;
    buf.data = b;
    buf.size = static_cast<std::uint32_t>(b.size());
    EXPECT_EQ(GetCommandID(buf), 7);
    EXPECT_EQ(GetCommand(buf), 19);
    EXPECT_EQ(GetIDLength_QueryAck(buf), 10);
    EXPECT_EQ(checkHeader(buf), static_cast<int>(b.size()));
    EXPECT_EQ(buf.readPos, 10u);
    EXPECT_EQ(CheckCommand(buf, 124), 0);
    EXPECT_EQ(buf.readPos, 10u);
    EXPECT_EQ(CheckCommand(buf, 19), 1);
    EXPECT_EQ(ShowAVP(buf), 251);
    EXPECT_FALSE(getStringAVP(buf, 251, 3)) << "value longer than the maximum";
    EXPECT_EQ(getStringAVP(buf, 251, 30), "S0");
    EXPECT_EQ(buf.readPos, 18u + 6 + 3) << "past the NUL, not the AVP";
    buf.readPos += 1;
    EXPECT_EQ(getTimeStampAVP(buf, 15), ~std::uint64_t{0});
    EXPECT_EQ(getTimeStampAVP(buf, 16), (std::uint64_t{2} << 32) | 1);
    EXPECT_EQ(getIntAVP(buf, 18), -3);
    EXPECT_EQ(getShortAVP(buf, 18), -2);
    EXPECT_EQ(buf.readPos, buf.size);
    EXPECT_EQ(ShowAVP(buf), -1);
    EXPECT_EQ(checkAVPHeader(buf), 0);

    // Packets too short for the fixed-offset readers; a size beyond the
    // bytes held does not widen what they may read.
    IOBuffer tiny;
    tiny.data = Bytes(b.begin(), b.begin() + 21);
    tiny.size = 60000;
    EXPECT_EQ(GetCommand(tiny), 19);
    EXPECT_EQ(GetIDLength_QueryAck(tiny), -1);
    tiny.data.resize(9);
    EXPECT_EQ(GetCommandID(tiny), -1);
    EXPECT_EQ(GetCommand(tiny), -1);
    EXPECT_EQ(checkHeader(tiny), 0);

    IOBuffer reserved;
    reserved.data = {0, 1, 0, 8};
    reserved.size = 4;
    EXPECT_EQ(checkAVPHeader(reserved), 0);
    EXPECT_EQ(reserved.readPos, 0u);
    reserved.data = {0, 0, 0, 8};
    EXPECT_EQ(checkAVPHeader(reserved), 8);
    EXPECT_EQ(reserved.readPos, 4u);

    IOBuffer data;
    data.data = Resp().avp(17, Bytes(40, 1)).avp(5, Bytes(40, 2)).done();
    data.size = static_cast<std::uint32_t>(data.data.size());
    data.readPos = 10;
    EXPECT_EQ(getDataAVP(data, 17, 4)->size(), 40u) << "a tag ID has no maximum";
    EXPECT_FALSE(getDataAVP(data, 5, 39));
    EXPECT_FALSE(getDataAVPCompact(data, 5));
    EXPECT_EQ(getDataAVP(data, 5, 40)->size(), 40u);

    ParsedTagList list;
    EXPECT_EQ(TagArrayRem(list).idLength, 0);
    TagArrayAdd(list, ParsedTag{2, 1, {1, 2}, "S", "A", 99});
    TagArrayAdd(list, ParsedTag{1, 3, {9}, "T", "B", 98});
    ParsedTag first = TagArrayRem(list);
    EXPECT_EQ(first.idBytes, (Bytes{1, 2}));
    EXPECT_EQ(first.timestamp, 0u) << "the timestamp is not carried on";
    EXPECT_EQ(list.count(), 1u);
}
