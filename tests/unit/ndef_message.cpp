// NDEF message parsing into records, and the flattening of messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Sources/Nfc/CustomNdef.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using TNF = CustomNdef::NFCTypeNameFormat;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A short record without ID: header, type length, payload length, type, payload.
Bytes shortRecord(std::uint8_t header, const std::string& type, const Bytes& payload) {
    // The caller's header must have SR (0x10) set and IL (0x08) clear, or the bytes that follow do
    // not match it. Both lengths are cut to one byte, so type and payload may hold at most 255
    // bytes each. For example, header 0x52 with type "a/b" and no payload gives 52 03 00 61 2F 62.
    Bytes r;
    r.push_back(header);
    r.push_back(static_cast<std::uint8_t>(type.size()));
    r.push_back(static_cast<std::uint8_t>(payload.size()));
    for (char c : type) r.push_back(static_cast<std::uint8_t>(c));
    for (std::uint8_t b : payload) r.push_back(b);
    return r;
}

Bytes joined(std::vector<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        for (std::uint8_t b : p) all.push_back(b);
    return all;
}

// ASSERT macros return void and cannot be used in this function, so a failed parse is recorded
// with EXPECT and an empty message is returned. Callers can then dereference the result, and their
// own check of the record count stops the test.
CustomNdef::Message parsed(const Bytes& bytes) {
    auto message = CustomNdef::getMessage(bytes);
    EXPECT_TRUE(message.has_value());
    return message ? *message : std::make_shared<CustomNdef::NFCNDEFMessage>();
}

}  // namespace

TEST(NdefMessage, TypeNameFormatRawValues) {
    for (std::uint8_t raw = 0; raw <= 6; ++raw) {
        auto format = CustomNdef::typeNameFormat(raw);
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(CustomNdef::rawValue(*format), raw);
    }
    // Seven fits the three TNF bits but has no enum value, so the conversion gives none. The
    // parser treats the same value differently, see ReservedTnfCountsAsUnknown.
    EXPECT_FALSE(CustomNdef::typeNameFormat(7));
    EXPECT_FALSE(CustomNdef::typeNameFormat(0xFF));
}

TEST(NdefMessage, EmptyBytesGiveAMessageWithoutRecords) {
    auto message = CustomNdef::getMessage(Bytes{});
    // No input is a valid message with zero records, which callers must keep apart from the none
    // that unreadable bytes give.
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE((*message)->records.empty());
}

TEST(NdefMessage, ShortWellKnownTextRecord) {
    // 0xD1 is MB, ME and SR with TNF 1. Then come type length 1, payload length 4, the type 0x54
    // ("T") and the four payload bytes.
    auto m = parsed({0xD1, 0x01, 0x04, 0x54, 0x02, 0x65, 0x6E, 0x41});
    ASSERT_EQ(m->records.size(), 1u);
    const auto& r = *m->records[0];
    EXPECT_TRUE(r.identifier.empty());
    EXPECT_EQ(r.type, text("T"));
    EXPECT_EQ(r.payload, (Bytes{0x02, 0x65, 0x6E, 0x41}));
    EXPECT_EQ(r.typeNameFormat, TNF::nfcWellKnown);
}

TEST(NdefMessage, IdStandsBetweenTypeAndPayload) {
    // IL set, ID length 2.
    auto m = parsed({0xD9, 0x01, 0x04, 0x02, 0x54, 0x69, 0x64, 0x02, 0x65, 0x6E, 0x41});
    ASSERT_EQ(m->records.size(), 1u);
    EXPECT_EQ(m->records[0]->type, text("T"));
    EXPECT_EQ(m->records[0]->identifier, text("id"));
    EXPECT_EQ(m->records[0]->payload, (Bytes{0x02, 0x65, 0x6E, 0x41}));
}

