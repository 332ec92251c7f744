// Text commands: attribute blocks, code pages (checked against iconv),
// the text worker's checks and what reaches the printer.
#include "tests/support/selvoran_rig.h"

#include <iconv.h>

#include "Selvoran/Printers/PrnModelTable.h"
#include "Selvoran/Text/CodePageTables.h"
#include "Selvoran/Text/Text.h"
#include "Selvoran/Text/TextIntChars.h"

namespace selvoran_test {
namespace {

// ESC ! 0, ESC a 0, GS ! 0 and GS L 0 0: print mode, justification, character size and left
// margin, with no GS W because no width is given. AttributeBlock ties this constant to what
// CreateTextCommands yields for a default font; the printing tests then expect it both before and
// after the text.
const Bytes kDefaultBlock = {0x1B, 0x21, 0x00, 0x1B, 0x61, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x4C, 0x00, 0x00};

// With intl 0 the converter searches the model's pages and emits ESC t selections; 1 to 5 pick one
// fixed set, whose bytes come out without any selection.
Bytes modelBytes(const std::string& text, int intl = 0) {
    return TextIntChars::GetTextBytes(text, PrnCodePageTypes(), PrnCodePageCommands(), intl);
}

// iconv, the independent converter: one byte of a page to its code point.
std::optional<std::uint32_t> iconvDecode(const char* page, std::uint8_t byte) {
    // The byte order is named because plain "UTF-32" may put a byte order mark in front, and the
    // length check below accepts exactly one 4-byte unit.
    iconv_t cd = iconv_open("UTF-32LE", page);
    // iconv_open signals failure with the value -1, not with null.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in = static_cast<char>(byte);
    unsigned char out[8];
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 1, ol = sizeof out;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // A byte the page leaves undefined makes iconv return -1. ol counts down from 8, so a
    // difference of 4 means exactly one code point was written.
    if (r == static_cast<std::size_t>(-1) || sizeof out - ol != 4) return std::nullopt;
    // The lowest byte comes first: AC 20 00 00 gives 0x20AC. The top byte is widened to unsigned
    // before its shift, so a shift by 24 cannot run into the sign bit of an int.
    return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24);
}

// Converts a whole text, unlike iconvDecode. The result must fit in 256 bytes; a longer one, or a
// character the target lacks, gives no value.
std::optional<Bytes> iconvEncode(const char* to, const std::string& utf8) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // iconv takes its input through a non-const pointer, so it works on a copy.
    std::string in = utf8;
    char* ip = in.data();
    std::size_t il = in.size();
    char out[256];
    char* op = out;
    std::size_t ol = sizeof out;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return std::nullopt;
    // iconv has moved op past the last byte it wrote, so out to op is the result.
    return Bytes(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(op));
}

// Covers code points up to U+FFFF, which is as far as three bytes reach and enough for the
// characters of these pages. It must not be given anything higher, as there is no four-byte
// branch.
std::string utf8(std::uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For é, 0xE9: 0xC0 | 3 is C3, and 0x80 | 0x29 is A9.
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // For €, 0x20AC: the top four bits give E2, the middle six 82 and the low six AC.
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

// The index is the table type passed to CodePageTables::Table and GetCharBytes, so the order
// matters. The first six are the pages the model path searches; types 6 to 10 are international
// sets 1 to 5 in the same order.
const char* kPages[] = {"CP437", "CP850", "CP860", "CP863", "CP865", "CP858",
                        "CP866", "CP857", "CP852", "CP862", "CP737"};

TEST(CodePages, EveryTableAgreesWithIconv) {
    for (int type = 0; type < 11; ++type) {
        SCOPED_TRACE(kPages[type]);
        // A table holds only the upper half of a page, 0x80 to 0xFF; the lower half is ASCII.
        EXPECT_EQ(CodePageTables::Table(type).size(), 128u);
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            auto cp = iconvDecode(kPages[type], static_cast<std::uint8_t>(b));
            if (!cp) continue;
            // The check runs against the direction of the oracle: iconv turns the byte into a
            // character, and the code under test must turn that character back into the same byte.
            EXPECT_EQ(TextIntChars::GetCharBytes(*cp, static_cast<std::uint32_t>(type)),
                      std::optional<Bytes>(Bytes{static_cast<std::uint8_t>(b)}))
                << "byte " << b;
        }
    }
    // The three places PC857 leaves open carry private-use characters.
    EXPECT_EQ(TextIntChars::GetCharBytes(0xF8BB, CP_PC857), std::optional<Bytes>(Bytes{0xD5}));
    EXPECT_EQ(TextIntChars::GetCharBytes(0xF8BC, CP_PC857), std::optional<Bytes>(Bytes{0xE7}));
    EXPECT_EQ(TextIntChars::GetCharBytes(0xF8BD, CP_PC857), std::optional<Bytes>(Bytes{0xF2}));
    // A character missing from a valid page gives no value, so the caller can go on to another
    // page. A type past the last table, 11 below, gives "?" instead.
    EXPECT_FALSE(TextIntChars::GetCharBytes(0x4E2D, CP_PC437));
    EXPECT_EQ(TextIntChars::GetCharBytes(0xE9, 11), std::optional<Bytes>(Bytes{'?'}));
}

