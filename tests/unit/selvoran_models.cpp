// Printer recognition: every id of the model table, through the real
// identification exchange with a far-end printer.
#include "tests/support/selvoran_rig.h"

#include "Selvoran/Printers/PrnModels.h"
#include "Selvoran/Printers/PrnSupported.h"

namespace selvoran_test {
namespace {

// The model table as the printers' documentation lists it.
struct Expected {
    // Compared as text with the class name in the connected model's own row, so it has to match
    // character for character.
    const char* className;
    // Every id here gets its own connection, and each must lead to the same class, name and
    // geometry.
    std::vector<int> ids;
    const char* name;
    int dots;
    int dpi;
    // True in two rows only, ids 515 and 520; compared with GetAddPageWidth().
    bool addsPageWidth;
};

// The order of the rows is part of the expectation: EveryIdOfEveryModel counts them from 1 and
// compares that count with ModelRow().row. A row inserted in the middle shifts all later ones, and
// with them the rows 14 and 27 that are singled out for having no feature record.
const std::vector<Expected>& expectedModels() {
    static const std::vector<Expected> rows = {
        {"PrnSvOrbaiOS", {95, 101, 148, 163, 166, 179}, "Selvoran ORBA", 608, 204, false},
        {"PrnSvNx3iOS", {161, 523}, "Selvoran NX3", 576, 204, false},
        {"PrnSvR3iOS", {522}, "Selvoran R3", 576, 204, false},
        {"PrnSvRtm418E2iOS", {154}, "Selvoran RTM418HII-ETH 200dpi", 1600, 200, false},
        {"PrnSvRtm418E3iOS", {162}, "Selvoran RTM418HII-ETH 300dpi", 2368, 300, false},
        {"PrnSvP1P3iOS", {142}, "Selvoran P1/P3", 576, 204, false},
        {"PrnSvWRT80iOS", {93, 126, 149}, "Selvoran WRT80", 608, 204, false},
        {"PrnSvRTM502iOS", {117}, "Selvoran RTM502/TR502", 640, 204, false},
        {"PrnSvLx3360HiOS", {167}, "Selvoran LX3360H", 448, 204, false},
        {"PrnSvLx3380HiOS", {168}, "Selvoran LX3380H", 608, 204, false},
        {"PrnSvEunoiOS", {550}, "Selvoran E-uno", 384, 203, false},
        {"PrnSvRTM250HiOS", {515}, "Selvoran RTM250H/C302H", 416, 203, true},
        {"PrnSvRTM280HiOS", {520}, "Selvoran RTM280H/TR280", 640, 204, true},
        {"PrnSvWT80iOS", {185}, "Selvoran WT80", 640, 204, false},
        {"PrnSvWRT80IIIiOS", {517}, "Selvoran WRT80III", 608, 204, false},
        {"PrnSvPocketiOS", {153, 561}, "Selvoran Pocket", 384, 203, false},
        {"PrnSvRtm418H2iOS", {88}, "Selvoran RTM418H 200dpi", 1600, 200, false},
        {"PrnSvRtm418H3iOS", {89}, "Selvoran RTM418H 300dpi", 2368, 300, false},
        {"PrnSvQL60iOS", {173}, "Selvoran QL60", 448, 204, false},
        {"PrnSvQL80iOS", {172}, "Selvoran QL80", 608, 204, false},
        {"PrnSvLX02HiOS", {535}, "Selvoran LX02H", 384, 204, false},
        {"PrnSvMax2iOS", {159}, "Selvoran mMAX2/MAX2", 384, 204, false},
        {"PrnSvMax4iOS", {524}, "Selvoran MAX4", 832, 204, false},
        {"PrnSvR80iOS", {567}, "Selvoran R80", 640, 204, false},
        {"PrnSvKTM60IIIiOS", {541}, "Selvoran KTM60III", 448, 204, false},
        {"PrnSvKTM112IIIiOS", {549}, "Selvoran KTM112III", 832, 204, false},
        {"PrnSvWT80300dpiiOS", {530}, "Selvoran WT80", 960, 300, false},
    };
    return rows;
}

// How a printer with this id answers the identification.
void setId(FakePrinter& fake, int id) {
    // An id below 255 fits in the one-byte reply. 255 itself takes the other branch, because 0xFF
    // as a reply announces that a two-byte id follows.
    if (id < 255) {
        fake.set(&FakePrinter::idReply, Bytes{static_cast<std::uint8_t>(id)});
    } else {
        fake.set(&FakePrinter::idReply, Bytes{0xFF});
        // High byte first: 523 is 0x020B, so the reply is 0x02, 0x0B. The one-byte branch leaves
        // idFFReply as an earlier call set it.
        fake.set(&FakePrinter::idFFReply,
                 Bytes{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)});
    }
}

using Recognition = PrinterRig;

// One far-end printer serves all the ids in turn: its replies are changed, a connection is made,
// the model is checked and the port is closed before the next id.
TEST_F(Recognition, EveryIdOfEveryModel) {
    fake = FakePrinter::attach();
    const Bytes codePageTypes = {0, 1, 2, 3, 4, 5};
    const Bytes codePageCommands = {0, 2, 3, 4, 5, 19};
    std::size_t row = 0;
    for (const Expected& e : expectedModels()) {
        // Counted up before use, so the first row is 1, as in ModelRow().row.
        ++row;
        for (int id : e.ids) {
            SCOPED_TRACE(std::string(e.className) + " id " + std::to_string(id));
            setId(*fake, id);
            SelvoranLibError err;
            auto p = connect(&err);
            ASSERT_TRUE(p) << err.description;
            EXPECT_FALSE(err.isSet());
            // The pointer from connect() is cast down to reach ModelRow() and the other model
            // getters. A null result ends the test here, before it is dereferenced.
            auto* model = dynamic_cast<PrnSvModel*>(p.get());
            ASSERT_TRUE(model);
            EXPECT_STREQ(model->ModelRow().className, e.className);
            EXPECT_EQ(model->ModelRow().row, static_cast<int>(row));
            EXPECT_EQ(p->GetPrinterName(), e.name);
            EXPECT_EQ(p->GetPageWidth(), e.dots);
            EXPECT_EQ(model->GetResolution(), e.dpi);
            EXPECT_EQ(model->GetAddPageWidth(), e.addsPageWidth);
            EXPECT_EQ(model->GetCompressionType(), 1);
            EXPECT_EQ(model->GetCodePageTypes(), codePageTypes);
            EXPECT_EQ(model->GetCodePageCommands(), codePageCommands);
            // 0 is expected with a port; the object built without one in ClassIdListsMatchTheTable
            // reports 255.
            EXPECT_EQ(p->GetPortType(), 0);
            // Rows 14 and 27 keep no feature record; the others have one.
            EXPECT_EQ(model->GetPrinterFeatures().has_value(), row != 14 && row != 27);
            onMain([&] { return p->Close(nullptr); });
        }
    }
}

TEST_F(Recognition, ClassIdListsMatchTheTable) {
    EXPECT_EQ(PrnSvOrbaiOS::GetPRINTER_LISTID(), (std::vector<int>{95, 101, 148, 163, 166, 179}));
    EXPECT_EQ(PrnSvNx3iOS::GetPRINTER_LISTID(), (std::vector<int>{161, 523}));
    EXPECT_EQ(PrnSvWRT80iOS::GetPRINTER_LISTID(), (std::vector<int>{93, 126, 149}));
    EXPECT_EQ(PrnSvPocketiOS::GetPRINTER_LISTID(), (std::vector<int>{153, 561}));
    EXPECT_EQ(PrnSvWT80300dpiiOS::GetPRINTER_LISTID(), (std::vector<int>{530}));
    EXPECT_TRUE(PrnSupported::IsThisPrinter(523, PrnSvNx3iOS::GetPRINTER_LISTID()));
    // 524 is a known id too, but it belongs to the MAX4 row, so this checks the list given and not
    // the whole table.
    EXPECT_FALSE(PrnSupported::IsThisPrinter(524, PrnSvNx3iOS::GetPRINTER_LISTID()));
    // Without a port the object still knows its geometry.
    auto p = PrnSvRtm418H3iOS::initWithComm(nullptr);
    EXPECT_EQ(p->GetPageWidth(), 2368);
    EXPECT_EQ(p->GetPortType(), 255);
    SelvoranLibError err;
    EXPECT_FALSE(p->GetPrinterFullStatus(&err));
    EXPECT_EQ(err.code, 3);
    EXPECT_EQ(err.description, "Printer Not Connected");
    EXPECT_EQ(err.failureReason, "Printer is not connected");
}

// The flag is bit 0x02 of the last reply byte. With it set, id 0x75 (117) goes from 640 dots at
// 204 dpi to 960 at 300, and id 520 goes from 640 to 976. The last case sets all the other bits of
// that byte (0xFD) and must stay at 204.
TEST_F(Recognition, FeatureFlagSelectsThe300DpiGeometry) {
    fake = FakePrinter::attach();
    struct Case {
        int id;
        // The first byte is a count, and the two ids count differently. For 0x75 it includes
        // itself: 0x07 heads 7 bytes. For 520 it does not: 0x06 heads 7 bytes. nullopt stands for
        // a printer that stays silent.
        std::optional<Bytes> features;
        int dots;
        int dpi;
        // Feature requests expected during one connection: 1 when the reply is accepted, 5 when
        // none is usable.
        int requests;
    } cases[] = {
        {0x75, Bytes{0x07, 0, 0, 0, 0, 0, 0x02}, 960, 300, 1},                 // row 8, count 7
        {520, Bytes{0x06, 0, 0, 0, 0, 0, 0x02}, 976, 300, 1},                  // row 13, count 6 + 1
        {0x75, Bytes{0x07, 0, 0, 0, 0, 0}, 640, 204, 5},                       // wrong length: asked 5 times, default
        {520, Bytes{0x05, 1, 2, 3, 4, 5, 6, 6}, 640, 204, 5},                  // wrong length
        {520, std::nullopt, 640, 204, 5},                                      // no answer at all
        {0x75, Bytes{0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}, 640, 204, 1},  // every flag but 300 dpi
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        setId(*fake, c.id);
        fake->set(&FakePrinter::featuresReply, c.features);
        // The printer is shared by all cases, so the count starts again from zero; otherwise the
        // first case's request would be added to the second's.
        fake->set(&FakePrinter::featureRequests, 0);
        auto p = connect();
        ASSERT_TRUE(p);
        auto* model = dynamic_cast<SelvoranPrinterBase*>(p.get());
        EXPECT_EQ(p->GetPageWidth(), c.dots);
        EXPECT_EQ(model->GetResolution(), c.dpi);
        EXPECT_EQ(fake->get(&FakePrinter::featureRequests), c.requests);
        // A record is expected even in the cases where no usable reply came.
        ASSERT_TRUE(model->GetPrinterFeatures());
        onMain([&] { return p->Close(nullptr); });
    }
}

// 523 does not fit in one byte, so the exchange has to go through both id requests. The whole log
// is compared, so an extra, missing or reordered byte fails the test.
TEST_F(Recognition, IdentificationBytesAndExtendedId) {
    fake = FakePrinter::attach();
    setId(*fake, 523);
    auto p = connect();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetPrinterName(), "Selvoran NX3");
    // FS <EPOS> CAN, GS I 1, then GS I FF.
    EXPECT_EQ(fake->log(), (Bytes{0x1C, 0x3C, 0x45, 0x50, 0x4F, 0x53, 0x3E, 0x18, 0x1D, 0x49, 0x01, 0x1D, 0x49, 0xFF}));
    // The connection is still open here; it is handed to the fixture's member instead of being
    // closed in the test.
    printer = p;
}