TEST(NdefMessage, LongRecordHasAFourByteBigEndianLength) {
    // 0x0102 is 258 bytes, too many for a one-byte length, so the header 0xC2 leaves SR clear.
    // Because the two low length bytes differ, reading them in the wrong order would ask for far
    // more bytes than are there and fail.
    Bytes payload(0x0102, 0x61);
    auto m = parsed(joined({{0xC2, 0x0A, 0x00, 0x00, 0x01, 0x02}, text("text/plain"), payload}));
    ASSERT_EQ(m->records.size(), 1u);
    EXPECT_EQ(m->records[0]->typeNameFormat, TNF::media);
    EXPECT_EQ(m->records[0]->type, text("text/plain"));
    EXPECT_EQ(m->records[0]->payload, payload);
}

TEST(NdefMessage, RecordsFollowOneAnother) {
    // The last record has a payload length of zero and ends exactly at the end of the buffer, so
    // the bounds check must accept a payload that starts there.
    auto m = parsed(
        joined({shortRecord(0x91, "T", {0x00}), shortRecord(0x11, "U", {0x05, '1'}), shortRecord(0x52, "a/b", {})}));
    ASSERT_EQ(m->records.size(), 3u);
    EXPECT_EQ(m->records[0]->payload, (Bytes{0x00}));
    EXPECT_EQ(m->records[1]->type, text("U"));
    EXPECT_EQ(m->records[1]->payload, (Bytes{0x05, '1'}));
    EXPECT_EQ(m->records[2]->type, text("a/b"));
    EXPECT_TRUE(m->records[2]->payload.empty());
    EXPECT_EQ(m->records[2]->typeNameFormat, TNF::media);
}

TEST(NdefMessage, MessageBitsAreNotRead) {
    // ME on the first record does not stop the parse.
    auto m = parsed(joined({shortRecord(0xD1, "T", {0x00}), shortRecord(0xD1, "T", {0x00})}));
    EXPECT_EQ(m->records.size(), 2u);
}

TEST(NdefMessage, ReservedTnfCountsAsUnknown) {
    // The low three bits of 0xD7 are 7. The record is kept with a substitute format instead of
    // failing the whole message.
    auto m = parsed({0xD7, 0x00, 0x00});
    ASSERT_EQ(m->records.size(), 1u);
    EXPECT_EQ(m->records[0]->typeNameFormat, TNF::unknown);
}

TEST(NdefMessage, ChunksComeOutAsRecordsOfTheirOwn) {
    // First chunk: MB, CF, SR, well-known "T"; the continuation: ME, SR,
    // TNF unchanged, no type.
    auto m = parsed({0xB1, 0x01, 0x02, 0x54, 0x02, 0x65, 0x56, 0x00, 0x02, 0x6E, 0x41});
    // The parser does not join chunks: 02 65 and 6E 41 stay apart although together they form one
    // text payload. Whoever consumes the records has to recognise TNF unchanged.
    ASSERT_EQ(m->records.size(), 2u);
    EXPECT_EQ(m->records[0]->typeNameFormat, TNF::nfcWellKnown);
    EXPECT_EQ(m->records[0]->payload, (Bytes{0x02, 0x65}));
    EXPECT_EQ(m->records[1]->typeNameFormat, TNF::unchanged);
    EXPECT_TRUE(m->records[1]->type.empty());
    EXPECT_EQ(m->records[1]->payload, (Bytes{0x6E, 0x41}));
}

