// Card memory TLVs into record dictionaries; building, wrapping and padding
// what is written to cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sources/Nfc/VardaNdef.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using TNF = CustomNdef::NFCTypeNameFormat;
using Dictionaries = std::vector<PayloadDictionary>;

// Copies the characters without a terminating zero, so the byte count equals the string's size and
// can be checked against a type length byte.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Flattens the parts in order, so a short literal header, a long generated body and a terminator
// can stand in one expected value. joined({{0x03, 0xFE}, b254, {0xFE}}) gives 2 + 254 + 1 = 257
// bytes.
Bytes joined(std::vector<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        for (std::uint8_t b : p) all.push_back(b);
    return all;
}

// What the record D1 01 01 54 00 reads as: its only payload byte is a status byte of zero, so
// there is no language and no text. Both keys stay present with empty strings.
const PayloadDictionary kEmptyText = {{"type", "ndefText"}, {"language", ""}, {"data", ""}};

}  // namespace

// A walk that finds nothing still returns a list, an empty one. Memory that is cut short ends the
// walk, and the messages read before the cut are kept.
TEST(NdefTlv, CardMemoryWalks) {
    // 256 value bytes: one record of "en" text with 249 letters.
    const Bytes longValue = joined({{0xD1, 0x01, 0xFC, 0x54, 0x02, 'e', 'n'}, Bytes(249, 'a')});
    struct Case {
        const char* name;
        Bytes memory;
        Dictionaries values;
    };
    // In the three-byte length row, FF says that two length bytes follow, high byte first: 01 00
    // is 256. That is the size of longValue: 4 header bytes, 3 for the status byte and "en", and
    // 249 letters. The record's own length byte FC is 252, which is 3 + 249.
    const std::vector<Case> cases = {
        {"terminator ends the walk", {0x03, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00, 0xFE, 0x00, 0x00}, {kEmptyText}},
        {"NULL TLVs skipped, empty record dropped", {0x00, 0x00, 0x03, 0x03, 0xD0, 0x00, 0x00, 0xFE}, {}},
        {"lock control TLV and empty message", {0x01, 0x03, 0xA0, 0x0C, 0x34, 0x03, 0x00, 0xFE}, {}},
        {"three-byte length",
         joined({{0x03, 0xFF, 0x01, 0x00}, longValue, {0xFE}}),
         {{{"type", "ndefText"}, {"language", "en"}, {"data", std::string(249, 'a')}}}},
        {"value past the end", {0x03, 0x0A, 0xD1, 0x01, 0x01, 0x54}, {}},
        {"three-byte length cut short", {0x03, 0xFF, 0x01}, {}},
        {"length byte missing", {0x03}, {}},
        {"empty memory", {}, {}},
        {"terminator alone", {0xFE}, {}},
        {"a message after the terminator is not read", {0xFE, 0x03, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00}, {}},
        {"no terminator", {0x03, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00}, {kEmptyText}},
        {"whole message before a cut one counts",
         {0x03, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00, 0x03, 0x0A, 0xD1, 0x01},
         {kEmptyText}},
        {"unreadable message skipped",
         {0x03, 0x02, 0xD1, 0x01, 0x03, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00, 0xFE},
         {kEmptyText}},
        {"two messages in order",
         {0x03, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00, 0x03, 0x06, 0xD1, 0x01, 0x02, 0x55, 0x05, 0x31, 0xFE},
         {kEmptyText, {{"type", "ndefUri"}, {"data", "tel:1"}}}},
        {"other TLV's value is not read as a message", {0xFD, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00, 0xFE}, {}},
    };
    for (const Case& c : cases) {
        auto values = VardaNdef::getReturnNfcCardValuesFromRawData(c.memory);
        // The assertion must come before the dereference below, which needs a value. It leaves the
        // whole test at the first row without one, while a wrong list only marks its row and lets
        // the next ones run.
        ASSERT_TRUE(values.has_value()) << c.name;
        EXPECT_EQ(*values, c.values) << c.name;
    }
}

// None differs from an empty list. An empty list means there was nothing to report, as with the
// empty record above; none means that records were there and not one could be interpreted, or that
// a Smart Poster's inner message broke off. Here the poster's payload is D1 01, a record header
// that stops before its payload length.
TEST(NdefTlv, OnlyUnreadableRecordsOrACutPosterGiveNone) {
    // An external-type record, the only record, cannot be interpreted.
    EXPECT_FALSE(
        VardaNdef::getReturnNfcCardValuesFromRawData(Bytes{0x03, 0x07, 0xD4, 0x03, 0x01, 'a', ':', 'b', 0x00, 0xFE}));
    // Beside a Text record in another message it is left out.
    EXPECT_EQ(VardaNdef::getReturnNfcCardValuesFromRawData(Bytes{0x03, 0x07, 0xD4, 0x03, 0x01, 'a', ':', 'b', 0x00,
                                                                 0x03, 0x05, 0xD1, 0x01, 0x01, 0x54, 0x00, 0xFE}),
              (std::vector<PayloadDictionary>{kEmptyText}));
    // A Smart Poster whose content is cut short.
    EXPECT_FALSE(
        VardaNdef::getReturnNfcCardValuesFromRawData(Bytes{0x03, 0x07, 0xD1, 0x02, 0x02, 'S', 'p', 0xD1, 0x01, 0xFE}));
}