TEST(CodePages, ModelPathPrintsEveryCharacterOfItsPagesBack) {
    // Each character of the six pages comes out as ESC t n b, and byte b in
    // the page that n selects is that character again.
    const std::map<std::uint8_t, const char*> pageOf = {{0, "CP437"}, {2, "CP850"}, {3, "CP860"},
                                                        {4, "CP863"}, {5, "CP865"}, {19, "CP858"}};
    for (int type = 0; type < 6; ++type) {
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            auto cp = iconvDecode(kPages[type], static_cast<std::uint8_t>(b));
            if (!cp) continue;
            const Bytes out = modelBytes(utf8(*cp));
            SCOPED_TRACE(*cp);
            // Three bytes select page 0 once for the text, three more select the page for this
            // character, and one is the character itself.
            ASSERT_EQ(out.size(), 7u);
            EXPECT_EQ((Bytes{out[0], out[1], out[2], out[3], out[4]}), (Bytes{0x1B, 0x74, 0x00, 0x1B, 0x74}));
            // Asserted rather than expected, because at() below throws for a page number that is
            // not in the map.
            ASSERT_TRUE(pageOf.count(out[5]));
            // The output is decoded by the page it names, not compared with b, since the search
            // may find the character in an earlier page: é taken from CP850 comes out in page 0.
            EXPECT_EQ(iconvDecode(pageOf.at(out[5]), out[6]), cp);
        }
    }
}

TEST(CodePages, FixedInternationalSetsAgreeWithIconv) {
    // Slot 0 is empty because set 0 means the page search, not a fixed page; the loop therefore
    // starts at 1.
    const char* sets[] = {nullptr, "CP866", "CP857", "CP852", "CP862", "CP737"};
    for (int set = 1; set <= 5; ++set) {
        SCOPED_TRACE(sets[set]);
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            auto cp = iconvDecode(sets[set], static_cast<std::uint8_t>(b));
            if (!cp) continue;
            // The leading ASCII letter shows that it passes through unchanged and that no page
            // selection slips in between it and the next character.
            std::string text = "a";
            text.append(utf8(*cp));
            EXPECT_EQ(modelBytes(text, set), (Bytes{'a', static_cast<std::uint8_t>(b)}));
        }
    }
    EXPECT_EQ(modelBytes("\xC5\x81", 3), Bytes{0x9D});     // Ł in PC852, no ESC t
    EXPECT_EQ(modelBytes("\xE2\x82\xAC", 1), Bytes{'?'});  // no euro sign in PC866
}

