// Every worked byte string of the NDEF layer's description in one table:
// message parsing, record interpretation, card memory, TLV wrapping, the
// one-record builder and block padding. Bytes are written in hexadecimal;
// what a row expects is, by operation:
//   Parse   each record as TNF/type/ID/payload in hexadecimal, joined by
//           " | " ("" for no records), or "none"
//   Tag     the record dictionaries of one message read as a tag, as JSON,
//           or "none"
//   Card    the record dictionaries of card memory, as JSON, or "none"
//   Wrap    the NDEF Message TLV with its terminator, in hexadecimal
//   Build   the one-record message for a type (the row's `type`), or "none"
//   Pad4, Pad16   the padded bytes, in hexadecimal
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Sources/Nfc/CustomNdef.h"
#include "Sources/Nfc/VardaNdef.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using TNF = CustomNdef::NFCTypeNameFormat;

// Selects the call that run() makes for a row. The block size is part of the name because a row
// has no field for it.
enum class Op { Parse, Tag, Card, Wrap, Build, Pad4, Pad16 };

// One row of the table, filled by position. The type comes last and has a default, so rows that
// build nothing can leave it out.
struct Example {
    const char* name;
    Op op;
    std::string bytes;
    std::string expected;
    const char* type = "";  // Build: the record type (media TNF when it has a slash)
};

// Writes two uppercase digits per byte with one space between bytes and none at the ends. The rows
// are compared as plain strings, so expected text must follow this form exactly: {0xD1, 0x01}
// becomes "D1 01", and no bytes become "".
std::string toHex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (std::uint8_t b : bytes) {
        if (!hex.empty()) hex += ' ';
        // The high half of the byte comes first: 0xD1 >> 4 is 13, digit "D", and 0xD1 & 0x0F is 1.
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

// Uses the same spacing as toHex(), so its text can stand in expected values as well as in input:
// repeat("41", 3) is "41 41 41". It adds no space at either end, so rows that join it to other
// bytes supply their own.
std::string repeat(const std::string& byte, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? " " : "") + byte;
    return out;
}

// Keeps the two kinds of nothing apart: "none" for a missing result, "[]" for an empty list.
// dump() writes no spaces and puts keys in alphabetical order, which is why the rows list data,
// then language, then type.
std::string dictionaries(const std::optional<std::vector<PayloadDictionary>>& values) {
    if (!values) return "none";
    return nlohmann::json(*values).dump();
}

// Turns whatever a row's operation returns into one string, so a single comparison serves the
// whole table and a failure prints both sides in readable form.
std::string run(const Example& e) {
    const Bytes bytes = hexBytes(e.bytes);
    switch (e.op) {
    case Op::Parse: {
        auto message = CustomNdef::getMessage(bytes);
        // Bytes that cannot be parsed give "none", whereas a message without records gives the
        // empty string.
        if (!message) return "none";
        std::string out;
        // Chunks are not joined at this level. The row for B1 and 56 expects two records, the
        // second with TNF 6, no type and only its own part of the payload.
        for (const auto& r : (*message)->records) {
            // The test on out is enough to place separators, because even a record with empty
            // fields writes its TNF and three slashes.
            if (!out.empty()) out += " | ";
            // The fields keep their places when empty: "1/54//02 65 6E 41" is TNF 1, type 54, no
            // ID, then the payload. The TNF is the parser's value, not the header's bits, so a
            // header of D7 shows as 5.
            out += std::to_string(CustomNdef::rawValue(r->typeNameFormat)) + "/" + toHex(r->type) + "/" +
                   toHex(r->identifier) + "/" + toHex(r->payload);
        }
        return out;
    }
    // Goes through three steps, and any of them can end in "none": parsing the bytes, collecting
    // the records to return, and turning those into dictionaries. A message that parses but has
    // nothing to report ends as "[]".
    case Op::Tag: {
        auto message = CustomNdef::getMessage(bytes);
        if (!message) return "none";
        // The call takes a list of messages, so the single one is passed as a list of one. For a
        // Smart Poster the result holds the poster's inner URI and Text records; in the row with a
        // Text record in front, that outer record does not appear.
        auto records = CustomNdef::getReturnPayloads({*message});
        if (!records) return "none";
        return dictionaries(CustomNdef::getReturnStrings(*records));
    }
    case Op::Card: return dictionaries(VardaNdef::getReturnNfcCardValuesFromRawData(bytes));
    // The flag is fixed to true here, so the rows cover only wrapping that takes place.
    case Op::Wrap: return toHex(VardaNdef::wrapDataIntoTlv(bytes, true));
    case Op::Build: {
        const std::string type = e.type;
        // The slash decides: "text/plain" is built as media, "T" as a well-known type. "unknown"
        // has no slash, so it is refused here under the well-known TNF.
        const TNF tnf = type.find('/') != std::string::npos ? TNF::media : TNF::nfcWellKnown;
        auto built = VardaNdef::generateNdefMessage(ContainerDict{bytes, type}, tnf);
        return built ? toHex(*built) : "none";
    }
    case Op::Pad4: return toHex(VardaNdef::addPaddingBytes(bytes, 4));
    case Op::Pad16: return toHex(VardaNdef::addPaddingBytes(bytes, 16));
    }
    // Each listed operation returns inside the switch. This line gives the function a result for a
    // value outside the enumeration, and no row expects it.
    return "?";
}