// The one-byte length form ends at 254, because FF in that place announces the two-byte form. So
// 254 bytes give 03 FE, 255 give 03 FF 00 FF, and 65535 give 03 FF FF FF, the largest length the
// form can express.
TEST(NdefTlv, Wrapping) {
    const Bytes b254(254, 0x41), b255(255, 0x42), b65535(65535, 0x43);
    EXPECT_EQ(VardaNdef::wrapDataIntoTlv(b254, true), joined({{0x03, 0xFE}, b254, {0xFE}}));
    EXPECT_EQ(VardaNdef::wrapDataIntoTlv(b255, true), joined({{0x03, 0xFF, 0x00, 0xFF}, b255, {0xFE}}));
    EXPECT_EQ(VardaNdef::wrapDataIntoTlv(b65535, true), joined({{0x03, 0xFF, 0xFF, 0xFF}, b65535, {0xFE}}));
    EXPECT_EQ(VardaNdef::wrapDataIntoTlv(Bytes{}, true), (Bytes{0x03, 0x00, 0xFE}));
    // With the flag off nothing is produced, even for a size that the one-byte form can hold.
    EXPECT_TRUE(VardaNdef::wrapDataIntoTlv(b254, false).empty());
    // No TLV length holds more; nothing rather than a wrong length.
    EXPECT_TRUE(VardaNdef::wrapDataIntoTlv(Bytes(65536, 0x44), true).empty());
}

// The first byte carries the record's flags and its TNF. D1 is a first and last record in the
// short form with TNF 1; D2 is the same with TNF 2; C2 lacks the short bit, so its payload length
// takes four bytes.
TEST(NdefTlv, BuildingOneRecord) {
    EXPECT_EQ(VardaNdef::generateNdefMessage(ContainerDict{Bytes{0x02, 0x65, 0x6E, 0x41}, "T"}, TNF::nfcWellKnown),
              (Bytes{0xD1, 0x01, 0x04, 0x54, 0x02, 0x65, 0x6E, 0x41}));

    // 255 bytes is the longest payload whose length fits the short form's single byte, hence FF.
    // 300 needs the long form and is written 00 00 01 2C, since 0x012C is 300.
    const Bytes p255(255, 0x61), p300(300, 0x62);
    EXPECT_EQ(VardaNdef::generateNdefMessage(ContainerDict{p255, "U"}, TNF::nfcWellKnown),
              joined({{0xD1, 0x01, 0xFF, 'U'}, p255}));
    EXPECT_EQ(VardaNdef::generateNdefMessage(ContainerDict{p300, "text/plain"}, TNF::media),
              joined({{0xC2, 0x0A, 0x00, 0x00, 0x01, 0x2C}, text("text/plain"), p300}));
    EXPECT_EQ(VardaNdef::generateNdefMessage(ContainerDict{Bytes{}, "image/png"}, TNF::media),
              joined({{0xD2, 0x09, 0x00}, text("image/png")}));

    // The type length has one byte in either form, so 255 characters is the longest type that can
    // be built. The second byte of the message then reads FF.
    const std::string type255(255, 'x');
    auto longType = VardaNdef::generateNdefMessage(ContainerDict{Bytes{0x01}, type255}, TNF::media);
    ASSERT_TRUE(longType.has_value());
    EXPECT_EQ((*longType)[1], 0xFF);
}

// A refusal is an empty optional, not an empty message. All rows pass the media TNF, so a row
// differs from a buildable record only in its data or its type. With 256 characters the type is
// one longer than its length byte can state.
TEST(NdefTlv, BuildingRefusals) {
    const std::vector<std::pair<const char*, ContainerDict>> cases = {
        {"type unknown", {Bytes{0x01}, "unknown"}},
        {"no type", {Bytes{0x01}, std::nullopt}},
        {"no data", {std::nullopt, "T"}},
        {"type not ASCII", {Bytes{0x01}, "t\xC3\xA9xt/plain"}},
        {"type of 256 characters", {Bytes{0x01}, std::string(256, 'x')}},
    };
    for (const auto& [name, value] : cases)
        EXPECT_FALSE(VardaNdef::generateNdefMessage(value, TNF::media).has_value()) << name;
}