TEST(CodePages, PageSearchExamples) {
    // The opening ESC t 0 appears once, just before the first character beyond ASCII, even if that
    // character ends as "?". Pure ASCII text gets no selection, nor does a text whose only other
    // character is dropped.
    struct Case {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"", {}},
        {"Plain ASCII 123", {'P', 'l', 'a', 'i', 'n', ' ', 'A', 'S', 'C', 'I', 'I', ' ', '1', '2', '3'}},
        {"A\xC3\xA9", {0x41, 0x1B, 0x74, 0x00, 0x1B, 0x74, 0x00, 0x82}},  // Aé
        {"\xC3\x91", {0x1B, 0x74, 0x00, 0x1B, 0x74, 0x00, 0xA5}},         // Ñ
        {"\xE2\x82\xAC", {0x1B, 0x74, 0x00, 0x1B, 0x74, 0x13, 0xD5}},     // €
        {"\xE2\x82\xAC\xE2\x82\xAC", {0x1B, 0x74, 0x00, 0x1B, 0x74, 0x13, 0xD5, 0x1B, 0x74, 0x13, 0xD5}},
        // The search goes on from the page of the last match: é is in PC858 too.
        {"\xE2\x82\xAC\xC3\xA9", {0x1B, 0x74, 0x00, 0x1B, 0x74, 0x13, 0xD5, 0x1B, 0x74, 0x13, 0x82}},
        // A character in no page: "?", the search position stays.
        {"\xE4\xB8\xAD\xC3\xA9", {0x1B, 0x74, 0x00, 0x3F, 0x1B, 0x74, 0x00, 0x82}},
        // Beyond U+FFFF: dropped.
        {"a\xF0\x9F\x98\x80"
         "b",
         {'a', 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(modelBytes(c.text), c.bytes);
    }
    // Two bytes per character, high byte first. The last character, U+1F600, would need a
    // surrogate pair and leaves nothing behind.
    EXPECT_EQ(TextIntChars::UTF8toUnicode("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              (Bytes{0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC}));
}

TEST(CodePages, EncodingPathUsesTheSystemConverter) {
    const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC 5";
    EXPECT_EQ(TextIntChars::GetTextBytes(text, 12), iconvEncode("CP1252", text));  // Windows Latin 1
    // Encoding 4 hands the UTF-8 bytes on unchanged.
    EXPECT_EQ(TextIntChars::GetTextBytes(text, 4), Bytes(text.begin(), text.end()));
    // Characters the encoding lacks become "?".
    EXPECT_EQ(TextIntChars::GetTextBytes("a\xC5\x81"
                                         "b",
                                         5),
              (Bytes{'a', '?', 'b'}));
    // An unknown encoding refuses the whole text, whereas a single character the encoding lacks
    // only turns into "?".
    EXPECT_FALSE(TextIntChars::GetTextBytes(text, 0x12345));
    EXPECT_FALSE(TextIntChars::IsKnownEncoding(0x12345));
}

TEST(TextCommands, AttributeBlock) {
    EXPECT_EQ(Text::CreateTextCommands(PrinterFont(), 0, -1), kDefaultBlock);
    PrinterFont f;
    f.SetCharFontType(1, nullptr);
    f.SetEmphasized(true);
    f.SetItalic(true);
    f.SetUnderline(true);
    f.SetJustification(2, nullptr);
    f.SetCharWidth(7, nullptr);
    f.SetCharHeight(3, nullptr);
    // The mode byte adds up the flags: 0x01 font type, 0x08 emphasized, 0x40 italic and 0x80
    // underline make 0xC9. Size 0x73 has width 7 in the high half and height 3 in the low. Margin
    // 300 is 2C 01 and width 100 is 64 00, low byte first; the width command is there because the
    // length is not -1.
    EXPECT_EQ(Text::CreateTextCommands(f, 300, 100), (Bytes{0x1B, 0x21, 0xC9, 0x1B, 0x61, 0x02, 0x1D, 0x21, 0x73, 0x1D,
                                                            0x4C, 0x2C, 0x01, 0x1D, 0x57, 0x64, 0x00}));
}

TEST(TextCommands, FontSettersCheckTheirRanges) {
    // Member pointers let one loop body check each setter with its getter. limit is exclusive: the
    // first value that is refused.
    struct Case {
        void (PrinterFont::*set)(int, SelvoranLibError*);
        int (PrinterFont::*get)() const;
        int limit;
    } cases[] = {
        {&PrinterFont::SetCharWidth, &PrinterFont::GetCharWidth, 8},
        {&PrinterFont::SetCharHeight, &PrinterFont::GetCharHeight, 8},
        {&PrinterFont::SetJustification, &PrinterFont::GetJustification, 3},
        {&PrinterFont::SetCharFontType, &PrinterFont::GetCharFontType, 2},
        {&PrinterFont::SetInternationalCharSet, &PrinterFont::GetInternationalCharSet, 6},
    };
    for (const Case& c : cases) {
        PrinterFont f;
        SelvoranLibError err;
        (f.*c.set)(c.limit - 1, &err);
        EXPECT_FALSE(err.isSet());
        EXPECT_EQ((f.*c.get)(), c.limit - 1);
        for (int bad : {c.limit, -1, 1000}) {
            (f.*c.set)(bad, &err);
            EXPECT_EQ(err.code, 2);
            EXPECT_EQ(err.description, "");
            EXPECT_EQ(err.failureReason, "Parameter value");
            // A refused value leaves the earlier one in place.
            EXPECT_EQ((f.*c.get)(), c.limit - 1);
        }
        (f.*c.set)(0, &err);
        // The same err still held the last refusal, so this also shows that a successful call
        // clears it.
        EXPECT_FALSE(err.isSet());
        (f.*c.set)(c.limit, nullptr);  // no slot: the same, silently
        EXPECT_EQ((f.*c.get)(), 0);
    }
    PrinterFont f;
    EXPECT_EQ(f.GetEncodingCharSet(), PrinterFont::kNoEncoding);
    f.SetInternationalCharSet(3, nullptr);
    f.SetEncodingCharSet(12, nullptr);
    // The encoding and the international set exclude each other: choosing an encoding puts the set
    // back to 0, and choosing a set, below, removes the encoding.
    EXPECT_EQ(f.GetInternationalCharSet(), 0);
    f.SetInternationalCharSet(2, nullptr);
    EXPECT_EQ(f.GetEncodingCharSet(), PrinterFont::kNoEncoding);
}

using TextPrinting = PrinterRig;

TEST_F(TextPrinting, WorkedExampleAe) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    // Drops what connecting may have logged, so that the log compared below starts with the job
    // itself.
    fake->clearLog();
    SelvoranLibError err;
    onMain([&] {
        printer->PrintTextLF("A\xC3\xA9", PrinterFont(), &err);
        return 0;
    });
    EXPECT_FALSE(err.isSet()) << err.description;
    // The order of a job: status request, opening block, text, closing block. The line feed
    // follows the closing block, so it is sent with the default attributes already restored.
    EXPECT_EQ(
        fake->log(),
        cat({kStatusRequest, kDefaultBlock, {0x41, 0x1B, 0x74, 0x00, 0x1B, 0x74, 0x00, 0x82}, kDefaultBlock, {0x0A}}));

    // Without LF, and an empty text: the two blocks only.
    fake->clearLog();
    onMain([&] {
        printer->PrintText("", PrinterFont(), &err);
        return 0;
    });
    EXPECT_FALSE(err.isSet());
    EXPECT_EQ(fake->log(), cat({kStatusRequest, kDefaultBlock, kDefaultBlock}));
}

// Whatever font the job used, the closing block is the default font's, so
// the printer is left in mode 0, left justified, at size 0 and margin 0.
TEST_F(TextPrinting, ClosingBlockReturnsToTheDefaultFont) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    PrinterFont everything;
    everything.SetCharFontType(1, nullptr);
    everything.SetEmphasized(true);
    everything.SetItalic(true);
    everything.SetUnderline(true);
    everything.SetCharWidth(7, nullptr);
    everything.SetCharHeight(3, nullptr);
    everything.SetJustification(2, nullptr);
    PrinterFont bold;
    bold.SetEmphasized(true);
    for (const PrinterFont& font : {everything, bold}) {
        fake->clearLog();
        SelvoranLibError err;
        onMain([&] {
            printer->PrintText("x", font, &err);
            return 0;
        });
        EXPECT_FALSE(err.isSet());
        // For the bold font the opening block carries mode 0x08 and the closing one 0x00. Both
        // jobs must end in the same bytes, however many attributes were set.
        EXPECT_EQ(fake->log(), cat({kStatusRequest, Text::CreateTextCommands(font, 0, -1), {'x'}, kDefaultBlock}));
    }
}

TEST_F(TextPrinting, StartAndLengthChecks) {
    fake = FakePrinter::attach();  // id 168: 608 dots
    printer = connect();
    ASSERT_TRUE(printer);
    struct Case {
        int start;
        int length;
        bool ok;
    } cases[] = {
        {0, 0, false},   {0, 609, false}, {-1, -1, false}, {609, -1, false}, {600, 9, false},
        {608, -1, true}, {0, 608, true},  {8, 600, true},  {0, 1, true},
    };
    // A start may be 0 to 608. A length is either -1, for no width, or at least 1 with start plus
    // length at most 608: 8 + 600 fits, 600 + 9 is one dot too many.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.length));
        fake->clearLog();
        SelvoranLibError err;
        onMain([&] {
            printer->PrintText("x", c.start, c.length, PrinterFont(), &err);
            return 0;
        });
        if (c.ok) {
            EXPECT_FALSE(err.isSet());
            EXPECT_FALSE(fake->log().empty());
        } else {
            EXPECT_EQ(err.code, 2);
            // An empty log means that the refusal comes even before the status request.
            EXPECT_TRUE(fake->log().empty());
        }
    }
    // The closing block repeats the width.
    fake->clearLog();
    onMain([&] {
        printer->PrintText("x", 8, 600, PrinterFont(), nullptr);
        return 0;
    });
    // The part both blocks share, up to GS L; the margin and width follow. 600 is 0x0258, sent as
    // 58 02. The margin goes from 8 back to 0 at the end.
    const Bytes block = {0x1B, 0x21, 0x00, 0x1B, 0x61, 0x00, 0x1D, 0x21, 0x00, 0x1D, 0x4C};
    EXPECT_EQ(fake->log(), cat({kStatusRequest,
                                block,
                                {0x08, 0x00, 0x1D, 0x57, 0x58, 0x02},
                                {'x'},
                                block,
                                {0x00, 0x00, 0x1D, 0x57, 0x58, 0x02}}));
}

