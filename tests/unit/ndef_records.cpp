// NDEF records into record dictionaries, and the URI prefix table.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sources/Nfc/CustomNdef.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using TNF = CustomNdef::NFCTypeNameFormat;
using Dictionaries = std::vector<PayloadDictionary>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Records are built directly, without the parser, so a test can combine fields freely. The
// constructor takes the payload before the type; both are Bytes, so swapping them would still
// compile.
CustomNdef::Record record(TNF tnf, const Bytes& type, const Bytes& payload) {
    return std::make_shared<CustomNdef::NFCNDEFPayload>(Bytes{}, payload, type, tnf);
}

std::optional<Dictionaries> strings(const CustomNdef::Records& records) {
    return CustomNdef::getReturnStrings(records);
}

// Reads a single record that is expected to be readable. On failure it returns a dictionary
// without keys, which cannot equal an expected one, and the size check keeps front() from being
// called on an empty vector.
PayloadDictionary one(TNF tnf, const std::string& type, const Bytes& payload) {
    auto result = strings({record(tnf, text(type), payload)});
    EXPECT_TRUE(result.has_value()) << type;
    if (!result || result->size() != 1) return {};
    return result->front();
}

// UTF-8 to an encoding through iconv, independent of the code under test.
Bytes iconvFrom(const char* encoding, const std::string& utf8) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    std::string in = utf8;
    // Four output bytes for each input byte are more than UTF-16 needs, since one UTF-8 byte grows
    // to two at most.
    Bytes out(in.size() * 4 + 4);
    char* inp = in.data();
    char* outp = reinterpret_cast<char*>(out.data());
    size_t inLeft = in.size(), outLeft = out.size();
    iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft as it writes, so the difference is the number of bytes produced. For
    // "AB" to UTF-16BE the buffer starts at 12 bytes, 8 are left, and 4 are kept.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

TEST(NdefRecords, UriRecords) {
    // The first payload byte selects the prefix and the rest is appended. Codes 0x24 and 0xFF lie
    // past the last table entry, 0x23, and add no prefix. An empty payload gives an empty URI, and
    // the record is not left out.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{0x05, '1', '2', '3'}, "tel:123"},
        {{0x00, 'a', ':', 'b'}, "a:b"},
        {{0x24, 'x', 'y'}, "xy"},
        {{0xFF, 'x'}, "x"},
        {{0x01, 'n', 'f', 'c', '.', 'o', 'r', 'g'}, "http://www.nfc.org"},
        {{0x23, 'x'}, "urn:nfc:x"},
        {{0x04}, "https://"},
        {{}, ""},
    };
    for (const auto& [payload, uri] : cases)
        EXPECT_EQ(one(TNF::nfcWellKnown, "U", payload), (PayloadDictionary{{"type", "ndefUri"}, {"data", uri}})) << uri;
}

TEST(NdefRecords, UriPrefixTableIsTheStandardOne) {
    const auto& table = CustomNdef::uriEnum();
    ASSERT_EQ(table.size(), 36u);
    // Each entry's code equals its position, so an entry inserted or removed in the middle shifts
    // the later ones and fails here.
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].hex, i);
    EXPECT_EQ(table[0x00].protocolString, "");
    EXPECT_EQ(table[0x02].protocolString, "https://www.");
    EXPECT_EQ(table[0x07].protocolString, "ftp://anonymous:anonymous@");
    EXPECT_EQ(table[0x0D].protocolString, "ftp://");
    EXPECT_EQ(table[0x1D].protocolString, "file://");
    EXPECT_EQ(table[0x1E].protocolString, "urn:epc:id:");
    EXPECT_EQ(table[0x22].protocolString, "urn:epc:");
}