TEST(NdefTlv, BuiltMessagesReadBack) {
    // What the write side produces, the read side understands: each kind of
    // record the card writers build, around the short/long boundary, as a tag
    // and as card memory padded to whole blocks.
    struct Kind {
        const char* type;
        TNF tnf;
        Bytes head;  // payload bytes before the filler
        char filler;
        // Computes the expected dictionary from the filler alone, so the check does not depend on
        // the code that builds or reads the record.
        std::function<PayloadDictionary(const std::string& filler)> expected;
    };
    // The heads have different lengths, so one filler size gives different payload sizes: 252
    // filler bytes make 255 for Text, 253 for a URI and 252 for the media types.
    const std::vector<Kind> kinds = {
        {"T",
         TNF::nfcWellKnown,
         {0x02, 'e', 'n'},
         'z',
         [](const std::string& f) {
             return PayloadDictionary{{"type", "ndefText"}, {"language", "en"}, {"data", f}};
         }},
        {"U",
         TNF::nfcWellKnown,
         {0x04},
         'x',
         [](const std::string& f) {
             return PayloadDictionary{{"type", "ndefUri"}, {"data", "https://" + f}};
         }},
        {"text/plain",
         TNF::media,
         {},
         'p',
         [](const std::string& f) {
             return PayloadDictionary{{"type", "text/plain"}, {"data", f}};
         }},
        {"application/octet-stream",
         TNF::media,
         {},
         '\0',
         [](const std::string& f) {
             // Base64 of zero bytes: "AAAA" per three, padded.
             std::string b64(4 * (f.size() / 3), 'A');
             // The sizes used below reach all three remainders. 251 is 83 * 3 + 2, so 332 letters
             // "A" are followed by "AAA="; 253 leaves one byte and ends in "AA=="; 252 needs no
             // padding.
             if (f.size() % 3 == 1) b64 += "AA==";
             if (f.size() % 3 == 2) b64 += "AAA=";
             return PayloadDictionary{{"type", "application/octet-stream"}, {"base64Data", b64}};
         }},
    };
    for (const Kind& kind : kinds) {
        // For Text, 252 is the last size in the short form (payload 255) and 253 the first in the
        // long form (payload 256). The largest size stays below the 65535 bytes a TLV can hold,
        // even with the record's header and type added.
        for (std::size_t size : {0u, 3u, 251u, 252u, 253u, 1000u, 60000u}) {
            const std::string filler(size, kind.filler);
            Bytes payload = joined({kind.head, Bytes(filler.begin(), filler.end())});
            auto message = VardaNdef::generateNdefMessage(ContainerDict{payload, kind.type}, kind.tnf);
            ASSERT_TRUE(message.has_value()) << kind.type << " " << size;
            const Dictionaries expected{kind.expected(filler)};

            // Read as a tag, the message is parsed directly, with no TLV around it.
            auto parsed = CustomNdef::getMessage(*message);
            ASSERT_TRUE(parsed.has_value()) << kind.type << " " << size;
            EXPECT_EQ(CustomNdef::getReturnStrings((*parsed)->records), expected) << kind.type << " " << size;

            // Wrapping has to come before padding. The zeros then lie behind the terminator, where
            // the walk no longer looks; padded first, they would be counted in the TLV's length as
            // part of the message. An empty Text filler gives a 7-byte message, a 10-byte TLV and
            // 16 bytes of memory.
            Bytes memory = VardaNdef::addPaddingBytes(VardaNdef::wrapDataIntoTlv(*message, true), 16);
            EXPECT_EQ(memory.size() % 16, 0u);
            EXPECT_EQ(VardaNdef::getReturnNfcCardValuesFromRawData(memory), expected) << kind.type << " " << size;
        }
    }
}

// Sizes are rounded up to the next multiple of the amount: 17 bytes with blocks of 16 become 32,
// while 32 stay 32. No data stays no data.
TEST(NdefTlv, Padding) {
    struct Case {
        std::size_t size;
        int amount;
        std::size_t padded;
    };
    // Bytes that already end on a block boundary get no further block: a
    // message that exactly fills a card's blocks must still fit the card.
    for (const Case& c : std::vector<Case>{{5, 4, 8},
                                           {16, 16, 16},
                                           {32, 16, 32},
                                           {0, 4, 0},
                                           {0, 16, 0},
                                           {15, 16, 16},
                                           {17, 16, 32},
                                           {3, 1, 3},
                                           {4, 4, 4}}) {
        // The fill value is not zero, so the added zeros can be told from the data.
        const Bytes data(c.size, 0xAB);
        const Bytes padded = VardaNdef::addPaddingBytes(data, c.amount);
        // Checked first and fatally, because the two comparisons below walk the padded bytes up to
        // and beyond the data's size.
        ASSERT_EQ(padded.size(), c.padded) << c.size << " to " << c.amount;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), padded.begin()));
        EXPECT_TRUE(std::all_of(padded.begin() + static_cast<std::ptrdiff_t>(c.size), padded.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
    // Never passed; answered without harm.
    EXPECT_EQ(VardaNdef::addPaddingBytes(Bytes{1, 2}, 0), (Bytes{1, 2}));
    // A negative amount is answered like zero: there is no block to round up to, so the data comes
    // back unchanged.
    EXPECT_EQ(VardaNdef::addPaddingBytes(Bytes{1, 2}, -4), (Bytes{1, 2}));
}