TEST_F(TextPrinting, ControlCharactersAreRefusedBeforeAnythingIsSent) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    for (int c = 0; c < 0x20; ++c) {
        SCOPED_TRACE(c);
        std::string text = "Total";
        // push_back also stores the zero byte, which appending a C string would lose. The digits
        // behind it put the character in the middle of the text.
        text.push_back(static_cast<char>(c));
        text += "12";
        SelvoranLibError err;
        onMain([&] {
            printer->PrintTextLF(text, PrinterFont(), &err);
            return 0;
        });
        const bool allowed = c == '\t' || c == '\n' || c == '\r';
        EXPECT_EQ(err.isSet(), !allowed);
        // The predicate must give the same verdict as the print call, so a caller can test a text
        // beforehand.
        EXPECT_EQ(TextIntChars::ContainsCommandCharacters(text), !allowed);
        if (!allowed) {
            EXPECT_EQ(err.code, 2);
            EXPECT_EQ(err.description, "Text contains control characters");
        }
    }
    // Only the three allowed texts reached the printer.
    EXPECT_EQ(fake->get(&FakePrinter::statusRequests), 3);
}

TEST_F(TextPrinting, FailedWriteStopsTheJobAndIsReported) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    // Right after the status request the link stalls for 1.5 s: the first
    // block cannot go out within the write time-out, later ones could.
    std::weak_ptr<FakePrinter> weak = fake;
    // The handler is stored in the fake printer itself, so it holds only a weak pointer; a shared
    // one would make the fake own itself and never be freed.
    fake->set(&FakePrinter::onStatus, std::function<void()>([weak] {
        auto f = weak.lock();
        f->link->setWritesStalled(true);
        f->link->run(
            [weak] {
                // The timer may fire after the fake is gone, so the pointer is checked again.
                if (auto g = weak.lock()) g->link->setWritesStalled(false);
            },
            1500ms);
    }));
    SelvoranLibError err;
    onMain([&] {
        printer->PrintTextLF("Paid", PrinterFont(), &err);
        return 0;
    });
    EXPECT_EQ(err.code, 4);
    EXPECT_EQ(err.description, "Write Error");
    // Runs past the end of the 1.5 s stall, so that anything still queued behind the failed block
    // would have reached the log by now.
    advance(2s);
    EXPECT_EQ(fake->log(), kStatusRequest);  // nothing after the failed block
}