TEST(NdefMessage, UnreadableBytesGiveNone) {
    // One bad record loses the whole message, including whole records before it, as the last case
    // shows. The two huge lengths guard the bounds check: 2^31 turns negative in a signed 32-bit
    // integer, and 2^32 - 1 plus an offset wraps to a small number in unsigned 32-bit arithmetic.
    // In the case of the extra byte, the final 00 is taken as the header of another record that
    // has no lengths.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"payload one byte past the end", {0xD1, 0x01, 0x05, 0x54, 0x02, 0x65, 0x6E, 0x41}},
        {"type past the end", {0xD1, 0x04, 0x00, 0x54}},
        {"header byte alone", {0xD1}},
        {"no payload length", {0xD1, 0x01}},
        {"four-byte length cut short", {0xC1, 0x01, 0x00, 0x00, 0x00}},
        {"ID length missing", {0xD9, 0x01, 0x00}},
        {"ID past the end", {0xD9, 0x01, 0x00, 0x03, 0x54, 0x69}},
        {"length 2^31", {0xC1, 0x01, 0x80, 0x00, 0x00, 0x00, 0x54}},
        {"length 2^32 - 1", {0xC1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x54}},
        {"a byte after a whole record", {0xD1, 0x01, 0x01, 0x54, 0x00, 0x00}},
        {"second record cut short", {0x91, 0x01, 0x01, 0x54, 0x00, 0x51, 0x01, 0x02, 0x54, 0x00}},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(CustomNdef::getMessage(bytes).has_value()) << name;
}

TEST(NdefMessage, FlatteningDropsEmptyRecordsAndKeepsOrder) {
    // Header 0x90 carries TNF 0, the empty record that flattening drops, so the text record moves
    // from index 1 of its message to index 0 of the result.
    auto first = parsed(joined({shortRecord(0x90, "", {}), shortRecord(0x51, "T", {0x02, 'e', 'n', 'A'})}));
    auto second = parsed(shortRecord(0xD1, "U", {0x03, 'x'}));
    auto records = CustomNdef::getReturnPayloads({first, second});
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    // The same objects as in the messages.
    EXPECT_EQ((*records)[0], first->records[1]);
    EXPECT_EQ((*records)[1], second->records[0]);

    auto none = CustomNdef::getReturnPayloads({});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST(NdefMessage, SmartPosterContentStandsForTheWholeList) {
    // Inner message: URI, title, and an empty record, which stays.
    const Bytes inner = joined({shortRecord(0x91, "U", joined({{0x01}, text("nfc-forum.org")})),
                                shortRecord(0x11, "T", joined({{0x02}, text("enTitle")})), shortRecord(0x50, "", {})});
    // The Smart Poster stands between texts A and B, with another message after it, so the result
    // shows that records before it, after it and in later messages are all discarded. The inner
    // list is returned as parsed, without the filter that drops empty records elsewhere.
    auto message = parsed(joined({shortRecord(0x91, "T", {0x02, 'e', 'n', 'A'}), shortRecord(0x11, "Sp", inner),
                                  shortRecord(0x51, "T", {0x02, 'e', 'n', 'B'})}));
    auto later = parsed(shortRecord(0xD1, "U", {0x03, 'x'}));
    auto records = CustomNdef::getReturnPayloads({message, later});
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0]->type, text("U"));
    EXPECT_EQ((*records)[1]->type, text("T"));
    EXPECT_EQ((*records)[1]->payload, joined({{0x02}, text("enTitle")}));
    EXPECT_EQ((*records)[2]->typeNameFormat, TNF::empty);
}

TEST(NdefMessage, SmartPosterPayloadEmptyOrCutShort) {
    // An empty payload parses as a message without records, so the result is an empty list and not
    // none.
    auto empty = CustomNdef::getReturnPayloads({parsed(shortRecord(0xD1, "Sp", {}))});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // The inner record announces five payload bytes and has none. That failure makes the whole
    // call give none.
    auto cut = CustomNdef::getReturnPayloads({parsed(shortRecord(0xD1, "Sp", {0xD1, 0x01, 0x05, 0x55}))});
    EXPECT_FALSE(cut.has_value());

    // A Smart Poster type under another TNF is an ordinary record.
    auto media = CustomNdef::getReturnPayloads({parsed(shortRecord(0xD2, "Sp", {0x01}))});
    // The payload 0x01 could not be parsed as a message, so getting one record back shows that it
    // was not opened.
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->size(), 1u);
}