// Serves as input for the parser and as expected output for the builder, which holds both to the
// same bytes. The length 04 counts the status byte, the two language letters and "A".
const std::string kTextA = "D1 01 04 54 02 65 6E 41";  // Text "A", language en
// Written exactly as dictionaries() prints it, brackets included, since it is compared as text and
// not as JSON.
const std::string kEmptyText = R"([{"data":"","language":"","type":"ndefText"}])";

}  // namespace

// A new case needs only a row, provided its expected text has the form that run() produces for its
// operation.
TEST(NdefWorkedExamples, EveryByteStringOfTheDescription) {
    // The same text is used for the payload and for the end of the built message, so the two
    // cannot drift apart. The long header before it states 00 00 01 2C, which is 300.
    const std::string p300 = repeat("62", 300);
    // In the UTF-16 rows the status byte 82 sets the encoding bit and a language length of 2. D8
    // 3D DE 00 is one surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 is U+1F600, in UTF-8 F0 9F 98
    // 80. That row's expected literal is split before the letter A because a hexadecimal escape
    // would otherwise take the A in as another digit.
    const std::vector<Example> examples = {
        // The message parser.
        {"empty bytes: no records", Op::Parse, "", ""},
        {"short well-known Text record", Op::Parse, kTextA, "1/54//02 65 6E 41"},
        {"ID between type and payload", Op::Parse, "D9 01 04 02 54 69 64 02 65 6E 41", "1/54/69 64/02 65 6E 41"},
        {"four-byte payload length", Op::Parse, "C1 01 00 00 00 04 54 02 65 6E 41", "1/54//02 65 6E 41"},
        {"three short records", Op::Parse, "91 01 01 54 00 11 01 02 55 05 31 51 01 00 54",
         "1/54//00 | 1/55//05 31 | 1/54//"},
        {"payload one byte past the end", Op::Parse, "D1 01 05 54 02 65 6E 41", "none"},
        {"TNF 7 counts as unknown", Op::Parse, "D7 00 00", "5///"},
        {"chunk and continuation", Op::Parse, "B1 01 02 54 02 65 56 00 02 6E 41", "1/54//02 65 | 6///6E 41"},
        // Flattening.
        {"empty record dropped; messages in order", Op::Card,
         "03 03 90 00 00 03 08 51 01 04 54 02 65 6E 41 03 05 D1 01 01 55 00 FE",
         R"([{"data":"A","language":"en","type":"ndefText"},{"data":"","type":"ndefUri"}])"},
        {"a Smart Poster's URI and title only", Op::Tag,
         "91 01 04 54 02 65 6E 41 51 02 12 53 70 91 01 05 55 05 31 32 33 34 51 01 05 54 02 65 6E 48 69",
         R"([{"data":"tel:1234","type":"ndefUri"},{"data":"Hi","language":"en","type":"ndefText"}])"},
        {"Smart Poster without payload", Op::Tag, "D1 02 00 53 70", "[]"},
        {"Smart Poster cut short", Op::Tag, "D1 02 04 53 70 D1 01 05 55", "none"},
        // Record interpretation.
        {"URI tel:", Op::Tag, "D1 01 04 55 05 31 32 33", R"([{"data":"tel:123","type":"ndefUri"}])"},
        {"URI code 00", Op::Tag, "D1 01 04 55 00 61 3A 62", R"([{"data":"a:b","type":"ndefUri"}])"},
        {"URI code 24", Op::Tag, "D1 01 04 55 24 61 3A 62", R"([{"data":"a:b","type":"ndefUri"}])"},
        {"Text UTF-8", Op::Tag, "D1 01 05 54 02 65 6E 48 69", R"([{"data":"Hi","language":"en","type":"ndefText"}])"},
        {"Text UTF-16", Op::Tag, "D1 01 07 54 82 65 6E 00 48 00 69",
         R"([{"data":"Hi","language":"en","type":"ndefText"}])"},
        {"Text UTF-16 surrogate pair", Op::Tag, "D1 01 09 54 82 65 6E D8 3D DE 00 00 41",
         "[{\"data\":\"\xF0\x9F\x98\x80"
         "A\",\"language\":\"en\",\"type\":\"ndefText\"}]"},
        {"Text UTF-16 big-endian with its mark", Op::Tag, "D1 01 0D 54 82 65 6E FE FF 00 48 00 69 00 20 20 AC",
         "[{\"data\":\"Hi \xE2\x82\xAC\",\"language\":\"en\",\"type\":\"ndefText\"}]"},
        {"Text UTF-16 little-endian with its mark", Op::Tag, "D1 01 09 54 82 65 6E FF FE 48 00 69 00",
         R"([{"data":"Hi","language":"en","type":"ndefText"}])"},
        {"Text UTF-16 odd last byte dropped", Op::Tag, "D1 01 06 54 82 65 6E 00 48 00",
         R"([{"data":"H","language":"en","type":"ndefText"}])"},
        {"Text language past the end", Op::Tag, "D1 01 03 54 05 65 6E", kEmptyText},
        {"Text status byte alone", Op::Tag, "D1 01 01 54 00", kEmptyText},
        {"signature", Op::Tag, "D1 03 03 53 69 67 01 02 03", R"([{"base64Data":"AQID","type":"signature"}])"},
        {"other well-known type", Op::Tag, "D1 01 03 78 61 62 63", R"([{"data":"abc","type":"unknown"}])"},
        {"media text/plain", Op::Tag, "D2 0A 03 74 65 78 74 2F 70 6C 61 69 6E 61 62 63",
         R"([{"data":"abc","type":"text/plain"}])"},
        {"media image type", Op::Tag, "D2 09 03 69 6D 61 67 65 2F 70 6E 67 61 62 63",
         R"([{"base64Data":"YWJj","type":"image/png"}])"},
        {"media type of three bytes", Op::Tag, "D2 03 03 61 2F 62 61 62 63", R"([{"base64Data":"YWJj","type":"a/b"}])"},
        {"absolute URI: the type field", Op::Tag, "D3 05 02 61 3A 2F 2F 62 FF FE",
         R"([{"data":"a://b","type":"ndefUri"}])"},
        // A record that cannot be interpreted is left out; the others stay.
        {"Text and an external-type record", Op::Tag, "91 01 04 54 02 65 6E 41 54 03 01 61 3A 62 78",
         R"([{"data":"A","language":"en","type":"ndefText"}])"},
        {"Text and a media type with 0x80", Op::Tag, "91 01 04 54 02 65 6E 41 52 01 01 80 78",
         R"([{"data":"A","language":"en","type":"ndefText"}])"},
        {"an external-type record alone", Op::Tag, "D4 03 01 61 3A 62 78", "none"},
        {"no records", Op::Tag, "", "[]"},
        // Card memory.
        {"TLV up to the terminator", Op::Card, "03 05 D1 01 01 54 00 FE 00 00", kEmptyText},
        {"NULL TLVs and an empty record", Op::Card, "00 00 03 03 D0 00 00 FE", "[]"},
        {"lock control TLV and an empty message", Op::Card, "01 03 A0 0C 34 03 00 FE", "[]"},
        {"three-byte TLV length", Op::Card, "03 FF 01 00 D1 01 FC 54 02 65 6E " + repeat("7A", 249),
         R"([{"data":")" + std::string(249, 'z') + R"(","language":"en","type":"ndefText"}])"},
        {"TLV value past the end", Op::Card, "03 0A D1 01 01 54", "[]"},
        {"three-byte TLV length cut short", Op::Card, "03 FF 01", "[]"},
        {"no memory", Op::Card, "", "[]"},
        {"terminator alone", Op::Card, "FE", "[]"},
        {"two NDEF Message TLVs", Op::Card, "03 05 D1 01 01 54 00 03 08 D1 01 04 54 02 65 6E 41 FE",
         R"([{"data":"","language":"","type":"ndefText"},{"data":"A","language":"en","type":"ndefText"}])"},
        // Wrapping.
        {"wrap 254 bytes", Op::Wrap, repeat("41", 254), "03 FE " + repeat("41", 254) + " FE"},
        {"wrap 255 bytes", Op::Wrap, repeat("41", 255), "03 FF 00 FF " + repeat("41", 255) + " FE"},
        {"wrap 0 bytes", Op::Wrap, "", "03 00 FE"},
        // Building.
        {"build Text", Op::Build, "02 65 6E 41", kTextA, "T"},
        {"build text/plain of 300 bytes", Op::Build, p300, "C2 0A 00 00 01 2C 74 65 78 74 2F 70 6C 61 69 6E " + p300,
         "text/plain"},
        {"build unknown", Op::Build, "01", "none", "unknown"},
        // Padding: bytes that end on a block boundary stay as they are.
        {"pad 5 bytes to 4", Op::Pad4, "01 02 03 04 05", "01 02 03 04 05 00 00 00"},
        {"pad 16 bytes to 16", Op::Pad16, repeat("AB", 16), repeat("AB", 16)},
        {"pad 0 bytes to 4", Op::Pad4, "", ""},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each row that differs, by its name.
    for (const Example& e : examples) EXPECT_EQ(run(e), e.expected) << e.name;
}