TEST_F(TextPrinting, NoLineFeedAfterAFailure) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    fake->clearLog();
    // An empty optional leaves the status request without a reply.
    fake->set(&FakePrinter::statusReply, std::optional<Bytes>());
    SelvoranLibError err;
    onMain([&] {
        printer->PrintTextLF("x", PrinterFont(), &err);
        return 0;
    });
    EXPECT_EQ(err.code, 4);
    // The code is 4, as for a failed write, but the empty description sets this case apart from
    // "Write Error".
    EXPECT_EQ(err.description, "");
    EXPECT_EQ(fake->log(), kStatusRequest);
}

TEST_F(TextPrinting, EncodingAndInternationalSetFonts) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    PrinterFont f;
    f.SetEncodingCharSet(12, nullptr);  // Windows Latin 1
    fake->clearLog();
    onMain([&] {
        printer->PrintText("\xC3\xA9", f, nullptr);
        return 0;
    });
    // é is the single byte E9 in this encoding, and no ESC t goes ahead of it as it would in the
    // page search.
    EXPECT_EQ(fake->log(), cat({kStatusRequest, kDefaultBlock, {0xE9}, kDefaultBlock}));

    f.SetEncodingCharSet(0x12345, nullptr);  // no such encoding: nothing goes out
    fake->clearLog();
    SelvoranLibError err;
    onMain([&] {
        printer->PrintText("x", f, &err);
        return 0;
    });
    EXPECT_EQ(err.code, 2);
    EXPECT_TRUE(fake->log().empty());

    // Choosing a set also removes the unknown encoding still held by f; otherwise this job would
    // be refused like the one before.
    f.SetInternationalCharSet(3, nullptr);
    fake->clearLog();
    onMain([&] {
        printer->PrintText("\xC5\x81", f, nullptr);
        return 0;
    });
    EXPECT_EQ(fake->log(), cat({kStatusRequest, kDefaultBlock, {0x9D}, kDefaultBlock}));
}

}  // namespace
}  // namespace selvoran_test