TEST(NdefRecords, TextRecords) {
    struct Case {
        const char* name;
        Bytes payload;
        std::string language, data;
    };
    // The top bit of the status byte selects UTF-16 and the low six bits give the language length,
    // so 0x82 means UTF-16 with two language bytes. The pair D83D DE00 becomes 0x10000 + 0x3D *
    // 0x400 + 0x200 = U+1F600. A byte order mark counts only at the start of the text; later FE FF
    // is the character U+FEFF. Text, language or lengths that cannot be read give empty strings,
    // and the record itself stays.
    const std::vector<Case> cases = {
        {"UTF-8", {0x02, 0x65, 0x6E, 0x48, 0x69}, "en", "Hi"},
        {"UTF-16", {0x82, 0x65, 0x6E, 0x00, 0x48, 0x00, 0x69}, "en", "Hi"},
        {"surrogate pair is one character",
         {0x82, 0x65, 0x6E, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41},
         "en",
         "\xF0\x9F\x98\x80"
         "A"},
        {"lone surrogates left out", {0x82, 0x65, 0x6E, 0xD8, 0x3D, 0x00, 0x41, 0xDE, 0x00}, "en", "A"},
        {"odd last byte dropped", {0x82, 0x65, 0x6E, 0x00, 0x48, 0x00}, "en", "H"},
        {"big-endian mark is not text", {0x82, 0x65, 0x6E, 0xFE, 0xFF, 0x00, 0x41}, "en", "A"},
        {"little-endian mark is not text",
         {0x82, 0x65, 0x6E, 0xFF, 0xFE, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE},
         "en",
         "A\xF0\x9F\x98\x80"},
        {"mark alone", {0x82, 0x65, 0x6E, 0xFF, 0xFE}, "en", ""},
        {"a later FE FF is a character", {0x82, 0x65, 0x6E, 0x00, 0x41, 0xFE, 0xFF}, "en", "A\xEF\xBB\xBF"},
        {"language past the end", {0x05, 0x65, 0x6E}, "", ""},
        {"status byte alone", {0x00}, "", ""},
        {"empty payload", {}, "", ""},
        {"bit 6 not read", {0x42, 0x65, 0x6E, 0x48}, "en", "H"},
        {"text not UTF-8", {0x02, 0x65, 0x6E, 0xC3, 0x28}, "en", ""},
        {"language not UTF-8", {0x02, 0xFF, 0x6E, 0x48}, "", "H"},
        {"UTF-16 code unit zero", {0x80, 0x00, 0x41, 0x00, 0x00}, "", std::string("A\0", 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(TNF::nfcWellKnown, "T", c.payload),
                  (PayloadDictionary{{"type", "ndefText"}, {"language", c.language}, {"data", c.data}}))
            << c.name;
}

TEST(NdefRecords, Utf16TextAgreesWithIconv) {
    // A character outside the Basic Multilingual Plane too; in each byte
    // order, with the mark the NFC Forum Text record allows, and big-endian
    // without one.
    const std::string sample =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC 10, \xCE\xB1\xCE\xB2\xCE\xB3 a\xF0\x9F\x98\x80"
        "b";
    // The mark is written as U+FEFF in UTF-8 and converted along with the sample, so it comes out
    // as FE FF or FF FE to suit the encoding. Little-endian text appears only with a mark, because
    // without one the reader assumes big-endian.
    const std::pair<const char*, std::string> encodings[] = {
        {"UTF-16BE", ""}, {"UTF-16BE", "\xEF\xBB\xBF"}, {"UTF-16LE", "\xEF\xBB\xBF"}};
    for (const auto& [encoding, mark] : encodings) {
        // 0x85 is the UTF-16 bit plus a language length of 5, the size of "de-DE". The length must
        // change if the language does.
        Bytes payload = {0x85, 'd', 'e', '-', 'D', 'E'};
        const Bytes encoded = iconvFrom(encoding, mark + sample);
        ASSERT_FALSE(encoded.empty());
        payload.insert(payload.end(), encoded.begin(), encoded.end());
        // The expected data is the sample without the mark, so a mark that leaked into the text
        // would fail the comparison.
        EXPECT_EQ(one(TNF::nfcWellKnown, "T", payload),
                  (PayloadDictionary{{"type", "ndefText"}, {"language", "de-DE"}, {"data", sample}}))
            << encoding << (mark.empty() ? "" : " with its mark");
    }
}

TEST(NdefRecords, SignatureOtherWellKnownMediaAndAbsoluteUri) {
    // Base64 vectors of RFC 4648.
    EXPECT_EQ(one(TNF::nfcWellKnown, "Sig", text("foobar")),
              (PayloadDictionary{{"type", "signature"}, {"base64Data", "Zm9vYmFy"}}));
    EXPECT_EQ(one(TNF::nfcWellKnown, "Sig", text("fo")),
              (PayloadDictionary{{"type", "signature"}, {"base64Data", "Zm8="}}));
    // An empty signature still gives a dictionary with an empty value, so the record is not
    // treated as unreadable.
    EXPECT_EQ(one(TNF::nfcWellKnown, "Sig", {}), (PayloadDictionary{{"type", "signature"}, {"base64Data", ""}}));
    EXPECT_EQ(one(TNF::nfcWellKnown, "Gc", text("abc")), (PayloadDictionary{{"type", "unknown"}, {"data", "abc"}}));
    // Letter case counts.
    EXPECT_EQ(one(TNF::nfcWellKnown, "t", text("abc")), (PayloadDictionary{{"type", "unknown"}, {"data", "abc"}}));

    // The media type decides both the key and the encoding: a type beginning with lower-case
    // "text" puts its decoded payload under "data", and the others put Base64 under "base64Data".
    // "Text/plain" and "tex" below therefore take the Base64 path.
    EXPECT_EQ(one(TNF::media, "text/plain", {0x61, 0x62, 0x63}),
              (PayloadDictionary{{"type", "text/plain"}, {"data", "abc"}}));
    EXPECT_EQ(one(TNF::media, "text/vcard", text("BEGIN")),
              (PayloadDictionary{{"type", "text/vcard"}, {"data", "BEGIN"}}));
    EXPECT_EQ(one(TNF::media, "image/png", text("f")),
              (PayloadDictionary{{"type", "image/png"}, {"base64Data", "Zg=="}}));
    EXPECT_EQ(one(TNF::media, "Text/plain", text("foo")),
              (PayloadDictionary{{"type", "Text/plain"}, {"base64Data", "Zm9v"}}));
    EXPECT_EQ(one(TNF::media, "tex", text("foo")), (PayloadDictionary{{"type", "tex"}, {"base64Data", "Zm9v"}}));
    // Bytes that are not text are fine outside "text" types.
    EXPECT_EQ(one(TNF::media, "application/octet-stream", {0xFF, 0x00}),
              (PayloadDictionary{{"type", "application/octet-stream"}, {"base64Data", "/wA="}}));

    // The URI of this format is in the type field. The payload FF FE is not valid UTF-8, yet it
    // does no harm because it does not enter the result.
    EXPECT_EQ(one(TNF::absoluteURI, "http://example.com/a", {0xFF, 0xFE}),
              (PayloadDictionary{{"type", "ndefUri"}, {"data", "http://example.com/a"}}));
}

TEST(NdefRecords, RecordsKeepTheirOrderAndEmptyListStaysEmpty) {
    auto result =
        strings({record(TNF::nfcWellKnown, text("U"), {0x05, '1'}), record(TNF::media, text("text/plain"), text("x"))});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result,
              (Dictionaries{{{"type", "ndefUri"}, {"data", "tel:1"}}, {{"type", "text/plain"}, {"data", "x"}}}));

    // An empty input gives an empty list. None is kept for input that has records of which not one
    // can be read.
    auto empty = strings({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(NdefRecords, ARecordThatCannotBeReadIsLeftOutAlone) {
    const auto textRecord = record(TNF::nfcWellKnown, text("T"), {0x02, 'e', 'n', 'A'});
    const auto uriRecord = record(TNF::nfcWellKnown, text("U"), {0x05, '1'});
    const Dictionaries textAndUri = {{{"type", "ndefText"}, {"language", "en"}, {"data", "A"}},
                                     {{"type", "ndefUri"}, {"data", "tel:1"}}};
    // Each record fails for its own reason: a format without a dictionary form, a type or URI
    // field outside ASCII, or a payload that is not UTF-8. ED A0 80 would encode the surrogate
    // U+D800, which UTF-8 forbids. The size record and the handover record have no handling of
    // their own and are read as text; D2 at the end and D1 before 02 are lead bytes without a
    // continuation byte, so both fail.
    const std::vector<std::pair<const char*, CustomNdef::Record>> cases = {
        {"external-type record", record(TNF::nfcExternal, text("android.com:pkg"), text("com.example.app"))},
        {"empty TNF", record(TNF::empty, {}, {})},
        {"unknown TNF", record(TNF::unknown, {}, text("x"))},
        {"media type not ASCII", record(TNF::media, {'t', 'e', 'x', 't', 0x80}, text("x"))},
        {"text media payload not UTF-8", record(TNF::media, text("text/plain"), {0xC3, 0x28})},
        {"absolute URI not ASCII", record(TNF::absoluteURI, {'h', 0xC3, 0xA9}, {})},
        {"well-known type not ASCII", record(TNF::nfcWellKnown, {0xC3, 0xA9}, text("x"))},
        {"URI field not ASCII", record(TNF::nfcWellKnown, text("U"), {0x03, 0xC3, 0xA9})},
        {"other well-known payload not UTF-8", record(TNF::nfcWellKnown, text("X"), {0xFF})},
        {"surrogate in UTF-8", record(TNF::nfcWellKnown, text("X"), {0xED, 0xA0, 0x80})},
        {"Smart Poster size record", record(TNF::nfcWellKnown, text("s"), {0x00, 0x00, 0x04, 0xD2})},
        {"binary handover select record", record(TNF::nfcWellKnown, text("Hs"), {0x12, 0xD1, 0x02, 0x04, 0xAC})},
    };
    // Each bad record is tried first, in the middle and last, so an early return or a lost
    // position in the loop would show up.
    for (const auto& [name, bad] : cases) {
        // Wherever it stands, the others keep their order.
        EXPECT_EQ(strings({bad, textRecord, uriRecord}), textAndUri) << name;
        EXPECT_EQ(strings({textRecord, bad, uriRecord}), textAndUri) << name;
        EXPECT_EQ(strings({textRecord, uriRecord, bad}), textAndUri) << name;
        // Records none of which can be read give nothing, not an empty list.
        EXPECT_FALSE(strings({bad}).has_value()) << name;
        // Two unreadable records must also give none, so the outcome cannot depend on the list
        // having exactly one entry.
        EXPECT_FALSE(strings({bad, bad}).has_value()) << name;
    }
}

TEST(NdefRecords, AChunkedRecordIsLeftOutWhole) {
    // The chunks after the first carry TNF unchanged; the first alone would
    // be a cut value.
    const auto textRecord = record(TNF::nfcWellKnown, text("T"), {0x02, 'e', 'n', 'A'});
    // On its own this chunk is a readable text record with the value "H", while the full value is
    // "Hi". The reader therefore has to look at the following record before it accepts this one.
    const auto head = record(TNF::nfcWellKnown, text("T"), {0x02, 'e', 'n', 'H'});
    const auto more = record(TNF::unchanged, {}, text("i"));
    const Dictionaries justA = {{{"type", "ndefText"}, {"language", "en"}, {"data", "A"}}};
    EXPECT_EQ(strings({textRecord, head, more}), justA);
    // Both continuations go with their head, and the text record after them is read normally, so
    // the skipping ends at the first record that is not TNF unchanged.
    EXPECT_EQ(strings({head, more, more, textRecord}), justA);
    // A continuation without a head is dropped alone and must not take the next record with it.
    EXPECT_EQ(strings({more, textRecord}), justA);
    EXPECT_FALSE(strings({head, more}).has_value());
}

TEST(NdefRecords, TheRecordLeftOutIsNamedOnStandardError) {
    // Capturing has to start before the call and end before the first ASSERT, because an ASSERT
    // that fails returns from the test and would leave standard error captured.
    testing::internal::CaptureStderr();
    auto result = strings({record(TNF::nfcWellKnown, text("U"), {0x05, '1'}),
                           record(TNF::nfcExternal, text("android.com:pkg"), text("com.example.app")),
                           record(TNF::unknown, {}, {0xFF}), record(TNF::media, {0xC3, 0xA9}, {})});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 1u);
    // Positions count from one over the whole input, including records that were read: the
    // external record has index 1 and is reported as 2 of 4.
    EXPECT_NE(err.find("NDEF record 2 of 4 left out: the external record of type \"android.com:pkg\""),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("NDEF record 3 of 4 left out: the unknown record of type \"\""), std::string::npos) << err;
    // A type that is not ASCII is printed as hexadecimal without quotes, so C3 A9 appears as C3A9
    // and raw bytes stay out of the log.
    EXPECT_NE(err.find("NDEF record 4 of 4 left out: the media record of type C3A9"), std::string::npos) << err;
    // The URI record was read, so no message may mention it.
    EXPECT_EQ(err.find("record 1 of"), std::string::npos) << err;
}
