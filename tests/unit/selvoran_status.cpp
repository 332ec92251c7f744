// Full status and feature decoding, and the status exchange with a printer.
#include "tests/support/selvoran_rig.h"

#include "Selvoran/Other/PrinterFeatures.h"
#include "Selvoran/Other/PrinterStatus.h"

namespace selvoran_test {
namespace {

// The conditions and their bits, as the printer's status word defines them.
const std::vector<std::pair<std::string, int>>& statusBits() {
    static const std::vector<std::pair<std::string, int>> bits = {
        {"StsNOPAPER", 0},    {"StsNEARENDPAP", 2}, {"StsTICKETOUT", 5},     {"StsNOHEAD", 8},
        {"StsNOCOVER", 9},    {"StsSPOOLING", 10},  {"StsPAPERROLLING", 11}, {"StsLFPRESSED", 13},
        {"StsFFPRESSED", 14}, {"StsOVERTEMP", 16},  {"StsHLVOLT", 19},       {"StsPAPERJAM", 22},
        {"StsCUTERROR", 24},  {"StsRAMERROR", 26},  {"StsEEPROMERROR", 27},
    };
    return bits;
}

// Every getter by name, read through the named getters themselves.
std::vector<std::string> setFlags(const PrinterStatus& s) {
    const std::pair<const char*, bool> all[] = {
        {"StsNOPAPER", s.StsNOPAPER()},
        {"StsNEARENDPAP", s.StsNEARENDPAP()},
        {"StsTICKETOUT", s.StsTICKETOUT()},
        {"StsNOHEAD", s.StsNOHEAD()},
        {"StsNOCOVER", s.StsNOCOVER()},
        {"StsSPOOLING", s.StsSPOOLING()},
        {"StsPAPERROLLING", s.StsPAPERROLLING()},
        {"StsLFPRESSED", s.StsLFPRESSED()},
        {"StsFFPRESSED", s.StsFFPRESSED()},
        {"StsOVERTEMP", s.StsOVERTEMP()},
        {"StsHLVOLT", s.StsHLVOLT()},
        {"StsPAPERJAM", s.StsPAPERJAM()},
        {"StsCUTERROR", s.StsCUTERROR()},
        {"StsRAMERROR", s.StsRAMERROR()},
        {"StsEEPROMERROR", s.StsEEPROMERROR()},
    };
    std::vector<std::string> out;
    for (const auto& [name, on] : all)
        if (on) out.emplace_back(name);
    return out;
}

TEST(PrinterStatusDecoding, EveryBitOfTheWord) {
    EXPECT_TRUE(setFlags(PrinterStatus()).empty());
    for (int bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(bit);
        std::vector<std::string> expected;
        for (const auto& [name, b] : statusBits())
            if (b == bit) expected.push_back(name);
        const auto s = PrinterStatus::initWithStatus(1u << bit);
        EXPECT_EQ(setFlags(s), expected);
        for (const auto& name : expected) EXPECT_TRUE(s.Sts(name));
    }
    EXPECT_EQ(setFlags(PrinterStatus::initWithStatus(0xFFFFFFFFu)).size(), 15u);
}

TEST(PrinterFeaturesDecoding, LengthCheckAndFlags) {
    auto f = PrinterFeatures::initWithBuffer(Bytes{0x07, 0, 0, 0, 0, 0, 0x02});
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->StsFEAT_DESC_300dpi());
    for (int i = 0; i < PrinterFeatures::kFeatureCount; ++i) {
        if (i != PrinterFeatures::FEAT_DESC_300dpi) {
            EXPECT_FALSE(f->Sts(static_cast<PrinterFeatures::Feature>(i)));
        }
    }
    EXPECT_TRUE(PrinterFeatures::initWithBuffer(Bytes{0x06, 0, 0, 0, 0, 0, 0x02}));
    EXPECT_FALSE(PrinterFeatures::initWithBuffer(Bytes{0x07, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(PrinterFeatures::initWithBuffer(Bytes{0x05, 1, 2, 3, 4, 5, 6, 6}));
    EXPECT_FALSE(PrinterFeatures::initWithBuffer(Bytes{}));

    // Byte and bit of every flag: a reply with just that bit sets just that flag.
    for (const auto& place : PrinterFeatures::PlaceTable()) {
        SCOPED_TRACE(std::string(place.name));
        Bytes reply = {0x07, 0, 0, 0, 0, 0, 0};
        reply[static_cast<std::size_t>(place.byte)] = static_cast<std::uint8_t>(1u << place.bit);
        auto one = PrinterFeatures::initWithBuffer(reply);
        ASSERT_TRUE(one);
        for (int i = 0; i < PrinterFeatures::kFeatureCount; ++i)
            EXPECT_EQ(one->Sts(static_cast<PrinterFeatures::Feature>(i)), i == place.feature);
    }
    // Bits without a flag and bytes past 6 change nothing.
    auto none = PrinterFeatures::initWithBuffer(Bytes{0x08, 0x80, 0xC0, 0, 0xC0, 0, 0x80, 0xFF});
    ASSERT_TRUE(none);
    for (int i = 0; i < PrinterFeatures::kFeatureCount; ++i)
        EXPECT_FALSE(none->Sts(static_cast<PrinterFeatures::Feature>(i)));
    // A short reply decodes the bytes it holds.
    auto shortReply = PrinterFeatures::initWithBuffer(Bytes{0x02, 0x08});
    ASSERT_TRUE(shortReply);
    EXPECT_TRUE(shortReply->Sts(PrinterFeatures::FEAT_ITF_BLUETOOTH));
}

using StatusExchange = PrinterRig;

TEST_F(StatusExchange, RepliesFromThePrinter) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    struct Case {
        Bytes reply;
        std::vector<std::string> flags;
    } cases[] = {
        {{0, 0, 0x01, 0, 0, 0}, {"StsNOPAPER"}},
        {{0, 0, 0x04, 0x0C, 0, 0}, {"StsNEARENDPAP", "StsSPOOLING", "StsPAPERROLLING"}},
        {{0, 0, 0, 0, 0, 0x08}, {"StsEEPROMERROR"}},
        {{0, 0, 0x02, 0x02, 0, 0}, {"StsNOCOVER"}},
        {{0xFF, 0xFF, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        fake->set(&FakePrinter::statusReply, std::optional<Bytes>(c.reply));
        fake->clearLog();
        SelvoranLibError err;
        auto s = onMain([&] { return printer->GetPrinterFullStatus(&err); });
        ASSERT_TRUE(s);
        EXPECT_FALSE(err.isSet());
        EXPECT_EQ(setFlags(*s), c.flags);
        EXPECT_EQ(fake->log(), kStatusRequest);
    }
}

TEST_F(StatusExchange, ShortOrMissingReplyIsACommunicationError) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    for (const std::optional<Bytes>& reply : {std::optional<Bytes>(Bytes{0, 0, 1, 0, 0}), std::optional<Bytes>()}) {
        fake->set(&FakePrinter::statusReply, reply);
        SelvoranLibError err;
        Dispatch::Duration took{};
        auto s = onMain([&] { return printer->GetPrinterFullStatus(&err); }, 200s, &took);
        EXPECT_FALSE(s);
        EXPECT_EQ(err.code, 4);
        EXPECT_EQ(err.description, "Communication Error");
        EXPECT_EQ(err.failureReason, "Printer communication error");
        EXPECT_GE(took, 2s);
    }
    // The leftover bytes of the short reply do not spoil the next request.
    fake->set(&FakePrinter::statusReply, std::optional<Bytes>(Bytes{0, 0, 0, 0x04, 0, 0}));
    auto s = onMain([&] { return printer->GetPrinterFullStatus(nullptr); });
    ASSERT_TRUE(s);
    EXPECT_EQ(setFlags(*s), std::vector<std::string>{"StsSPOOLING"});
}

TEST_F(StatusExchange, ClosedPortAnswersCommunicationError) {
    fake = FakePrinter::attach();
    printer = connect();
    ASSERT_TRUE(printer);
    onMain([&] { return printer->Close(nullptr); });
    fake->clearLog();
    SelvoranLibError err;
    EXPECT_FALSE(onMain([&] { return printer->GetPrinterFullStatus(&err); }));
    EXPECT_EQ(err.code, 4);
    EXPECT_EQ(err.description, "Communication Error");
    EXPECT_TRUE(fake->log().empty());
    // The geometry stays readable.
    EXPECT_EQ(printer->GetPageWidth(), 608);
}

}  // namespace
}  // namespace selvoran_test