TEST_F(Recognition, FailuresLeaveNoPortOpen) {
    fake = FakePrinter::attach();
    struct Case {
        Bytes id;
        // Matters only when the first reply is 0xFF. A single byte, 0x02, is half an id and gives
        // code 4; 0x7F, 0x7F is a complete id, 32639, that no row lists, and gives code 6.
        Bytes idFF;
        int code;
        const char* description;
        const char* reason;
    } cases[] = {
        {{0x00}, {}, 6, "Printer not Recognized or Supported", "Device Not Supported"},
        {{0xFE}, {}, 6, "Printer not Recognized or Supported", "Device Not Supported"},
        {{0xFF}, {0x02}, 4, "Get GSIFF Error", "Printer communication error"},
        {{0xFF}, {0x7F, 0x7F}, 6, "Printer not Recognized or Supported", "Device Not Supported"},
        {{}, {}, 4, "Get GSI1 Error", "Printer communication error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Set directly, since setId() can produce neither an empty nor a cut-off reply.
        fake->set(&FakePrinter::idReply, c.id);
        fake->set(&FakePrinter::idFFReply, c.idFF);
        SelvoranLibError err;
        Dispatch::Duration took{};
        auto acc = fake->link->accessory();
        auto p = onMain([&] { return Selvoran().GetPrinterDriverBT(acc, &err); }, 200s, &took);
        EXPECT_FALSE(p);
        EXPECT_EQ(err.code, c.code);
        EXPECT_EQ(err.domain, "SelvoranError");
        EXPECT_EQ(err.description, c.description);
        EXPECT_EQ(err.failureReason, c.reason);
        EXPECT_FALSE(Selvoran::CurrentCommPort());
        // Code 4 means a reply was missing or too short, so the driver has to wait for it. With
        // code 6 the id arrived whole and was refused, and no minimum time is expected.
        if (c.code == 4) {
            EXPECT_GE(took, 2s);  // after the read time-out
        }
        // The current port must be gone as soon as the call returns, but the accessory's session
        // is checked only after another 100 ms.
        advance(100ms);
        EXPECT_FALSE(fake->link->sessionOpen("com.selvoran.printer"));
    }
    // The same accessory opens again afterwards.
    fake->set(&FakePrinter::idReply, Bytes{168});
    // 168 is a one-byte id, so the empty idFFReply left by the last case does not matter.
    printer = connect();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->GetPrinterName(), "Selvoran LX3380H");
}

}  // namespace
}  // namespace selvoran_test
